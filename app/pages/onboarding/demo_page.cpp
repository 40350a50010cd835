/*
 * Runs a hands-on demo in which the user slides the own card, then the place's card, and then
 * closes the time picker of the own clock. The constructor lays out texts, empty card slots and
 * the button; the first show builds the cards and marks the demo pending. The cards share one time
 * store, and their callbacks set progress flags from which the step is derived. rebuild() then
 * carries the step over to the cards' guidance, the button and the focus. onContinue() clears the
 * pending mark and leaves the page.
 */
#include "app/pages/onboarding/demo_page.h"

#include <QApplication>
#include <QDateTime>
#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/onboarding/demo_guided_card.h"
#include "app/pages/onboarding/onboarding_page_parts.h"
#include "app/services/onboarding/sign_post_onboarding.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/exception_text.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr int kDemoTopInset = 24;
constexpr int kDemoBottomInset = 24;
constexpr int kDemoTextGap = 8;
constexpr int kDemoCardGap = 4;
constexpr const char* kSliderSignPost = "slider";
constexpr const char* kAccessibilityOnboarding = "/accessibility?onboarding=true";

// A slot the page puts a card into, replaced on a re-roll.
QWidget* cardSlot() {
  auto* slot = new QWidget;
  auto* layout = new QVBoxLayout(slot);
  layout->setContentsMargins(0, 0, 0, 0);
  return slot;
}

// takeAt() hands over the layout item but not its widget, so both are deleted here. The card goes
// at once, not later through the event loop, so the slot is empty when the next card is added.
void clearSlot(QWidget* slot) {
  QLayout* layout = slot->layout();
  while (QLayoutItem* item = layout->takeAt(0)) {
    delete item->widget();
    delete item;
  }
}

}  // namespace

// The flags are checked in the order of the steps, so an early one has no effect until those
// before it are set: (false, true, false) is still mine, and the first slide of the own card then
// leads straight to clock.
DemoStep demoStepOf(bool mineSlid, bool citySlid, bool clockPicked) {
  if (!mineSlid) return DemoStep::mine;
  if (!citySlid) return DemoStep::city;
  return clockPicked ? DemoStep::done : DemoStep::clock;
}

bool isOnboardingDemoPending(const GeneralBox& general) {
  return general.get(GeneralBox::kOnboardingDemoPending, false);
}

QCoro::Task<> markOnboardingDemoPending(GeneralBox general) {
  co_await general.set(GeneralBox::kOnboardingDemoPending, true);
}

QCoro::Task<> clearOnboardingDemoPending(GeneralBox general) {
  co_await general.set(GeneralBox::kOnboardingDemoPending, false);
}

// settings and general must both be set, as they are dereferenced here. m_general and m_random are
// made from m_options, which relies on its being declared before them.
DemoPage::DemoPage(Options options, QWidget* parent)
    : QWidget(parent),
      m_options(std::move(options)),
      m_general(*m_options.general),
      m_random(m_options.random ? *m_options.random : std::mt19937(std::random_device{}())) {
  auto* body = new QWidget;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, kDemoTopInset, 0, kDemoBottomInset);
  column->setSpacing(kDemoTextGap);
  m_eyebrow = onboarding::eyebrow(this);
  column->addWidget(m_eyebrow);
  m_title = onboarding::title(this);
  column->addWidget(m_title);
  m_description = onboarding::paragraph(this);
  column->addWidget(onboarding::partWidth(m_description, 70));
  column->addSpacing(kDemoTextGap);
  m_personSlot = cardSlot();
  column->addWidget(m_personSlot);
  column->addSpacing(kDemoCardGap);
  m_placeSlot = cardSlot();
  column->addWidget(m_placeSlot);
  column->addStretch(1);
  m_mineSlot = cardSlot();
  column->addWidget(m_mineSlot);
  column->addSpacing(kDemoTextGap);
  m_next = new PrimaryButton({});
  column->addWidget(m_next);

  if (m_options.me) {
    ZonePtr zone = m_options.me->userLocation()->getLocation();
    m_controls = std::make_unique<TimeControlsStore>(TimeControlsInitialState{.myLocation = zone});
    m_cast.emplace(rollCast());
  }

  auto* scaffold = new CustomScaffold(
      *m_options.settings,
      {.body = onboarding::centredColumn(body), .backgroundColor = QColor(Qt::transparent)});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
}

DemoPage::~DemoPage() = default;

std::int64_t DemoPage::now() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

DemoCast DemoPage::rollCast() {
  const ZonePtr zone = m_options.me->userLocation()->getLocation();
  return pickOnboardingDemoCast(zone->periodAt(now()).offset, m_random, now());
}

QString DemoPage::ownCardTitle() const {
  return LocalizationScope::find(this) ? AppLocalizations::of(this).remindersYouLabel()
                                       : QStringLiteral("You");
}

// Deletes the old cards before making new ones, so no pointer to them or their parts may be kept
// across a call. Needs m_cast and m_options.me. The person's card gets no onSlid: sliding it
// advances no step.
void DemoPage::buildCards() {
  Box& settings = *m_options.settings;
  clearSlot(m_personSlot);
  clearSlot(m_placeSlot);
  clearSlot(m_mineSlot);
  m_person =
      new DemoGuidedCard(m_cast->person, {.store = m_controls.get()}, settings, m_personSlot);
  m_personSlot->layout()->addWidget(m_person);
  m_place = new DemoGuidedCard(m_cast->place,
                               {.store = m_controls.get(), .onSlid = [this] { onCitySlid(); }},
                               settings, m_placeSlot);
  m_placeSlot->layout()->addWidget(m_place);
  m_mine = new DemoGuidedCard(*m_options.me,
                              {.store = m_controls.get(),
                               .onSlid = [this] { onMineSlid(); },
                               .onPickerClosed = [this] { onSelfClockPickerDismissed(); },
                               .title = ownCardTitle()},
                              settings, m_mineSlot);
  m_mineSlot->layout()->addWidget(m_mine);
}

void DemoPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Done on the first show only, when the page is in its window: the cards' hints look up their
  // animation clock when made, and the own card's title needs the localization scope. Later shows
  // just refresh.
  if (!m_opened) {
    m_opened = true;
    if (!m_options.me) {
      // The router has no refresh: the guard may have admitted a user whose entity is gone.
      VellLogger::warning<DemoPage>("The onboarding demo has no own entity; going to setup.");
      afterFirstFrame(this, [this] { onboarding::goTo(this, "/setup"); });
      return;
    }
    buildCards();
    startDetached(StatService::logScreenView("DemoPage", "Demo"));
    startDetached(markOnboardingDemoPending(m_general));
  }
  rebuild();
}

void DemoPage::onMineSlid() {
  if (m_mineSlid) return;
  m_mineSlid = true;
  rebuild();
}

void DemoPage::onCitySlid() {
  if (m_citySlid) return;
  m_citySlid = true;
  rebuild();
}

// The own clock is also within reach in the first step. A pick there sets m_mineSlid through
// onSlid, and the close is ignored because m_citySlid is still false. Once both slides are done,
// closing the picker without a pick completes the demo too.
void DemoPage::onSelfClockPickerDismissed() {
  if (!m_mineSlid || !m_citySlid || m_clockPicked) return;
  m_clockPicked = true;
  rebuild();
}

// The new cast must be in place before buildCards() reads it. Before the first show m_person is
// null, so only the data changes and showEvent() builds the cards from it later.
void DemoPage::reroll() {
  if (!m_options.me) return;
  m_cast.emplace(rollCast());
  m_mineSlid = m_citySlid = m_clockPicked = false;
  m_controls->setCustomDateTime(std::nullopt, std::nullopt);
  if (m_person) buildCards();
  rebuild();
}

QCoro::Task<> DemoPage::onContinue() {
  // The page may be destroyed while initialized() is awaited, so self is tested before this is
  // used again.
  QPointer<DemoPage> self(this);
  startDetached(StatService::logOnboardingDemoCompleted());
  // Cleared before leaving: the guard of "/accessibility" sends a pending demo back here.
  startDetached(clearOnboardingDemoPending(m_general));
  SignPostOnboarding* signPosts = m_options.signPosts;
  // Kept as text, because the exception object ends with its handler. A failure is only logged;
  // the user still gets to the next page.
  std::optional<std::string> failure;
  try {
    if (signPosts) {
      co_await signPosts->initialized();
      signPosts->markSignAsShown(kSliderSignPost);
    }
  } catch (const std::exception& error) {
    failure = error.what();
  }
  if (failure)
    VellLogger::error<DemoPage>("Failed to retire the slider signpost.",
                                {.error = LogError(*failure)});
  if (self)
    onboarding::goTo(this,
                     onboarding::trayQuestionOrHome(m_options.settings, kAccessibilityOnboarding));
}

void DemoPage::rebuild() {
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  onboarding::setEyebrowText(m_eyebrow, l10n.onboardingDemoHowItWorks());
  m_title->setText(l10n.onboardingDemoMoveAll());
  m_description->setText(l10n.onboardingDemoDescription());

  PrimaryButton::Options next;
  next.label = l10n.onboardingNextAction();
  next.fillWidth = true;
  // In the other steps onPressed stays empty, so a press has nothing to run.
  if (step() == DemoStep::done) next.onPressed = [this]() -> QCoro::Task<> { return onContinue(); };
  m_next->setOptions(std::move(next));

  if (!m_person) return;
  const DemoStep current = step();
  // Read before the cards change: disabling the card that has the focus clears it.
  QWidget* focus = QApplication::focusWidget();
  const bool focusOnPage = focus && isAncestorOf(focus);
  const bool afterMine = current != DemoStep::mine;
  // In the city step the person's card is usable but unguided, the place's card has the hand and
  // the pulse, and the own card is locked. In the clock step the own card opens again with the
  // clock hand; at done all three are enabled without guidance.
  m_person->setGuidance({.enabled = afterMine});
  m_place->setGuidance({.dragHint = current == DemoStep::city,
                        .pulse = current == DemoStep::city,
                        .enabled = afterMine});
  m_mine->setGuidance({.dragHint = current == DemoStep::mine,
                       .clockHint = current == DemoStep::clock,
                       .pulse = current == DemoStep::mine,
                       .enabled = current != DemoStep::city});
  // m_shownStep starts at mine, so the first rebuild leaves the focus alone, as does one caused by
  // a change of language.
  if (current != m_shownStep) {
    m_shownStep = current;
    // Only a focus that was on the page moves: the keyboard goes on where the step asks.
    if (focusOnPage) focusStep();
  }
}

// Goes by m_shownStep, so rebuild() must update it first. The slider is asked of the card each
// time, since the card may have made it anew.
void DemoPage::focusStep() {
  QWidget* target = nullptr;
  switch (m_shownStep) {
    case DemoStep::mine:
      target = m_mine->card()->slider();
      break;
    case DemoStep::city:
      target = m_place->card()->slider();
      break;
    case DemoStep::clock:
      target = m_mine->card()->header()->clock();
      break;
    case DemoStep::done:
      target = m_next;
      break;
  }
  if (target && target->isVisible()) target->setFocus(Qt::OtherFocusReason);
}

void DemoPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
}

}  // namespace meridale
