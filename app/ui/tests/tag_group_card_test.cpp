/*
 * Drives a tag group card through its parameters, taps, time controls and accessibility node, and
 * compares its texts, members, clock, slider and rendered pixels. The fixture replaces wall time
 * and animation time with hand-driven ones, so expected instants are exact sums. Tests build
 * parameters from one set of entities, add cards to a shared window, show it, and settle it after
 * changes that need events, observers or animation to run. Cards in one test share the time
 * controls, the settings box and the in-memory average/median mode, which is why the mode is reset
 * around each test.
 */
#include <gtest/gtest.h>

#include <QAccessible>
#include <QMenu>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include "app/l10n/localization_scope.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/clock/clock_widget.h"
#include "app/ui/entity/entity_avatar.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/intents/intent_actions.h"
#include "app/ui/intents/share_bulk_tag_entity_intent.h"
#include "app/ui/sky/sky.h"
#include "app/ui/slider/sunlight_slider.h"
#include "app/ui/tag_group_card/average_median_clock.h"
#include "app/ui/tag_group_card/average_median_switch.h"
#include "app/ui/tag_group_card/avatar_stack.h"
#include "app/ui/tag_group_card/full_bulk_tag_entity_card.h"
#include "app/ui/tags/tag_clock_mode.h"
#include "app/ui/tests/screenshot.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "app/utils/tests/virtual_time.h"
#include "packages/core/timezone_model.h"
#include "packages/core/timezone_offset_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"
#include "tests/support/zone_fixtures.h"

namespace meridale {
namespace {

constexpr std::int64_t kGroupCardHourMs = 3600 * 1000;

Entity groupCardEntity(const std::string& id, LocationModelPtr where) {
  return Entity(id, "u1", {{"u1", Role::admin}}, std::move(where),
                {.name = id, .colorKey = "peacock", .iconKey = "work"});
}
// Builds an entity at a fixed offset, free of daylight saving: 2 hours becomes 120 minutes, used
// both in the abbreviation record and as the offset itself.
Entity atOffsetHours(const std::string& id, int hours) {
  const int minutes = hours * 60;
  return groupCardEntity(
      id, std::make_shared<TimezoneOffsetModel>(AbbrUTCOffset{id, id, id, minutes}, minutes));
}
// Unlike a fixed offset, a named zone lets the difference between two entities change with the
// date.
Entity inZoneNamed(const std::string& id, const std::string& zone) {
  return groupCardEntity(id, std::make_shared<TimezoneModel>(zone));
}

// A window with theme, language, animation clock and a share handler, on a virtual wall clock
// at 12:00 UTC on 15 January 2027. The user lives at UTC+0; "work" is on a (+2) and b (+6),
// "gym" on b and c (+9); d carries no slot.
class TagGroupCardTest : public ::testing::Test {
 protected:
  // Runs once before the suite's first test, so the named zones can be resolved when entities use
  // them.
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  // The initializers rely on the member order: dir exists before boxes opens its path, and boxes
  // before box refers into it.
  TagGroupCardTest()
      : boxes(dir.path()), box(*test::runTask(boxes.openBox(SettingsBox::kBoxName))) {
    test::runTask(SettingsBox(box).set(SettingsBox::kSliderSoundEffects, false));
    // The mode lives outside the fixture, so a tap in an earlier test would otherwise decide which
    // figure this one starts with.
    resetInMemoryTagModeForTesting();
    // The virtual clock is installed before any card exists, so the first build of a card already
    // reads kNow.
    time = std::make_unique<test::VirtualTime>(kNow);
    WallClock::setEnvironment(time->environment());
    window.resize(400, 600);
    window.setAutoFillBackground(true);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    window.setPalette(palette);
    AncestorLookup::provide(&window, &theme);
    AncestorLookup::provide(&window, &animation);
    new LocalizationScope(&window, AppLocale(u"en"));
    actions = new IntentActions(&window);
    actions->setAction<ShareBulkTagEntityIntent>(
        [this](const ShareBulkTagEntityIntent& intent) { shared.push_back(intent); });
    auto* column = new QVBoxLayout(&window);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // Keeps cards at the top of the 600-pixel window instead of spreading them over its spare
    // height.
    column->setAlignment(Qt::AlignTop);
  }
  // Deletes the cards while the virtual clock and the fixture's members still exist, and only then
  // puts the default clock back. Only direct children are listed, because a grandchild would
  // already be gone with its parent when the loop reached it.
  ~TagGroupCardTest() override {
    for (QWidget* child : window.findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) delete child;
    WallClock::setEnvironment(WallClockEnvironment::qtDefault());
    resetInMemoryTagModeForTesting();
  }

