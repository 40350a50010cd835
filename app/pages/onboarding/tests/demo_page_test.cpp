/*
 * Tests the onboarding demo in two layers. The first tests call the cast picker directly with a
 * UTC offset, a random engine, a moment and a city list, and check which cities can become the
 * person and the place. The page tests open a DemoPage inside the sky backdrop with a fixed seed
 * and a fixed time, then drive its steps by card callbacks, keys and mouse events. The helpers
 * deliver posted events with settle(), and animations move when the test clock is advanced.
 */
#include <gtest/gtest.h>

#include <QMouseEvent>
#include <QTest>
#include <set>

#include "app/pages/onboarding/demo_guided_card.h"
#include "app/pages/onboarding/demo_page.h"
#include "app/pages/onboarding/sky_shell_background.h"
#include "app/pages/onboarding/tests/onboarding_fixture.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/date_time_picker/vell_date_time_picker.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/entity_card/entity_card.h"
#include "app/ui/hints/clock_tap_hint.h"
#include "app/ui/hints/hint_hand.h"
#include "app/ui/hints/slider_drag_hint.h"
#include "app/ui/kit/nudge.h"
#include "app/ui/sheets/stupid_bottom_sheet.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/tests/fake_sign_post_onboarding.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/time_controls/time_controls.h"
#include "tests/support/zone_fixtures.h"

