#pragma once

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QPointer>
#include <QWidget>
#include <memory>
#include <optional>

#include "packages/secure_address/trust_store.h"

#include "app/ui/elements/primary_button.h"

namespace meridale {

class AnimatedSwitcher;
class Box;
class KitIcon;
class LocationManager;
class ScheduledTimer;
class TimerSource;

/// What the gate needs of the place search: whether the backend configurations are known, a
/// signal when they change, and one attempt to fetch them.
class BackendConfigsSource : public QObject {
  Q_OBJECT
 public:
  using QObject::QObject;
  virtual bool hasConfigs() const = 0;
  /// The server's certificate refused at the last attempt; none when the network is to blame.
  virtual std::optional<UntrustedCertificate> untrustedServer() const { return std::nullopt; }
  /// True when configurations are known afterwards.
  virtual QCoro::Task<bool> fetchConfigsOnce() = 0;

 signals:
  void changed();
};

/// The connection gate of a first run: waits until the place search's backend configurations
/// are known, then goes on to "/welcome". After 5 s without them it shows an offline notice
/// with a retry.
class InternetRequiredPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kOfflineNoticeDelayMs = 5000;
  static constexpr qint64 kCrossFadeMs = 400;
  /// The least time a retry shows its progress, so a refusal that comes at once is seen.
  static constexpr int kRetryMinimumMs = 600;

  struct Options {
    /// The open box "settings".
    Box* settings = nullptr;
    LocationManager* locationManager = nullptr;
    /// Stands in for `locationManager` when given (not taken over).
    BackendConfigsSource* source = nullptr;
    /// Where the offline-notice timer runs; null means Qt's timers.
    TimerSource* timers = nullptr;
  };

  explicit InternetRequiredPage(Options options, QWidget* parent = nullptr);
  ~InternetRequiredPage() override;

  bool showOffline() const { return m_showOffline; }
  bool retrying() const { return m_retrying; }
  bool proceeded() const { return m_proceeded; }
  /// Goes to "/welcome" once, whatever asks first.
  void proceed();
  /// Asks for the configurations again; ignored while a retry runs.
  QCoro::Task<> retry();

  /// The retry button of the offline notice; null while the splash shows.
  PrimaryButton* retryButton() const { return m_retryButton; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  QWidget* buildSplash();
  QWidget* buildNotice();
  void showNotice();
  void retranslate();
  PrimaryButton::Options retryOptions() const;
  QString untrustedDescription(const UntrustedCertificate& untrusted) const;

  Options m_options;
  BackendConfigsSource* m_source;
  std::shared_ptr<ScheduledTimer> m_timer;
  bool m_showOffline = false;
  bool m_retrying = false;
  bool m_proceeded = false;
  AnimatedSwitcher* m_switcher = nullptr;
  QPointer<PrimaryButton> m_retryButton;
  QPointer<QLabel> m_wordmark, m_connecting, m_needed, m_description;
  QPointer<KitIcon> m_icon;
};

}  // namespace meridale
