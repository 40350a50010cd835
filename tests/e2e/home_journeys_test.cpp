// A person's first minutes with the app: the first run as a guest, a place added, opened and
// kept across a relaunch, and a scrub through the day that moves every clock together.
#include <gtest/gtest.h>

#include <QColor>
#include <QTest>
#include <QTimeZone>

#include "tests/e2e/app_process.h"
#include "tests/e2e/cloud_reader.h"
#include "tests/e2e/journey_steps.h"

namespace meridale::e2e {
namespace {

const QTimeZone kNewYork("America/New_York");
const QTimeZone kLisbon("Europe/Lisbon");

// Lisbon's lead on New York now, as the card's badge writes it ("+5:00").
QString lisbonLead() {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const int minutes = (kLisbon.offsetFromUtc(now) - kNewYork.offsetFromUtc(now)) / 60;
  return QString("%1%2:%3")
      .arg(minutes < 0 ? "-" : "+")
      .arg(std::abs(minutes) / 60)
      .arg(std::abs(minutes) % 60, 2, 10, QChar('0'));
}

// The card's clock in minutes of the day; fails the test when it cannot be read.
int clockMinutes(AppProcess& app, const QString& card) {
  const std::optional<QString> clock = cardClock(app, card);
  EXPECT_TRUE(clock && minutesOfDay(*clock)) << "no clock on " << card.toStdString() << "\n"
                                             << app.describeScreen();
  return clock ? minutesOfDay(*clock).value_or(-1) : -1;
}

bool hasLisbon(const std::vector<Json>& entities) {
  return std::ranges::any_of(entities, [](const Json& entity) {
    return entity.dump().find("Lisbon") != std::string::npos;
  });
}

TEST(HomeJourney, FirstRunAsAGuestShowsTheOwnCardAtTheDeviceTime) {
  Device device;
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));
  app.snapshot("home");
  ASSERT_EQ(cardNames(app), QStringList{"New York City"});
  EXPECT_LE(minutesApart(clockMinutes(app, "New York City"), nowInZone(kNewYork)), 1);
  EXPECT_FALSE(app.find({{"name", "homeEmptyState"}}).empty());
  app.quit();
}

TEST(HomeJourney, AnAddedPlaceShowsItsTimeAndOutlivesARelaunch) {
  Device device;
  {
    AppProcess app(device);
    ASSERT_TRUE(app.start());
    ASSERT_TRUE(onboardAsGuest(app));
    ASSERT_TRUE(addPlace(app, "lisb", "Lisbon"));
    ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Lisbon"); }))
        << app.describeScreen();
    app.snapshot("home-with-cards");
    EXPECT_LE(minutesApart(clockMinutes(app, "Lisbon"), nowInZone(kLisbon)), 1);
    const Json badge = app.find({{"class", "meridale::entity_card::DifferenceBadge"}});
    ASSERT_FALSE(badge.empty());
    EXPECT_EQ(badge[0].value("text", ""), lisbonLead().toStdString());

    // A tap on the card's title opens the place, once the tutorial sign post that comes up
    // over the page (and takes every tap) is dismissed. The shot waits for the page.
    const Json title = {
        {"class", "meridale::entity_card::ElidedLabel"},
        {"text", "Lisbon"},
        {"in",
         {{"class", "meridale::EntityCard"}, {"index", int(cardNames(app).indexOf("Lisbon"))}}}};
    bool opened = false;
    for (int attempt = 0; attempt < 3 && !opened; ++attempt) {
      dismissSignPost(app);
      app.click(title);
      opened = eventually([&] { return app.location().startsWith("/entity/"); }, 3000);
    }
    ASSERT_TRUE(opened) << app.describeScreen();
    EXPECT_TRUE(eventually([&] {
      return !app.find({{"name", "detailsInfoBox"}}).empty() &&
             app.find({{"class", "meridale::HomePage"}}).empty();
    })) << app.describeScreen();
    app.snapshot("entity-page");
    app.quit();
    EXPECT_EQ(app.exitDescription(), "exit 0");
  }
  AppProcess again(device, {}, "relaunch");
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(again.reaches("/home"));
  EXPECT_TRUE(eventually([&] { return cardNames(again).contains("Lisbon"); }))
      << again.describeScreen();
  again.snapshot("relaunched");
  EXPECT_TRUE(
      hasLisbon(cloudDocuments(device.dataFolder() + "/cloud/documents.sqlite", "entities")));
  again.quit();
}

