/*
 * Builds the surroundings the add screen needs and offers short steps to drive it. The constructor
 * fills the account store first, then opens the settings and usage services, then equips the
 * window, and makes the router view last. Tests call steps such as open, pick, next and save,
 * which act on the page and then advance the clock far enough for the result to show. The fakes
 * note what they receive in the fixture's vectors, and settings such as nextResult must be changed
 * before the step that reads them.
 */
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <memory>
#include <vector>

#include "app/l10n/localization_scope.h"
#include "app/pages/entity/add/add_entity_page.h"
#include "app/pages/entity/add/add_entity_page_wrapper.h"
#include "app/pages/entity/add/two_page_view.h"
#include "app/pages/entity/editors/tests/picture_fakes.h"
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
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/images/image_cache.h"
#include "app/ui/intents/intent_actions.h"
#include "app/ui/intents/share_entity_intent.h"
#include "app/ui/location_selector/location_selector_field.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/tests/location_search_fixture.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/tests/virtual_time.h"
#include "app/utils/wall_clock.h"
#include "packages/core/geo_name_model.h"
#include "packages/core/role.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "platform/box_store/box_store.h"

// "/create" pushed over "/home" on a real router, for u1 (in Lisbon) with a loaded account,
// at 400x760 on the hand-driven animation clock and a wall clock fixed at 10:20 UTC on
// 15 January 2027. The place search, the saving, the pictures and the new keys are fakes.
namespace meridale::add_entity_test {

using namespace app_manager_test;

inline LocationModelPtr tokyoPlace() {
  return std::make_shared<GeoNameModel>(1850147, "Tokyo", "Japan", "JP", "Asia/Tokyo", 35.6895,
                                        139.6917);
}
inline LocationModelPtr parisZone() { return std::make_shared<TimezoneModel>("Europe/Paris"); }

// The back button's view of the real router.
class RouterNavigator : public BackNavigator {
 public:
  RouterNavigator(Router& router, QObject* parent) : BackNavigator(parent), m_router(router) {}
  bool canPop() const override { return m_router.canPop(); }
  void pop() override { m_router.pop(); }
  void go(const QString& location) override { m_router.go(location); }
  void setSystemTitle(const std::optional<QString>&) override {}