  // Each call builds fresh entities and slots but points at the same controls and header counter,
  // so two parameter sets differ only in tags and user. Entity d is passed in without a slot to
  // show that it never becomes a member.
  FullBulkTagEntityCardParams paramsFor(std::vector<std::string> tags, Entity me) {
    return {.tags = std::move(tags),
            .margin = QMargins(0, 8, 0, 0),
            .entities = {atOffsetHours("a", 2), atOffsetHours("b", 6), atOffsetHours("c", 9),
                         atOffsetHours("d", 3)},
            .tagSlots = TagSlots{{"a", {"work"}}, {"b", {"work", "gym"}}, {"c", {"gym"}}},
            .me = std::move(me),
            .timeControls = &controls,
            .onHeaderTap = [this] { ++headerTaps; }};
  }
  // The window is the card's parent and deletes it, unless a test deletes the card first.
  FullBulkTagEntityCard* addCard(std::vector<std::string> tags) {
    auto* card =
        new FullBulkTagEntityCard(paramsFor(std::move(tags), atOffsetHours("me", 0)), box, &window);
    window.layout()->addWidget(card);
    return card;
  }
  // A failed ASSERT here returns from this helper only; the calling test still goes on.
  void show() {
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
  }
  // The order matters: pending events run first, then the observers, then the animation clock
  // moves on by 1000 ms, and a last round handles what those steps posted.
  void settle() {
    QCoreApplication::processEvents();
    WidgetObserver::flushAll();
    animation.advance(1000);
    QCoreApplication::processEvents();
  }

  static std::vector<std::string> idsOf(const QList<Entity>& entities) {
    std::vector<std::string> ids;
    for (const Entity& e : entities) ids.push_back(e.id());
    return ids;
  }
  // Reads the instant the card's clock displays. Tests subtract the base moment from it, which
  // leaves the average or median shift in milliseconds.
  static std::int64_t shownMs(FullBulkTagEntityCard* card) {
    return card->clock()->clock()->params().time->instantMs;
  }

