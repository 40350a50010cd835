/*
 * Runs the entity details page inside a real router and window, with the account, settings and
 * time under the test's control. The constructor fills the cache and the document store, fixes the
 * wall clock, registers the pages and only then creates the router view, so each step finds what
 * it depends on. A test calls open() to reach a location, acts on page() or content(), and calls
 * settle() to let queued work and animations catch up. What the page sends outwards, such as an
 * edit request or a home widget refresh, is kept in members for the test to read.
 */
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <any>
#include <memory>
#include <optional>
#include <string>

#include "app/l10n/localization_scope.h"
#include "app/pages/entity/details/entity_details_page.h"
#include "app/pages/entity/details/entity_details_view.h"
#include "app/pages/home/tests/named_events_analytics.h"
#include "app/routing/app_routes.h"
#include "app/routing/navigator_key.h"
#include "app/routing/router.h"
#include "app/routing/router_view.h"
#include "app/routing/tests/guard_states.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/time_controls/reminder_interfaces.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/tests/virtual_time.h"
#include "app/utils/wall_clock.h"
#include "packages/core/geo_name_model.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "platform/box_store/box_store.h"

// The details page on a real router over the account store of u1 (in Lisbon), on a virtual
// wall clock at 2026-01-15 12:00 UTC. Shared entities: "a" (Cleo, the city of Tokyo), "z"
// (Nia, placed by the zone America/New_York) and "n" (Ola, a city without coordinates).
// The account tags "a" with "work" and "family". "EditEntityPage" and the home page are stubs.
namespace meridale::details_page_test {

using namespace app_manager_test;

inline constexpr std::int64_t kJanuaryNoon = 1768478400000;

inline LocationModelPtr detailsCity(const std::string& name, const std::string& zone,
                                    std::optional<double> latitude,
                                    std::optional<double> longitude) {
  return std::make_shared<GeoNameModel>(7, name, "Somewhere", "XX", zone, latitude, longitude);
}

inline Entity detailsPerson(const std::string& id, LocationModelPtr where,
                            const std::string& name) {
  return Entity(id, "u1", {{"u1", Role::admin}}, std::move(where),
                {.name = name, .colorKey = "peacock", .iconKey = "work"});
}

class DetailsPageTest : public AppManagerTest {
 protected:
  DetailsPageTest() {
    auth.signInAs("u1");
    const Account current =
        account("u1", {"a", "z", "n"}).copyWith({.tags = TagSlots{{"a", {"work", "family"}}}});
    // The store is filled from this cache first; the same account and entities are then written to
    // the document store, so both sources agree from the start.
    cache("u1", current, me, {cleo, nia, ola});
    runTask(store->_initFromCache());
    store->completeUser();
    store->completeAccount();
    store->completeEntities();
    runTask(documents.set("accounts", "u1", current.toJson()));
    for (const Entity* e : {&me, &cleo, &nia, &ola})
      runTask(documents.set("entities", e->id(), e->toJson()));
    settings = runTask(boxes.openBox(SettingsBox::kBoxName));
    runTask(SettingsBox(*settings).set(SettingsBox::kSliderSoundEffects, false));
    runTask(EventsRecorder::init(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences-usage.json")));
    runTask(StatService::init(auth, {.analytics = analytics}));
    time = std::make_unique<test::VirtualTime>(kJanuaryNoon);
    // Set before the view exists, so that a page reads the virtual noon from its first frame.
    WallClock::setEnvironment(time->environment());

    // Clock, theme and localization are attached to the window before the view is created beneath
    // it, because widgets in the view look them up through their ancestors.
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    new LocalizationScope(&window, AppLocale(u"en"));
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    window.resize(400, 860);
    router.registry().registerPage("HomePageWrapper",
                                   [](const RouterState&, const std::any&) { return new QWidget; });
    router.registry().registerPage("EditEntityPage",
                                   [this](const RouterState&, const std::any& argument) {
                                     // The cast throws if the route was given something other than
                                     // EntityPageArgs. A second visit replaces the arguments of
                                     // the first.
                                     editedWith.emplace(std::any_cast<EntityPageArgs>(argument));
                                     return new QWidget;
                                   });
    registerEntityDetailsPage(router.registry(), [this] {
      EntityDetailsServices s;
      s.appManager = store.get();
      s.settings = settings;
      // Records the label and finishes at once, so a test can check which refreshes were asked for
      // and in what order.
      s.refreshHomeWidgets = [this](std::string label) -> QCoro::Task<> {
        widgetRefreshes.push_back(std::move(label));
        co_return;
      };
      s.errorVariants = ErrorScreenVariants(1, 2);
      s.reminders = reminders;
      return s;
    });
    view = new RouterView(router, &window, &navigatorKey());
    window.layout()->addWidget(view);
    window.show();
    (void)QTest::qWaitForWindowExposed(&window);
  }
  ~DetailsPageTest() override {
    // The view goes first, while the recorder, the statistics and the virtual clock are still in
    // place for its pages. Qt takes a deleted child off its parent, so the window does not delete
    // it again.
    delete view;
    runTask(EventsRecorder::reset());
    StatService::dispose();
    // The wall clock environment is global and would otherwise carry the virtual time into the
    // next test.
    WallClock::setEnvironment(WallClockEnvironment::qtDefault());
  }

  // Goes to `location` from home and lets the page come in and load.
  EntityDetailsPage& open(const QString& location, std::any extra = {}) {
    // A test that opens a second location passes through home first, so the new page starts from
    // the same state as the first one did.
    if (router.currentLocation() != "/home") {
      router.go("/home");
      settle();
    }
    router.go(location, std::move(extra));
    settle();
    EntityDetailsPage* shown = page();
    EXPECT_NE(shown, nullptr) << location.toStdString();
    return *shown;
  }
  /// The reminder services the next page opened gets.
  ReminderServices reminders;

  // Null while another kind of page is shown, such as the home stub. content() follows the pointer
  // unchecked, so call it only with a details page open.
  EntityDetailsPage* page() const { return qobject_cast<EntityDetailsPage*>(view->page()); }
  EntityDetailsView& content() const { return *page()->content(); }

  // Runs queued work, refreshes and deletions, and moves the animations on.
  void settle(qint64 ms = 700) {
    // The time is split over four rounds because one round's work can queue more for the next.
    // With the default of 700 each round advances 700 / 4 + 1 = 176 ms, 704 ms in all.
    for (int i = 0; i < 4; ++i) {
      WidgetObserver::flushAll();
      QCoreApplication::processEvents();
      // processEvents alone does not carry out deleteLater here, so the deferred deletions are
      // sent by hand.
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      clock.advance(ms / 4 + 1);
    }
    // The loop ends by advancing the clock, so what that last step queued still has to run.
    WidgetObserver::flushAll();
    QCoreApplication::processEvents();
  }

  // An event without a record counts as 0, so a test can compare counts before and after an
  // action.
  long usageCount(const char* event) const {
    const std::optional<EventRecord> record =
        runTask(EventsRecorder::instance().getRecordFor(QString::fromLatin1(event)));
    return record ? long(record->count) : 0;
  }

  Entity me = detailsPerson("u1", detailsCity("Lisbon", "Europe/Lisbon", 38.7167, -9.1333), "Me");
  Entity cleo = detailsPerson("a", detailsCity("Tokyo", "Asia/Tokyo", 35.6895, 139.69171), "Cleo");
  Entity nia = detailsPerson("z", std::make_shared<TimezoneModel>("America/New_York"), "Nia");
  Entity ola =
      detailsPerson("n", detailsCity("Oslo", "Europe/Oslo", std::nullopt, std::nullopt), "Ola");

  BoxStore boxes{dir.path() + "/boxes"};
  Box* settings = nullptr;
  std::shared_ptr<home_test::NamedEventsAnalytics> analytics =
      std::make_shared<home_test::NamedEventsAnalytics>();
  std::unique_ptr<test::VirtualTime> time;
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  Router router{appRouterConfig("/home", [] { return test::onboardedUser(); })};
  QWidget window;
  // Null until the end of the constructor; page() and content() rely on it.
  RouterView* view = nullptr;
  std::optional<EntityPageArgs> editedWith;
  std::vector<std::string> widgetRefreshes;
};

}  // namespace meridale::details_page_test
