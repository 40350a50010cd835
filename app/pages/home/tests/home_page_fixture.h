/*
 * Builds a complete home page for a test, from a signed-in account and cached entities to a shown
 * window, with short ways to read what it displays. The constructor prepares data, services and
 * the window but no page; open() creates the page, and the accessors that go through it are valid
 * only after that. Time is split in two: the animation clock moves only when a test advances it,
 * directly or by settle(), while the time of day handed to the page stays at kJanuary.
 */
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>

#include "app/l10n/localization_scope.h"
#include "app/pages/home/entities_list_view.h"
#include "app/pages/home/entity_item_view.h"
#include "app/pages/home/foreground_messages.h"
#include "app/pages/home/home_page.h"
#include "app/pages/home/home_page_wrapper.h"
#include "app/pages/home/home_store.h"
#include "app/pages/home/tests/home_fixtures.h"
#include "app/pages/home/tests/named_events_analytics.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/routing/tests/guard_states.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/sign_post/sign.h"
#include "app/ui/sign_post/sign_post_manager.h"
#include "app/ui/sign_post/sign_post_overlay.h"
#include "app/ui/system_title/system_title.h"
#include "app/ui/tests/fake_sign_post_onboarding.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "platform/box_store/box_store.h"

// The home page of u1 (in Lisbon) at 400x760 on a real router at "/home", with the hand-driven
// clock, a fake sign-post record, a push source the test fires, and recorded statistics.
// Entities a ("Cleo", Tokyo, "work"), b ("Ana", New York, "gym"), c ("Bea", Paris, "gym").
namespace meridale::home_test {

using namespace app_manager_test;

class HomePageTest : public AppManagerTest {
 protected:
  // `crowd` more entities p0, p1, … ("Person 0", …, in Paris) follow a, b and c.
  explicit HomePageTest(bool withEntities = true, bool synced = true, int crowd = 0) {
    auth.signInAs("u1");
    std::vector<std::string> ids;
    TagSlots tags;
    std::vector<Entity> followed = {placed("a", zoneNamed("Asia/Tokyo"), "Cleo"),
                                    placed("b", zoneNamed("America/New_York"), "Ana"),
                                    placed("c", zoneNamed("Europe/Paris"), "Bea")};
    // Without entities only the account's lists stay empty. Entities a, b and c are still cached,
    // so a test can add one later by its id.
    if (withEntities) {
      ids = {"a", "b", "c"};
      tags = TagSlots{{"a", {"work"}}, {"b", {"gym"}}, {"c", {"gym"}}};
      for (int i = 0; i < crowd; ++i) {
        ids.push_back("p" + std::to_string(i));
        followed.push_back(
            placed(ids.back(), zoneNamed("Europe/Paris"), "Person " + std::to_string(i)));
      }
    }
    const Account current = account("u1", ids).copyWith({.tags = tags});
    cache("u1", current, placed("u1", zoneNamed("Europe/Lisbon"), "Me"), followed);
    runTask(store->_initFromCache());
    // When this is skipped, the store has the cached data but none of these three completions has
    // been signalled.
    if (synced) {
      store->completeUser();
      store->completeAccount();
      store->completeEntities();
    }
    runTask(documents.set("accounts", "u1", current.toJson()));
    settings = runTask(boxes.openBox(SettingsBox::kBoxName));
    runTask(EventsRecorder::init(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences-usage.json")));
    runTask(StatService::init(auth, {.analytics = analytics}));
    onboarding.finishLoad();
    store->setWasOnboardedAtLaunch(true);

    // Provided on the window before any page exists, so that the page can find them through its
    // ancestors once the layout has made it a child.
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    AncestorLookup::provide(&window, &router);
    new LocalizationScope(&window, AppLocale(u"en"));
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    window.resize(400, 760);
  }
  ~HomePageTest() override {
    // Deleted here rather than left to the window, so the page is gone before the recorder and the
    // statistics are shut down. If no page was opened the pointer is null and this does nothing.
    delete wrapper;
    runTask(EventsRecorder::reset());
    StatService::dispose();
  }

  HomePageServices services() {
    HomePageServices s;
    s.appManager = store.get();
    s.settings = settings;
    s.onboarding = [this] { return &onboarding; };
    s.checkAppVersion = [this] { ++versionChecks; };
    s.foregroundMessages = &pushes;
    s.nowMs = [] { return kJanuary; };
    // The ids come by value, so they live in the coroutine's own frame while the store's task is
    // awaited.
    s.saveEntityIdsOrder = [this](std::vector<std::string> ids) -> QCoro::Task<bool> {
      co_return co_await store->setEntityIdsOrder(std::move(ids));
    };
    return s;
  }
  // Builds and shows the page, then lets its first frames pass.
  HomePage& open() {
    // A test that opens a second page has to delete the first wrapper itself, as this only
    // overwrites the pointer.
    wrapper = new HomePageWrapper(services());
    window.layout()->addWidget(wrapper);
    window.show();
    window.activateWindow();
    (void)QTest::qWaitForWindowActive(&window);
    settle();
    return *wrapper->page();
  }
  HomePage& page() const { return *wrapper->page(); }
  HomeStore& home() const { return wrapper->store(); }
  SignPostManager& signs() const { return *wrapper->signPosts()->manager(); }
  // Passes a little over ms of clock time in three steps: the default 700 gives 3 x 234 = 702, and
  // 0 still gives 3. Each step first delivers what is due, including deferred deletions, which
  // processEvents() may leave waiting. The pass after the loop handles what the last step set off.
  void settle(qint64 ms = 700) {
    for (int i = 0; i < 3; ++i) {
      WidgetObserver::flushAll();
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      clock.advance(ms / 3 + 1);
    }
    WidgetObserver::flushAll();
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // The rows the list shows, by id.
  std::vector<std::string> rowIds() const {
    std::vector<std::string> ids;
    // The cast below is unchecked and relies on the list holding EntityItemView rows.
    for (QWidget* row : page().list()->rows())
      ids.push_back(static_cast<EntityItemView*>(row)->entity().id());
    return ids;
  }
  QString signShown() const {
    const auto& current = signs().currentSign();
    return current ? current->id : QString();
  }

  BoxStore boxes{dir.path() + "/boxes"};
  Box* settings = nullptr;
  std::shared_ptr<NamedEventsAnalytics> analytics = std::make_shared<NamedEventsAnalytics>();
  test::FakeSignPostOnboarding onboarding;
  ForegroundMessages pushes;
  int versionChecks = 0;
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  Router router{appRouterConfig("/home", [] { return test::onboardedUser(); })};
  // Declared after the clock, theme and router, and so destroyed before them: members go in
  // reverse order.
  QWidget window;
  HomePageWrapper* wrapper = nullptr;
};

class EmptyHomePageTest : public HomePageTest {
 protected:
  EmptyHomePageTest() : HomePageTest(false) {}
};

// The central store still syncing when the page opens.
class SyncingHomePageTest : public HomePageTest {
 protected:
  SyncingHomePageTest() : HomePageTest(true, false) {}
};

}  // namespace meridale::home_test