namespace meridale {
namespace {

// Noon UTC in both halves of the year: Sydney is at UTC+11 in January and UTC+10 in July, New York
// at UTC-5 and UTC-4.
const std::int64_t kDemoJanuary = test::utcMs(2026, 1, 15, 12, 0);
const std::int64_t kDemoJuly = test::utcMs(2026, 7, 15, 12, 0);

std::string cityOf(const Entity& entity) { return entity.userLocation()->name(); }

// The person and place cities over many seeds.
struct CastSpread {
  std::set<std::string> persons, places;
};

// Draws once per seed and unites the cities, so comparing a whole set shows both that no other
// city was drawn and that the listed ones can be. Each draw must also give two different cities.
CastSpread spreadOf(std::chrono::seconds offset, std::int64_t at,
                    const std::vector<GeoNameModel>& cities = onboardingDemoCities()) {
  CastSpread spread;
  for (unsigned seed = 0; seed < 40; ++seed) {
    std::mt19937 random(seed);
    const DemoCast cast = pickOnboardingDemoCast(offset, random, at, cities);
    EXPECT_NE(cityOf(cast.person), cityOf(cast.place));
    spread.persons.insert(cityOf(cast.person));
    spread.places.insert(cityOf(cast.place));
  }
  return spread;
}

// The result follows the order of onboardingDemoCities(), not of the names, and a name without a
// match is dropped silently.
std::vector<GeoNameModel> citiesNamed(std::initializer_list<const char*> names) {
  std::vector<GeoNameModel> kept;
  for (const GeoNameModel& city : onboardingDemoCities())
    for (const char* name : names)
      if (city.name() == name) kept.push_back(city);
  return kept;
}

GeoNameModel unresolvable(const char* name) {
  return GeoNameModel(1, name, "Nowhere", "XX", "Nowhere/Atlantis", 0, 0);
}

// At UTC+1 in January Tokyo is 8 h ahead and Sydney 10 h; Rio de Janeiro, the nearest of the
// places, is 4 h behind. In July Sydney shrinks to 9 h and New York from 6 h to 5 h, so both dates
// allow the same cities.
TEST(DemoCastTest, AUserAtUtcPlusOneMeetsAPersonFarAheadAndAPlaceWellBehind) {
  (void)test::zone("UTC");  // loads the zone database
  using Set = std::set<std::string>;
  for (std::int64_t at : {kDemoJanuary, kDemoJuly}) {
    const CastSpread spread = spreadOf(std::chrono::hours(1), at);
    EXPECT_EQ(spread.persons, (Set{"Tokyo", "Sydney"}));
    EXPECT_EQ(spread.places, (Set{"Honolulu", "Los Angeles", "New York", "Rio de Janeiro"}));
  }
}

TEST(DemoCastTest, BoundaryDifferencesQualifyAndEmptyPoolsTakeTheExtremes) {
  (void)test::zone("UTC");
  // Tokyo is exactly 7 h ahead of UTC+2 in January; Rio exactly 3 h behind UTC.
  EXPECT_TRUE(spreadOf(std::chrono::hours(2), kDemoJanuary).persons.contains("Tokyo"));
  EXPECT_TRUE(spreadOf(std::chrono::seconds(0), kDemoJanuary).places.contains("Rio de Janeiro"));
  // Nobody is 7 h ahead of Tokyo: the city furthest ahead, Sydney, is the person.
  EXPECT_EQ(spreadOf(std::chrono::hours(9), kDemoJanuary).persons, std::set<std::string>{"Sydney"});
  // In July Sydney is just 1 h ahead of UTC+9, in January 2 h; being furthest ahead is enough.
  EXPECT_EQ(spreadOf(std::chrono::hours(9), kDemoJuly).persons, std::set<std::string>{"Sydney"});
}

// Tokyo is 19 h ahead of UTC-10 and Sydney 21 h. Furthest behind is Tokyo, which serves as the
// place unless it is already the person; then Sydney takes over.
TEST(DemoCastTest, APlaceEqualToThePersonBecomesTheFurthestBehindOfTheOthers) {
  (void)test::zone("UTC");
  // From Honolulu both cities are far ahead and none is behind.
  const auto pair = citiesNamed({"Tokyo", "Sydney"});
  for (unsigned seed = 0; seed < 20; ++seed) {
    std::mt19937 random(seed);
    const DemoCast cast =
        pickOnboardingDemoCast(std::chrono::hours(-10), random, kDemoJanuary, pair);
    const std::string other = cityOf(cast.person) == "Tokyo" ? "Sydney" : "Tokyo";
    EXPECT_EQ(cityOf(cast.place), other);
  }
}

TEST(DemoCastTest, UnresolvableCitiesAreSkippedAndTooFewFallBackToTheFixedPair) {
  (void)test::zone("UTC");
  std::vector<GeoNameModel> two = citiesNamed({"Honolulu", "Tokyo"});
  two.push_back(unresolvable("Atlantis"));
  std::mt19937 random(7);
  // Seen from UTC+1, Tokyo is the one city at least 7 h ahead and Honolulu, 11 h behind, the one
  // place, so the seed does not matter.
  DemoCast cast = pickOnboardingDemoCast(std::chrono::hours(1), random, kDemoJanuary, two);
  EXPECT_EQ(cityOf(cast.person), "Tokyo");
  EXPECT_EQ(cityOf(cast.place), "Honolulu");

  // Berlin is the single city left once the unresolvable one is skipped, and a pair needs two. The
  // fixed cast comes back although neither of its cities is in the list.
  const std::vector<GeoNameModel> one = {citiesNamed({"Berlin"}).front(), unresolvable("Mu")};
  const DemoCast fixed = pickOnboardingDemoCast(std::chrono::hours(1), random, kDemoJanuary, one);
  EXPECT_EQ(cityOf(fixed.person), "Tokyo");
  EXPECT_EQ(cityOf(fixed.place), "Honolulu");
  EXPECT_EQ(fixed.person.id(), "onboarding-demo-person");
  EXPECT_EQ(fixed.place.id(), "onboarding-demo-place");
  EXPECT_TRUE(fixed.person.photoUrl()->starts_with("assets/demo_face_"));
  EXPECT_FALSE(fixed.place.name());
}

// The first flag that is false names the step: (false, true, true) is still the first step.
TEST(DemoCastTest, TheStepFollowsTheFlags) {
  EXPECT_EQ(demoStepOf(false, true, true), DemoStep::mine);
  EXPECT_EQ(demoStepOf(true, false, true), DemoStep::city);
  EXPECT_EQ(demoStepOf(true, true, false), DemoStep::clock);
  EXPECT_EQ(demoStepOf(true, true, true), DemoStep::done);
}

struct DemoPageTest : test::OnboardingFixture {
  // generalBox is a reference to a box of the fixture's store, which exists by now because the
  // base class is constructed first.
  DemoPageTest() : generalBox(*test::runTask(store.openBox(GeneralBox::kBoxName))) {
    (void)test::zone("UTC");  // loads the zone database
    values = test::onboardedUser();
    makeRouter(kDemoLocation);
    window.resize(420, 860);
  }

  DemoPage* open(std::optional<Entity> me = test::entityIn("me", "Europe/Berlin")) {
    page = new DemoPage({.settings = &box,
                         .general = &generalBox,
                         .me = std::move(me),
                         .signPosts = &signPosts,
                         .random = std::mt19937(3),
                         .nowMs = [] { return kDemoJanuary; }});
    // The page is handed to the backdrop, and no router is passed, so the sky stays on the demo
    // route even when a test navigates.
    RouterState state{.uri = kDemoLocation, .fullPath = kDemoLocation};
    show(new SkyShellBackground(state, page));
    settle();
    return page;
  }
  void settle() {
    // Handling one event can post another, so a single pass may leave work queued.
    for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
  }
  void shoot(const QString& name) {
    // Passes the sun's opening move, 500 ms of delay and 1500 ms of gliding, so the backdrop is at
    // rest in the picture.
    clock.advance(2500);
    settle();
    test::saveScreenshot(window.grab().toImage(), name);
  }
  // Moves a card's slider as a drag would: the store first, then the card's callback.
  void slide(DemoGuidedCard* card) {
    const Entity& entity = card->card()->entity();
    page->controls()->setCustomDateTime(
        ZonedMoment{kDemoJanuary + 3 * 3600 * 1000, entity.userLocation()->getLocation()}, entity);
    card->card()->params().onTimeChanged();
    settle();
  }