TEST(HomeJourney, ScrubbingOneCardMovesEveryClockToTheSameInstant) {
  Device device;
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));
  ASSERT_TRUE(addPlace(app, "lisb", "Lisbon"));
  ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Lisbon"); }));

  // A drag moves the picked time by a day per slider width, from where it starts.
  const double shift = (18 * 60 - nowInZone(kLisbon)) / 1440.0;
  const int lisbonCard = int(cardNames(app).indexOf("Lisbon"));
  const Json slider = {{"class", "meridale::SunlightSlider"},
                       {"in", {{"class", "meridale::EntityCard"}, {"index", lisbonCard}}}};
  // A card just added may still be settling and drop the first drag: drag again until the
  // clock has moved.
  const auto scrub = [&](bool snapshot) {
    dismissSignPost(app);
    Json drag = slider;
    drag.update({{"cmd", "drag"},
                 {"from", {0.5 - shift / 2, 0.5}},
                 {"to", {0.5 + shift / 2, 0.5}},
                 {"steps", 24},
                 {"hold", true}});
    app.expectOk(drag);
    if (snapshot) app.snapshot("scrub-in-progress");
    Json release = slider;
    release.update({{"cmd", "release"}, {"at", {0.5 + shift / 2, 0.5}}});
    app.expectOk(release);
    return eventually(
        [&] { return minutesApart(clockMinutes(app, "Lisbon"), nowInZone(kLisbon)) > 30; }, 1500);
  };
  QTest::qWait(500);
  bool moved = scrub(true);
  for (int attempt = 0; attempt < 3 && !moved; ++attempt) moved = scrub(false);
  ASSERT_TRUE(moved) << app.describeScreen();

  // Near 18:00 in Lisbon (steps and the sunset's pull may move it a little), and New York at
  // that same instant.
  const int lisbon = clockMinutes(app, "Lisbon");
  const int newYork = clockMinutes(app, "New York City");
  EXPECT_LE(minutesApart(lisbon, 18 * 60), 30) << lisbon;
  const int lead = (kLisbon.offsetFromUtc(QDateTime::currentDateTimeUtc()) -
                    kNewYork.offsetFromUtc(QDateTime::currentDateTimeUtc())) /
                   60;
  EXPECT_EQ(minutesApart(lisbon - lead, newYork), 0) << lisbon << " vs " << newYork;

  ASSERT_TRUE(app.tapUntil({{"name", "Reset"}, {"class", "meridale::VellTextButton"}}, [&] {
    return minutesApart(clockMinutes(app, "Lisbon"), nowInZone(kLisbon)) <= 1;
  }));
  EXPECT_LE(minutesApart(clockMinutes(app, "New York City"), nowInZone(kNewYork)), 1);
  app.quit();
}

TEST(HomeJourney, ResetOnTheAddPageTakesThePreviewBackToNow) {
  Device device;
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));
  ASSERT_TRUE(pickPlaceToAdd(app, "lisb", "Lisbon"));

  const Json slider = {{"class", "meridale::SunlightSlider"},
                       {"in", {{"class", "meridale::LocationPreviewSection"}}}};
  ASSERT_FALSE(app.waitFor(slider).is_null()) << app.describeScreen();
  // A quarter of the slider is six hours; the card may still be settling and drop a drag.
  bool moved = false;
  for (int attempt = 0; attempt < 4 && !moved; ++attempt) {
    Json drag = slider;
    drag.update({{"cmd", "drag"}, {"from", {0.4, 0.5}}, {"to", {0.65, 0.5}}, {"steps", 16}});
    app.expectOk(drag);
    moved = eventually(
        [&] { return minutesApart(clockMinutes(app, "Lisbon"), nowInZone(kLisbon)) > 60; }, 1500);
  }
  ASSERT_TRUE(moved) << app.describeScreen();
  // The button fades in over 350 ms.
  QTest::qWait(600);
  app.snapshot("add-picked-time");

  // Pressed as a person presses, long enough for the button to shrink under the pointer.
  Json press = {{"name", "Reset"}, {"class", "meridale::SecondaryButton"}};
  press.update({{"cmd", "drag"}, {"from", {0.5, 0.5}}, {"to", {0.5, 0.5}}, {"steps", 12}});
  app.expectOk(press);
  // The fade out runs over 350 ms.
  QTest::qWait(1000);
  ASSERT_TRUE(app.running()) << app.exitDescription().toStdString() << "\n"
                             << app.errors().right(4000).toStdString();
  EXPECT_TRUE(eventually([&] {
    return minutesApart(clockMinutes(app, "Lisbon"), nowInZone(kLisbon)) <= 1;
  })) << app.describeScreen();
  EXPECT_EQ(app.location(), "/create");
  app.snapshot("add-after-reset");
  app.quit();
  EXPECT_EQ(app.exitDescription(), "exit 0");
}

// A picture pasted into the add page's picture control shows there, on the new card and on the
// place's details page.
TEST(HomeJourney, APastedPictureShowsOnTheAddPageTheCardAndTheDetails) {
  const QColor pasted("#d81b60");
  const auto showsPicture = [&](AppProcess& app, const Json& where) {
    return eventually([&] { return shareOfColour(app, where, pasted) > 0.3; });
  };
  Device device;
  AppProcess app(device);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(onboardAsGuest(app));
  const Json control = {{"class", "meridale::EntityPictureControl"}};
  ASSERT_TRUE(addPlace(app, "lisb", "Lisbon", [&] {
    app.expectOk({{"cmd", "clipboard"}, {"colour", pasted.name().toStdString()}});
    Json rightClick = control;
    rightClick["button"] = "right";
    if (!app.click(rightClick) || app.waitFor({{"class", "QMenu"}}).is_null()) return false;
    app.expectOk({{"cmd", "key"}, {"class", "QMenu"}, {"key", "Down"}});
    app.expectOk({{"cmd", "key"}, {"class", "QMenu"}, {"key", "Return"}});
    const bool shown = showsPicture(app, control);
    app.snapshot("add-pasted-picture");
    EXPECT_TRUE(shown) << "the control does not show the pasted picture\n"
                       << app.errors().right(3000).toStdString();
    return shown;
  }));
  ASSERT_TRUE(eventually([&] { return cardNames(app).contains("Lisbon"); }));
  const Json avatar = {
      {"class", "meridale::EntityAvatar"},
      {"in",
       {{"class", "meridale::EntityCard"}, {"index", int(cardNames(app).indexOf("Lisbon"))}}}};
  EXPECT_TRUE(showsPicture(app, avatar)) << "the card's avatar does not show the picture";
  app.snapshot("home-pasted-picture");

  ASSERT_FALSE(openEntity(app, "Lisbon").isEmpty());
  EXPECT_TRUE(showsPicture(app, {{"name", "EntityDetailsAvatar"}}))
      << "the details page does not show the picture";
  app.snapshot("details-pasted-picture");
  app.quit();
}

}  // namespace
}  // namespace meridale::e2e
