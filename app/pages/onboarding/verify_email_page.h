#pragma once

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <memory>

#include "app/settings_boxes/settings_box.h"
#include "app/utils/wall_clock_environment.h"

namespace meridale {

class AuthService;
class Box;
class PeriodicTimer;
class PrimaryButton;
class SecondaryButton;
class TimerSource;
class VerificationBadgeIcon;

/// The first-run page of a user whose address is not verified yet: it sends the verification
/// message, checks the account every 3 s until the address is verified, offers a resend after a
/// 120 s countdown, and then leads on to "/accessibility".
class VerifyEmailPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kPollInterval{3000};
  static constexpr std::chrono::seconds kResendWait{120};

  struct Options {
    /// The open box "settings".
    Box* settings = nullptr;
    AuthService* auth = nullptr;
    /// Signs out, clearing the preferences; the sign-out itself shows "/welcome".
    std::function<QCoro::Task<>(QPointer<QWidget> context)> signOut;
    /// Where the poll and the countdown run; null means Qt's timers.
    TimerSource* timers = nullptr;
    /// Null means the wall clock's.
    std::shared_ptr<AppLifecycle> lifecycle;
  };

  explicit VerifyEmailPage(Options options, QWidget* parent = nullptr);
  ~VerifyEmailPage() override;

  bool isVerified() const { return m_verified; }
  bool isPolling() const { return m_poll != nullptr; }
  /// Whether the resend countdown runs; a resend is allowed when it does not.
  bool countdownRunning() const { return m_countdown != nullptr; }
  std::chrono::seconds resendCountdown() const { return m_remaining; }

  /// Sends the verification message; true only when one went out.
  QCoro::Task<bool> sendEmail();
  /// What the resend button runs.
  QCoro::Task<> onResend();
  /// One look at the account; the first that sees the address verified switches the page.
  QCoro::Task<> checkVerificationStatus();
  void onLifecycleChanged(AppLifecycleState state);

  /// "2:00", "0:59": minutes, ":" and two-digit seconds in the locale's digits.
  static QString formatDuration(std::chrono::seconds duration, const QWidget* context,
                                const SettingsBox* settings);

  PrimaryButton* resendButton() const { return m_resend; }
  PrimaryButton* nextButton() const { return m_next; }
  SecondaryButton* signOutButton() const { return m_signOut; }
  QLabel* countdownLabel() const { return m_countdownLine; }
  /// Says where the mail is kept when this computer cannot send it; hidden otherwise.
  QLabel* mailNotSentLabel() const { return m_mailNotSent; }
  QLabel* resendHintLabel() const { return m_hint; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QCoro::Task<> init();
  QCoro::Task<> signOut();
  void startPolling();
  void stopPolling();
  void startTimer();
  void stopTimer();
  void onCountdownTick();
  void rebuild();
  QString emailAddress() const;
  void snack(const QString& text);

  Options m_options;
  SettingsBox m_settings;
  TimerSource& m_timers;
  std::shared_ptr<AppLifecycle> m_lifecycle;
  int m_lifecycleObserver = 0;
  bool m_opened = false;
  bool m_verified = false;
  bool m_resending = false;
  bool m_signingOut = false;
  std::chrono::seconds m_remaining = kResendWait;
  std::unique_ptr<PeriodicTimer> m_countdown;
  std::unique_ptr<PeriodicTimer> m_poll;

  VerificationBadgeIcon* m_icon = nullptr;
  QLabel* m_eyebrow = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_description = nullptr;
  QLabel* m_hint = nullptr;
  QLabel* m_mailNotSent = nullptr;
  QLabel* m_countdownLine = nullptr;
  PrimaryButton* m_resend = nullptr;
  PrimaryButton* m_next = nullptr;
  SecondaryButton* m_signOut = nullptr;
};

}  // namespace meridale