  Box& generalBox;
  test::FakeSignPostOnboarding signPosts;
  QPointer<DemoPage> page;
};

// Walks mine, city, clock and done in order. After each advance the finished control loses its
// guidance and the next one becomes usable, while the next button has no action until the last
// step.
TEST_F(DemoPageTest, TheStepsEnableCardsAndGuidanceInTurn) {
  open();
  EXPECT_EQ(page->step(), DemoStep::mine);
  EXPECT_FALSE(page->personCard()->isInteractive());
  EXPECT_FALSE(page->placeCard()->isInteractive());
  EXPECT_TRUE(page->placeCard()->card()->testAttribute(Qt::WA_TransparentForMouseEvents));
  EXPECT_TRUE(page->myCard()->dragHint()->isActive());
  EXPECT_TRUE(page->myCard()->nudge()->isEnabled());
  EXPECT_FALSE(page->nextButton()->hasAction());
  shoot("demo_step_mine");

  // Dismissing the own clock's picker before both slides does nothing.
  page->myCard()->card()->params().onTimePickerClosed();
  EXPECT_EQ(page->step(), DemoStep::mine);

  slide(page->myCard());
  EXPECT_EQ(page->step(), DemoStep::city);
  EXPECT_TRUE(page->personCard()->isInteractive());
  EXPECT_TRUE(page->placeCard()->dragHint()->isActive());
  EXPECT_TRUE(page->placeCard()->nudge()->isEnabled());
  EXPECT_FALSE(page->myCard()->isInteractive());
  EXPECT_FALSE(page->myCard()->dragHint()->isActive());
  shoot("demo_step_city");

  slide(page->personCard());  // the person never advances the demo
  EXPECT_EQ(page->step(), DemoStep::city);
  page->myCard()->card()->params().onTimePickerClosed();
  EXPECT_EQ(page->step(), DemoStep::city);

  slide(page->placeCard());
  EXPECT_EQ(page->step(), DemoStep::clock);
  EXPECT_TRUE(page->myCard()->isInteractive());
  EXPECT_TRUE(page->myCard()->clockHint()->isActive());
  EXPECT_FALSE(page->placeCard()->dragHint()->isActive());
  EXPECT_FALSE(page->nextButton()->hasAction());
  shoot("demo_step_clock");

  page->myCard()->card()->params().onTimePickerClosed();  // closed without a pick
  EXPECT_EQ(page->step(), DemoStep::done);
  EXPECT_FALSE(page->myCard()->clockHint()->isActive());
  EXPECT_TRUE(page->nextButton()->hasAction());
  shoot("demo_step_done");
}

// Keys alone: an arrow on a focused slider is the slide a step asks for, the focus moves on to
// the next step's control, and the picker's OK counts at any step.
TEST_F(DemoPageTest, TheKeyboardAloneFinishesTheDemo) {
  open();
  window.activateWindow();
  // Without an active window QApplication::focusWidget() is null and no key would arrive.
  ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
  // Keys go to whatever holds the focus, so a press that works also proves the focus was moved on
  // by the page. An ASSERT here leaves just the lambda; the test itself runs on.
  const auto keyOnFocus = [&](int key) {
    QWidget* focus = QApplication::focusWidget();
    ASSERT_NE(focus, nullptr);
    QTest::keyClick(focus, Qt::Key(key));
    settle();
  };
  // Cards the step has not reached are no Tab stops.
  EXPECT_FALSE(page->placeCard()->card()->isEnabled());
  SunlightSlider* mine = page->myCard()->card()->slider();
  mine->setFocus(Qt::TabFocusReason);
  keyOnFocus(Qt::Key_Right);
  EXPECT_EQ(page->step(), DemoStep::city);
  ASSERT_TRUE(page->controls()->customDateTime());
  EXPECT_EQ(QApplication::focusWidget(), page->placeCard()->card()->slider());
  EXPECT_FALSE(page->myCard()->card()->isEnabled());

  keyOnFocus(Qt::Key_Left);
  EXPECT_EQ(page->step(), DemoStep::clock);
  EXPECT_EQ(QApplication::focusWidget(),
            static_cast<QWidget*>(page->myCard()->card()->header()->clock()));

  keyOnFocus(Qt::Key_Return);  // opens the picker
  clock.advance(StupidBottomSheet::kEnterMs);
  settle();
  auto* picker = window.findChild<VellDateTimePicker*>();
  ASSERT_NE(picker, nullptr);
  picker->okButton()->setFocus(Qt::TabFocusReason);
  keyOnFocus(Qt::Key_Return);
  clock.advance(StupidBottomSheet::kEnterMs);
  settle();
  EXPECT_EQ(page->step(), DemoStep::done);
  EXPECT_EQ(QApplication::focusWidget(), page->nextButton());
  EXPECT_TRUE(page->nextButton()->hasAction());
}

TEST_F(DemoPageTest, APickedTimeCountsAsTheSlideOfItsCard) {
  open();
  page->myCard()->card()->params().onTimePicked();
  EXPECT_EQ(page->step(), DemoStep::city);
  page->placeCard()->card()->params().onTimePicked();
  EXPECT_EQ(page->step(), DemoStep::clock);
}

TEST_F(DemoPageTest, TheOwnCardIsTitledInThePagesLanguage) {
  scope->setLocale(AppLocale(u"ar"));
  open();
  EXPECT_EQ(page->myCard()->card()->header()->titleText(), QString::fromUtf8("أنت"));
}

TEST_F(DemoPageTest, APointerHeldOnACardSilencesItsGuidance) {
  open();
  QWidget* card = page->myCard()->card();
  const QPointF at(card->width() / 2.0, card->height() / 2.0);
  // The buttons argument holds what is down after the event: left on the press, none on the
  // release below.
  QMouseEvent press(QEvent::MouseButtonPress, at, card->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(card, &press);
  EXPECT_TRUE(page->myCard()->pointerDown());
  EXPECT_FALSE(page->myCard()->dragHint()->isActive());
  EXPECT_FALSE(page->myCard()->nudge()->isEnabled());
  QMouseEvent release(QEvent::MouseButtonRelease, at, card->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(card, &release);
  EXPECT_TRUE(page->myCard()->dragHint()->isActive());
  EXPECT_TRUE(page->myCard()->nudge()->isEnabled());
}

TEST_F(DemoPageTest, ContinueClearsThePendingFlagRetiresTheSignPostAndMovesOn) {
  open();
  EXPECT_TRUE(isOnboardingDemoPending(GeneralBox(generalBox)));
  // Quitting now and starting again: the main screens send the user back to the demo.
  RouteGuardValues pending = test::onboardedUser();
  // Carries the stored flag into the route guard's values, as a restart would read it.
  pending.onboardingDemoPending = isOnboardingDemoPending(GeneralBox(generalBox));
  values = pending;
  EXPECT_EQ(appRouter->resolve(kHomeLocation).location, kDemoLocation);
  // Back to values without the pending flag, or the guard would send the later navigation back to
  // the demo.
  values = test::onboardedUser();

  slide(page->myCard());
  slide(page->placeCard());
  // Stands in for closing the own clock's picker and completes the third step, which gives the
  // button its action.
  page->onSelfClockPickerDismissed();
  page->nextButton()->click();
  settle();
  EXPECT_FALSE(isOnboardingDemoPending(GeneralBox(generalBox)));
  EXPECT_EQ(appRouter->currentLocation(), kDemoLocation);  // waits for the sign posts
  // Finishing the load releases the waiting page, which then marks the slider hint as seen and
  // navigates.
  signPosts.finishLoad();
  settle();
  EXPECT_TRUE(signPosts.seen.contains("slider"));
  EXPECT_TRUE(appRouter->currentLocation().startsWith("/accessibility"));
}

// Rerolls in the middle of the demo, after one slide, so there is a step and a custom time to
// undo.
TEST_F(DemoPageTest, RerollStartsOverOnLiveTime) {
  open();
  slide(page->myCard());
  page->reroll();
  EXPECT_EQ(page->step(), DemoStep::mine);
  EXPECT_FALSE(page->controls()->customDateTime());
  EXPECT_FALSE(page->controls()->focalEntity());
}

TEST_F(DemoPageTest, WithoutAnOwnEntityThePageGoesToSetup) {
  values = test::onboardingUser(true, true, true);
  open(std::nullopt);
  settle();
  EXPECT_EQ(appRouter->currentLocation(), kSetupLocation);
  // The page leaves before a person card is built.
  EXPECT_EQ(page->personCard(), nullptr);
}

}  // namespace
}  // namespace meridale