  // Divided by the 86,400,000 ms of a day this gives 20833.5 days since the epoch, the half being
  // noon.
  static constexpr std::int64_t kNow = 1800014400000;  // 2027-01-15 12:00 UTC
  QTemporaryDir dir{test::tempRoot() + "/tag-group-card-XXXXXX"};
  BoxStore boxes;
  Box& box;
  ThemeProvider theme{getDarkTheme(0)};
  ManualAnimationClock animation;
  std::unique_ptr<test::VirtualTime> time;
  TimeControlsStore controls{{.myLocation = atOffsetHours("me", 0).location()}};
  // Declared after the theme, the animation clock and the controls, so it is destroyed before
  // them.
  QWidget window;
  IntentActions* actions = nullptr;
  std::vector<ShareBulkTagEntityIntent> shared;
  int headerTaps = 0;
};

TEST_F(TagGroupCardTest, TitleBubbleAndMembersFollowTheSelectedTags) {
  FullBulkTagEntityCard* card = addCard({"work"});
  show();
  EXPECT_EQ(card->title(), "work");
  EXPECT_EQ(card->bubbleText(), "");
  EXPECT_EQ(idsOf(card->members()), (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(card->memberCountText(), "2");

  // A second tag widens the group by the entities that carry only it.
  card->setParams(paramsFor({"work", "gym"}, atOffsetHours("me", 0)));
  EXPECT_EQ(card->title(), "Multiple Tags");
  EXPECT_EQ(card->bubbleText(), "2");
  // b carries both tags but is listed once, so the count is 3, not the 4 that adding up the tags
  // would give.
  EXPECT_EQ(idsOf(card->members()), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(card->memberCountText(), "3");

  QTest::mouseClick(card->headerRow(), Qt::LeftButton);
  EXPECT_EQ(headerTaps, 0);  // after the click's own event
  QCoreApplication::processEvents();
  EXPECT_EQ(headerTaps, 1);
}

TEST_F(TagGroupCardTest, AverageAndMedianIncludeTheUserAndTheSwitchChangesEveryClock) {
  // Differences 0, 2, 6: average 2:40, median 2:00, both in the user's zone.
  FullBulkTagEntityCard* card = addCard({"work"});
  // 0, 2, 6, 9: the median is the mean of the middle two, 4:00.
  FullBulkTagEntityCard* other = addCard({"work", "gym"});
  show();
  // 8 * 3,600,000 / 3 is exactly 9,600,000 ms, or 2:40, so the integer division loses nothing.
  EXPECT_EQ(shownMs(card) - kNow, 8 * kGroupCardHourMs / 3);
  EXPECT_EQ(card->clock()->clock()->params().time->period.offset.count(), 0);
  EXPECT_EQ(card->clock()->clock()->timeText().main, "2:40");
  const SunlightSliderParams& slider = card->slider()->params();
  // The slider takes fractions of a day: noon plus 2:40 is 14.67 / 24, about 0.611, and noon plus
  // 2:00 is 14 / 24, about 0.583.
  EXPECT_DOUBLE_EQ(*slider.average, (12 + 8.0 / 3) / 24);
  EXPECT_DOUBLE_EQ(*slider.median, 14.0 / 24);

  // The tap on one card writes the shared mode, and the other card follows without being touched
  // or settled.
  card->modeSwitch()->segment(TagClockMode::median)->simulateTap();
  EXPECT_EQ(inMemoryTagMode().mode(), TagClockMode::median);
  EXPECT_EQ(shownMs(card) - kNow, 2 * kGroupCardHourMs);
  EXPECT_EQ(shownMs(other) - kNow, 4 * kGroupCardHourMs);
  // The choice stays in memory: tapping the switch must not write the stored setting.
  EXPECT_FALSE(box.containsKey(SettingsBox::kTagClockMode.key));

  // Tapping the current mode changes nothing.
  other->modeSwitch()->segment(TagClockMode::median)->simulateTap();
  EXPECT_EQ(inMemoryTagMode().mode(), TagClockMode::median);
  other->modeSwitch()->segment(TagClockMode::average)->simulateTap();
  EXPECT_EQ(shownMs(card) - kNow, 8 * kGroupCardHourMs / 3);
}

TEST_F(TagGroupCardTest, ReadersHearTheSliderAsTheGroupAtTheTimeItsClockShows) {
  FullBulkTagEntityCard* card = addCard({"work"});
  show();
  // The node is fetched once and asked again after the mode changes, so its value has to be
  // computed from the current state.
  QAccessibleInterface* node = QAccessible::queryAccessibleInterface(card->slider());
  ASSERT_NE(node, nullptr);
  EXPECT_EQ(node->text(QAccessible::Name), "work");
  EXPECT_EQ(node->text(QAccessible::Value), "2:40 PM");
  card->modeSwitch()->segment(TagClockMode::median)->simulateTap();
  EXPECT_EQ(node->text(QAccessible::Value), "2:00 PM");
}

TEST_F(TagGroupCardTest, FollowsTheCustomMomentAcrossADaylightSavingChangeAndBackToNow) {
  // London and New York in the week between the American and the European change: -4 h, so
  // both figures sit 2:00 behind the moment, not the 2:30 of January's offsets.
  const Entity me = inZoneNamed("me", "Europe/London");
  FullBulkTagEntityCardParams params = paramsFor({"work"}, me);
  // The slots for b and c stay in the parameters without a matching entity, which leaves a as the
  // only member.
  params.entities = {inZoneNamed("a", "America/New_York")};
  auto* card = new FullBulkTagEntityCard(std::move(params), box, &window);
  window.layout()->addWidget(card);
  show();

  const std::int64_t between = test::utcMs(2027, 3, 20, 12, 0);
  controls.setCustomDateTime(ZonedMoment{between, me.location()}, me);
  settle();
  // The user counts as 0 and New York as -4, so the average is -2 hours.
  EXPECT_EQ(shownMs(card) - between, -2 * kGroupCardHourMs);
  ASSERT_TRUE(card->sky()->params().time);
  EXPECT_EQ(card->sky()->params().time->toMSecsSinceEpoch(), between - 2 * kGroupCardHourMs);
  // With just two values the median is their mean too, so changing the mode must not move the
  // clock.
  inMemoryTagMode().setMode(TagClockMode::median);
  EXPECT_EQ(shownMs(card) - between, -2 * kGroupCardHourMs);

  // Clearing the custom moment sends the card back to the wall clock, still at kNow because
  // virtual time has not been advanced.
  controls.setCustomDateTime(std::nullopt, std::nullopt);
  settle();
  // January: New York is 5 h behind London.
  EXPECT_EQ(shownMs(card) - kNow, -5 * kGroupCardHourMs / 2);

  // The minute tick rebuilds on the new now, and the suns keep their avatars.
  const EntityAvatarLook* look = &card->suns()->look(0);
  time->advanceBy(60 * 1000);
  settle();
  EXPECT_EQ(shownMs(card) - (kNow + 60 * 1000), -5 * kGroupCardHourMs / 2);
  EXPECT_EQ(&card->suns()->look(0), look);
}

TEST_F(TagGroupCardTest, SharesTheGroupOnlyWhileItHasMembers) {
  FullBulkTagEntityCard* card = addCard({"work"});
  show();
  // The caller owns the menu it gets back, hence the unique_ptr.
  std::unique_ptr<QMenu> menu(card->buildContextMenu());
  ASSERT_TRUE(menu);
  ASSERT_EQ(menu->actions().size(), 1);
  EXPECT_EQ(menu->actions().front()->text(), "Share");
  EXPECT_EQ(menu->palette().color(QPalette::Window),
            ThemeProvider::colorSchemeOf(card).surfaceContainerHigh);
  menu->actions().front()->trigger();
  ASSERT_EQ(shared.size(), 1u);
  EXPECT_EQ(shared.front().tags, (std::vector<std::string>{"work"}));
  // Only the two carriers of "work" are shared, not the four entities passed in, and the user is
  // not among them.
  EXPECT_EQ(shared.front().entities.size(), 2u);
  EXPECT_EQ(shared.front().entities[1].id(), "b");

  // A tag nobody carries: no menu, and the slider shows only the user.
  card->setParams(paramsFor({"travel"}, atOffsetHours("me", 0)));
  settle();
  EXPECT_FALSE(card->buildContextMenu());
  EXPECT_EQ(card->slider()->params().fixedTimes.size(), 1u);
  EXPECT_EQ(card->suns()->sunCount(), 1u);
  EXPECT_EQ(card->memberCountText(), "0");
  EXPECT_TRUE(card->slider()->isReadOnly());
}

// The wave peaks at the top of the slider's box: the user's sun there, at noon, shows whole
// above it, as on an entity card, and the card keeps its height.
TEST_F(TagGroupCardTest, ASunAtThePeakShowsWholeAboveTheSlidersBox) {
  FullBulkTagEntityCard* card = addCard({"work"});
  // Measured before the window is shown, to compare with the height once the slider has its
  // overhang.
  const int height = card->sizeHint().height();
  show();
  SunlightSlider* slider = card->slider();
  EXPECT_EQ(slider->params().topOverhang,
            SunlightSlider::peakOverhang(0, slider->params().sunSize));
  EXPECT_EQ(slider->boxGeometry().height(), FullBulkTagEntityCard::kSliderHeight);
  // The slider widget reaches above its box by the overhang, so the box starts that far below the
  // widget's top edge.
  EXPECT_EQ(slider->boxGeometry().top(),
            slider->geometry().top() + int(slider->params().topOverhang));
  EXPECT_EQ(card->sizeHint().height(), height);
  AvatarStack* stack = card->suns();
  ASSERT_FALSE(stack->sunBoxes().empty());
  // Finds the highest sun, the one nearest the peak; on a tie the first in the list is kept.
  QRect sun = stack->sunBoxes().front();
  for (const QRect& box : stack->sunBoxes())
    if (box.top() < sun.top()) sun = box;
  // Sun boxes are in the stack's coordinates. mapTo needs the slider to be an ancestor of the
  // stack, and gives the offset into the slider's own coordinates.
  sun.translate(stack->mapTo(slider, QPoint()));
  // Subtracting the slider's y puts the box top in the same coordinates as the sun.
  EXPECT_LT(sun.top(), slider->boxGeometry().top() - slider->y()) << "it sits at the peak";
  EXPECT_TRUE(slider->rect().contains(sun)) << "and is not cut";
}

TEST_F(TagGroupCardTest, MarginMovesOverItsDuration) {
  FullBulkTagEntityCard* card = addCard({"work"});
  show();
  EXPECT_DOUBLE_EQ(card->outlineRect().top(), 8);
  FullBulkTagEntityCardParams params = paramsFor({"work"}, atOffsetHours("me", 0));
  params.margin = QMargins(0, 24, 0, 0);
  card->setParams(std::move(params));
  // No settle before this step: its 1000 ms advance could carry the margin past the middle that is
  // to be observed.
  animation.advance(FullBulkTagEntityCard::kMarginMs / 2);
  EXPECT_GT(card->outlineRect().top(), 8);
  EXPECT_LT(card->outlineRect().top(), 24);
  // One and a half durations have now passed, and the margin must stop at exactly 24 without
  // overshooting.
  animation.advance(FullBulkTagEntityCard::kMarginMs);
  EXPECT_DOUBLE_EQ(card->outlineRect().top(), 24);
}

// Hundreds of members, most at a few spots, stacked and lowered: one widget draws them all,
// pixel for pixel as a widget a member did.
TEST_F(TagGroupCardTest, AGroupOfHundredsIsDrawnFromOneWidgetAsAnAvatarEachDrewIt) {
  const char* colours[] = {"peacock", "tomato", "banana", "graphite", "unknown"};
  const int hours[] = {2, 2, 6, -3, 9};
  FullBulkTagEntityCardParams params = paramsFor({"work"}, atOffsetHours("me", 0));
  params.tagSlots.clear();
  std::vector<Entity> members;
  for (int i = 0; i < 600; ++i) {
    const std::string id = "m" + std::to_string(i);
    // Colours and hours advance together, and the offset +2 appears twice, so 240 of the 600
    // members land on one spot and overlap.
    const int minutes = hours[i % 5] * 60;
    // Without an icon key most draw their glyph from their name.
    EntityOptions fields{.name = "Person " + std::to_string(i), .colorKey = colours[i % 5]};
    // Every seventh member gets an icon key. As 7 and 5 share no factor, each colour occurs both
    // with and without one.
    if (i % 7 == 0) fields.iconKey = "work";
    members.emplace_back(
        id, "u1", RoleMap{{"u1", Role::admin}},
        std::make_shared<TimezoneOffsetModel>(AbbrUTCOffset{id, id, id, minutes}, minutes),
        std::move(fields));
    params.tagSlots.push_back({id, {"work"}});
  }
  params.entities = QList<Entity>(members.begin(), members.end());
  auto* card = new FullBulkTagEntityCard(std::move(params), box, &window);
  window.layout()->addWidget(card);
  show();
  card->resize(400, card->sizeHint().height());
  settle();
  // The 600 members plus the user.
  EXPECT_EQ(card->suns()->sunCount(), 601u);
  EXPECT_TRUE(card->findChildren<EntityAvatar*>().isEmpty());
  // The limit is far below the member count, so a widget for each member would break it.
  EXPECT_LT(card->findChildren<QWidget*>().size(), 60);
  const QImage drawn = card->grab().toImage();
  // Hiding the stack must change the picture; otherwise the final comparison could pass on two
  // images without suns. It stays hidden, so the suns in the second picture come from the widgets
  // alone.
  card->suns()->hide();
  EXPECT_NE(card->grab().toImage(), drawn) << "the suns are drawn";

  // The way before: an avatar widget a member, in the same order.
  SunlightSliderParams old = card->slider()->params();
  old.sunStack = nullptr;
  // The order has to match because the suns overlap: a different one would leave other avatars on
  // top and change the pixels.
  for (std::size_t i = 0; i < card->suns()->sunCount(); ++i)
    old.sunWidgets.push_back(
        new EntityAvatar(card->suns()->entity(i), FullBulkTagEntityCard::kAvatarRadius));
  card->slider()->setParams(std::move(old));
  settle();
  EXPECT_EQ(card->grab().toImage(), drawn);
}

TEST_F(TagGroupCardTest, Screenshots) {
  const struct {
    const char* name;
    std::vector<std::string> tags;
  } cases[] = {{"tag_group_card_one_tag", {"work"}}, {"tag_group_card_two_tags", {"work", "gym"}}};
  for (const auto& c : cases) {
    FullBulkTagEntityCard* card = addCard(c.tags);
    show();
    card->resize(400, card->sizeHint().height());
    settle();
    const QImage image = card->grab().toImage();
    test::saveScreenshot(image, c.name);
    EXPECT_FALSE(image.isNull());
    // Removes the card from the shared window, so the next case is laid out alone.
    delete card;
  }
}

}  // namespace
}  // namespace meridale
