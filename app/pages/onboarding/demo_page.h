#pragma once

#include <QCoro/QCoroTask>
#include <QLabel>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <random>

#include "app/pages/onboarding/demo_cast.h"
#include "app/settings_boxes/general_box.h"

namespace meridale {

class DemoGuidedCard;
class PrimaryButton;
class SignPostOnboarding;
class TimeControlsStore;

/// The demo's step, derived from what the user has done so far.
enum class DemoStep { city, clock, mine, done };

/// The step for the three progress flags.
DemoStep demoStepOf(bool mineSlid, bool citySlid, bool clockPicked);

/// Whether the demo was opened and not finished ("onboarding_demo_pending" of the box
/// "general").
bool isOnboardingDemoPending(const GeneralBox& general);
/// Both return the write's completion; readers see the new value at once.
QCoro::Task<> markOnboardingDemoPending(GeneralBox general);
QCoro::Task<> clearOnboardingDemoPending(GeneralBox general);

/// The hands-on demo of the first run: a made-up person far ahead, a made-up place well
/// behind and the user's own card share one time-control store. The user drags the own slider,
/// then the place's, then picks a time on the own clock; only then "Next" leads on.
class DemoPage : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    /// The open boxes "settings" and "general".
    Box* settings = nullptr;
    Box* general = nullptr;
    /// The user's own entity; without one the page goes to "/setup".
    std::optional<Entity> me;
    SignPostOnboarding* signPosts = nullptr;
    /// None seeds one from the random device.
    std::optional<std::mt19937> random;
    /// Ms since the epoch; empty means the system clock.
    std::function<std::int64_t()> nowMs;
  };

  explicit DemoPage(Options options, QWidget* parent = nullptr);
  ~DemoPage() override;

  DemoStep step() const { return demoStepOf(m_mineSlid, m_citySlid, m_clockPicked); }
  const std::optional<DemoCast>& cast() const { return m_cast; }
  TimeControlsStore* controls() const { return m_controls.get(); }

  void onMineSlid();
  void onCitySlid();
  void onSelfClockPickerDismissed();
  /// A new cast, all flags cleared and the store back on live time.
  void reroll();
  QCoro::Task<> onContinue();

  DemoGuidedCard* personCard() const { return m_person; }
  DemoGuidedCard* placeCard() const { return m_place; }
  DemoGuidedCard* myCard() const { return m_mine; }
  PrimaryButton* nextButton() const { return m_next; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  DemoCast rollCast();
  void buildCards();
  // "You" in the page's language.
  QString ownCardTitle() const;
  void rebuild();
  // Moves the focus to the control the step asks for.
  void focusStep();
  std::int64_t now() const;

  Options m_options;
  GeneralBox m_general;
  std::mt19937 m_random;
  std::unique_ptr<TimeControlsStore> m_controls;
  std::optional<DemoCast> m_cast;
  bool m_opened = false;
  bool m_mineSlid = false;
  bool m_citySlid = false;
  bool m_clockPicked = false;
  DemoStep m_shownStep = DemoStep::mine;

  QLabel* m_eyebrow = nullptr;
  QLabel* m_title = nullptr;
  QLabel* m_description = nullptr;
  QWidget* m_personSlot = nullptr;
  QWidget* m_placeSlot = nullptr;
  QWidget* m_mineSlot = nullptr;
  DemoGuidedCard* m_person = nullptr;
  DemoGuidedCard* m_place = nullptr;
  DemoGuidedCard* m_mine = nullptr;
  PrimaryButton* m_next = nullptr;
};

}  // namespace meridale
