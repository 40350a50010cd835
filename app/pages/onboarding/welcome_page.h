#pragma once

#include <QPointer>
#include <QWidget>

#include <QLabel>

#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"

namespace meridale {

class AnimationClock;
class Box;
class GhostButton;
class SunlightSlider;

/// The first page of a new user: the wordmark and tagline under a sunlight slider whose sun
/// crosses a day every 8 s, "Get Started" into the anonymous setup, the sign-in link and the
/// language button. Frames come from the AnimationClock above it.
class WelcomePage : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kSliderLoopMs = 8000;
  static constexpr int kSliderStripHeight = 120;
  static constexpr int kSliderOverhang = 100;
  static constexpr double kSliderHeight = 170;
  static constexpr qint64 kEntranceMs = 600;

  /// Why the user came back here, said above the buttons.
  enum class Reason { none, sessionEnded };

  /// `settings` is the open box "settings".
  explicit WelcomePage(Box& settings, Reason reason = Reason::none, QWidget* parent = nullptr);
  ~WelcomePage() override;

  /// The slider's time of day after `elapsedMs` of the loop: 0 at midnight, 0.5 at noon.
  static double sliderValueAt(qint64 elapsedMs);

  qint64 elapsedMs() const { return m_elapsedMs; }
  SunlightSlider* slider() const { return m_slider; }
  PrimaryButton* getStartedButton() const { return m_getStarted; }
  LinkButton* signInLink() const { return m_signIn; }
  GhostButton* languageButton() const { return m_language; }
  /// Says why the user was signed out; null without a reason.
  QLabel* notice() const { return m_notice; }

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildBody();
  void startTicker();
  void stopTicker();
  void onFrame(qint64 nowMs);
  void placeSlider();
  void retranslate();
  void alignHeading();
  void push(const QString& location);
  PrimaryButton::Options getStartedOptions();
  LinkButton::Options signInOptions();

  Box& m_settings;
  Reason m_reason;
  QPointer<AnimationClock> m_clock;
  QMetaObject::Connection m_tick;
  qint64 m_startMs = -1;
  qint64 m_elapsedMs = 0;
  bool m_loggedOpen = false;
  QWidget* m_body = nullptr;
  QWidget* m_sliderStrip = nullptr;
  QWidget* m_sliderEntrance = nullptr;
  SunlightSlider* m_slider = nullptr;
  QLabel* m_eyebrow = nullptr;
  QLabel* m_wordmark = nullptr;
  QLabel* m_tagline = nullptr;
  QLabel* m_signInText = nullptr;
  QLabel* m_notice = nullptr;
  PrimaryButton* m_getStarted = nullptr;
  LinkButton* m_signIn = nullptr;
  GhostButton* m_language = nullptr;
};

}  // namespace meridale