 private:
  Router& m_router;
};

// One call of the fake save. Empty tags mean that none were passed, which differs from passing an
// empty list.
struct SaveCall {
  Entity entity;
  std::optional<std::vector<std::string>> tags;
};

class AddEntityTest : public AppManagerTest {
 protected:
  // Dark by default; a derived fixture passes true for the light theme, which has to be known
  // before the body reads its colours.
  explicit AddEntityTest(bool lightTheme = false)
      : theme(lightTheme ? getLightTheme(0) : getDarkTheme(0)) {
    auth.signInAs("u1");
    const Account current = account("u1").copyWith({.tags = TagSlots{{"x", {"work"}}}});
    cache("u1", current,
          Entity("u1", "u1", {{"u1", Role::admin}},
                 std::make_shared<TimezoneModel>("Europe/Lisbon"), {.name = "Me"}));
    // The account and the user's entity must be in the cache before this reads it.
    runTask(store->_initFromCache());
    store->completeUser();
    store->completeAccount();
    store->completeEntities();
    settings = runTask(boxes.openBox(SettingsBox::kBoxName));
    runTask(SettingsBox(*settings).set(SettingsBox::kSliderSoundEffects, false));
    runTask(EventsRecorder::init(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences-usage.json")));
    runTask(StatService::init(auth, {.analytics = analytics}));
    time = std::make_unique<test::VirtualTime>(
        QDateTime(QDate(2027, 1, 15), QTime(10, 20), Qt::UTC).toMSecsSinceEpoch());
    WallClock::setEnvironment(time->environment());

    // Widgets find these through their ancestors, so they are provided on the window before any
    // page is built below it.
    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    AncestorLookup::provide(&window, &images);
    AncestorLookup::provide(&window, new RouterNavigator(router, &window));
    auto* actions = new IntentActions(&window);
    // A share request ends here: only the entity's id is noted.
    actions->setAction<ShareEntityIntent>(
        [this](const ShareEntityIntent& intent) { shared.push_back(intent.entity.id()); });
    new LocalizationScope(&window, AppLocale(u"en"));
    new QVBoxLayout(&window);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    window.resize(400, 760);
    window.setAutoFillBackground(true);
    QPalette palette;
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    window.setPalette(palette);

    // Registered by hand instead of through registerAddEntityPage, so the wrapper gets the fakes.
    // services() runs when the page is built, not here.
    router.registry().registerPage(
        "AddEntityPageWrapper", [this](const RouterState&, const std::any& argument) {
          const auto* args = std::any_cast<AddEntityPageArgs>(&argument);
          return new AddEntityPageWrapper(services(), args ? args->initialText : std::nullopt);
        });
    view = new RouterView(router, &window, &navigatorKey());
    window.layout()->addWidget(view);
  }
  ~AddEntityTest() override {
    // The page goes while the services it uses are still up. Left to the window, it would be
    // destroyed only after the resets below.
    delete view;
    runTask(EventsRecorder::reset());
    StatService::dispose();
    // The wall clock is shared by the whole process, and its environment came from time, which is
    // destroyed after this body.
    WallClock::setEnvironment(WallClockEnvironment::qtDefault());
  }

  AddEntityPageServices services() {
    AddEntityPageServices s;
    s.appManager = store.get();
    s.settings = settings;
    s.saveEntityThenTags =
        [this](Entity entity,
               std::optional<std::vector<std::string>> tags) -> QCoro::Task<EntitySaveResult> {
      // Noted before the throw, so a test with throwOnSave still finds the call in saves. The
      // exception is kept in the task and reaches the page when it awaits the result.
      saves.push_back({std::move(entity), std::move(tags)});
      if (throwOnSave) throw std::runtime_error("store gone");
      co_return nextResult;
    };
    s.refreshHomeWidgets = [this](std::string label) -> QCoro::Task<> {
      refreshes.push_back(label);
      co_return;
    };
    s.search = {.backend = places.backend(), .debounce = std::chrono::milliseconds(1)};
    s.pictures = pictures.services(store.get());
    s.random = &random;
    return s;
  }

  // Pushes "/create" with `extra` and lets the page come in.
  AddEntityPage& open(std::any extra = {}) {
    // The wrapper makes its page in its show event, so the window must be visible before the push;
    // otherwise page() would dereference null.
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    startDetached(router.push("/create", std::move(extra)));
    advance(1000);
    return page();
  }
  AddEntityPageWrapper* wrapper() const {
    // Null when the router shows some other page, so page(), field() and the steps built on them
    // need the add screen to be up.
    return qobject_cast<AddEntityPageWrapper*>(view->page());
  }
  AddEntityPage& page() const { return *wrapper()->page(); }
  LocationSelectorField& field() const { return *page().locationField(); }

  // Runs what was queued and `ms` of animation.
  void advance(qint64 ms = 0) {
    // Queued work runs first, so that animations it starts are already going when the clock moves.
    // The second settle delivers what those animations set off. With 0 the clock stands still, but
    // waiting frames still run.
    settle();
    if (ms > 0) clock.advance(ms);
    time->flushFrames();
    settle();
  }
  static void settle() {
    // Flushing observers can post new events, and those can wake observers again, so one round may
    // not be enough.
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents();
      WidgetObserver::flushAll();
    }
    // Outside a running event loop, processEvents leaves deleteLater() objects alive, so their
    // deletion is sent by hand.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }

  // Picks `location` in the open search and lets the search close.
  void pick(LocationModelPtr location) {
    // A search that is already open is used as it is; a closed one is opened and its transition
    // finished before the choice.
    if (!field().isOpen()) {
      field().openSearch();
      advance(LocationSearchContainer::kTransitionMs);
    }
    // A failed assertion leaves only pick; the calling test carries on.
    ASSERT_TRUE(field().isOpen());
    field().container()->search()->select(std::move(location));
    advance(LocationSearchContainer::kTransitionMs + 100);
  }
  void next() {
    // onNext completes only once the slide is over, and the slide needs the clock moved by hand.
    // Waiting for the task here would therefore never end, so it is started detached and the clock
    // goes 50 ms past the slide.
    startDetached(page().onNext());
    advance(TwoPageView::kSlideMs + 50);
  }
  void back() {
    page().onBack();
    advance(TwoPageView::kSlideMs + 50);
  }
  void save() {
    startDetached(page().onSave());
    advance();
  }
  // The page on its second page for a place in Tokyo.
  AddEntityPage& openDetails() {
    open();
    pick(tokyoPlace());
    next();
    return page();
  }
  QString snackBarText() const {
    // With several bars present the last one found counts; with none the text is empty.
    const auto bars = window.findChildren<SnackBar*>();
    return bars.isEmpty() ? QString() : bars.back()->text();
  }

  BoxStore boxes{dir.path() + "/boxes"};
  Box* settings = nullptr;
  std::shared_ptr<home_test::NamedEventsAnalytics> analytics =
      std::make_shared<home_test::NamedEventsAnalytics>();
  std::unique_ptr<test::VirtualTime> time;
  ManualAnimationClock clock;
  ThemeProvider theme;
  // Every address serves a small sky-blue picture.
  ImageCache images{[](QString) -> QCoro::Task<QByteArray> {
    co_return editors_test::encodedImage("PNG", QColor(0x64B5F6));
  }};
  test::FakePlaceSearch places;
  editors_test::PictureFakes pictures;
  // The fixed seed makes the drawn icon and colour the same on each run. A second page in one test
  // continues the sequence and does not restart it.
  QRandomGenerator random{7};
  std::vector<SaveCall> saves;
  EntitySaveResult nextResult = EntitySaveResult::saved;
  bool throwOnSave = false;
  std::vector<std::string> refreshes;
  std::vector<std::string> shared;
  Router router{appRouterConfig("/home", [] { return test::onboardedUser(); })};
  // Members are destroyed in reverse order, so the window and its children go before the router,
  // images, theme and clock they refer to. Keep it declared after those.
  QWidget window;
  RouterView* view = nullptr;
};

}  // namespace meridale::add_entity_test
