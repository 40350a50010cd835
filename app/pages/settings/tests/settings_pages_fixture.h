/*
 * Sets the stage for the settings page tests: a signed-in user with a loaded store, a settings box
 * in a temporary directory, and a window that provides clock, theme, router and locale to the
 * pages in it. A test takes the fakes from services(), puts a page into the window with show() and
 * drives it with settle(). The fakes answer from the fixture's fields and count their calls there,
 * so a test sets the fields beforehand and reads the counters afterwards.
 */
#pragma once

#include <QCoreApplication>
#include <QTest>
#include <QVBoxLayout>
#include <map>

#include "app/l10n/locale_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/settings_page_services.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/routing/tests/guard_states.h"
#include "app/services/app_manager/tests/app_manager_fixture.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/tests/page_fixture.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/wall_clock_environment.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "platform/box_store/box_store.h"

namespace meridale::settings_test {

using namespace app_manager_test;

// Returns to the foreground when the test says so.
class FakeLifecycle : public AppLifecycle {
 public:
  // Ids start at 1 and are not used twice, so removing an old id cannot hit a later observer.
  int addObserver(std::function<void(AppLifecycleState)> observer) override {
    observers[++lastId] = std::move(observer);
    return lastId;
  }
  void removeObserver(int id) override { observers.erase(id); }
  void resume() {
    // Works on a copy, because an observer may add or remove observers while it runs, which could
    // invalidate the loop's iterator.
    const auto current = observers;
    for (const auto& [id, observer] : current) observer(AppLifecycleState::resumed);
  }

  std::map<int, std::function<void(AppLifecycleState)>> observers;
  int lastId = 0;
};

// u1 signed in with an account, the user "Me" in Lisbon and, unless asked otherwise, one shared
// entity; a 400x760 window with the dark theme, English texts, the language controller, a
// router fake and the settings pages' services as fakes the test inspects.
class SettingsPagesTest : public AppManagerTest {
 protected:
  explicit SettingsPagesTest(bool withEntity = true) {
    auth.signInAs("u1");
    const std::vector<std::string> ids =
        withEntity ? std::vector<std::string>{"a"} : std::vector<std::string>{};
    // The account's entity ids and the cached entities have to match, so both depend on
    // withEntity.
    cache("u1", account("u1", ids), entity("u1"),
          withEntity ? std::vector{entity("a")} : std::vector<Entity>{});
    runTask(store->_initFromCache());
    store->completeUser();
    store->completeAccount();
    store->completeEntities();

    AncestorLookup::provide(&window, &clock);
    AncestorLookup::provide(&window, &theme);
    AncestorLookup::provide(&window, &router);
    AncestorLookup::provide(&window, &locale);
    scope = new LocalizationScope(&window, AppLocale(u"en"));
    // The scope is the context object, so the connection ends with it.
    QObject::connect(&locale, &LocaleController::changed, scope,
                     [this] { scope->setLocale(locale.preference().locale()); });
    // Without margins the page fills the whole window.
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, theme.theme().pageBackground);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(400, 760);
  }

  // The store pointer is taken at the time of the call, so a test that replaces the store needs
  // new services. The lambdas refer to the fixture, which has to outlive them.
  SettingsPageServices services() {
    SettingsPageServices s;
    s.appManager = store.get();
    s.notificationSettings = [this]() -> QCoro::Task<MessagingNotificationSettings> {
      ++settingsAsked;
      if (notificationSettings) co_return *notificationSettings;
      Completer<MessagingNotificationSettings> waiting;
      // Copies of a Completer share one state: the test completes the copy in the list and the
      // future below receives the answer.
      pendingSettings.push_back(waiting);
      auto answer = waiting.future();
      // After this wait the coroutine uses its own local alone and not the lambda's capture, so
      // the answer may come when the services object is gone.
      const MessagingNotificationSettings given = co_await std::move(answer);
      co_return given;
    };
    s.requestPermission = [this](QWidget*) -> QCoro::Task<> {
      ++permissionRequests;
      co_return;
    };
    s.openAppSettings = [this](QWidget*) -> QCoro::Task<> {
      ++appSettingsOpened;
      co_return;
    };
    s.lifecycle = lifecycle;
    s.packageInfo = []() -> QCoro::Task<PackageInfo> {
      co_return PackageInfo{"meridale", "1.2.3", "45", std::nullopt};
    };
    s.supportEmail = "support@example.com";
    return s;
  }

  // Hands the page to the window's layout and returns once the window is exposed and the tasks
  // begun by the page have had their turns.
  template <class W>
  W* show(W* page) {
    window.layout()->addWidget(page);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    settle();
    return page;
  }
  // Makes four rounds, since handling one event may queue the next. processEvents() leaves
  // deferred deletes alone, so they are sent explicitly. The + 1 makes up for rounding: 250 ms
  // gives 4 * 63 = 252, never less than asked.
  void settle(qint64 ms = 0) {
    for (int i = 0; i < 4; ++i) {
      QCoreApplication::processEvents();
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
      if (ms) clock.advance(ms / 4 + 1);
    }
  }
  // The dialog or sheet on top of the window; null without one.
  ModalEntry* topEntry() const {
    // Needs a page in the layout, as the overlay host is looked up from the first one.
    OverlayHost* host = OverlayHost::of(window.layout()->itemAt(0)->widget());
    const QList<QWidget*> open = host ? host->entries() : QList<QWidget*>{};
    return open.isEmpty() ? nullptr : qobject_cast<ModalEntry*>(open.back());
  }
  // Applies to later questions. One that is already waiting has to be completed through
  // pendingSettings.
  void setSettings(AuthorizationStatus status, bool permanentlyDenied = false) {
    notificationSettings = MessagingNotificationSettings{status, permanentlyDenied};
  }
  // Every key of the box "settings".
  QStringList boxKeys() const {
    QStringList keys;
    // A key may be of another type than a string; such keys are passed over.
    for (const BoxKey& key : settingsBox->keys())
      if (const auto* name = std::get_if<QString>(&key)) keys.append(*name);
    keys.sort();
    return keys;
  }

  // The order of these fields matters: the box, the settings and the locale controller are each
  // built from the one before.
  BoxStore boxes{dir.path() + "/boxes"};
  Box* settingsBox = runTask(boxes.openBox(SettingsBox::kBoxName));
  SettingsBox settings{*settingsBox};
  LocaleController locale{settings};
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  test::FakeRouter router;
  // Declared after the objects provided on it, so it is destroyed first, with its pages, while
  // they still exist.
  QWidget window;
  LocalizationScope* scope = nullptr;
  std::shared_ptr<FakeLifecycle> lifecycle = std::make_shared<FakeLifecycle>();
  // While empty, a question about the notification settings waits in pendingSettings.
  std::optional<MessagingNotificationSettings> notificationSettings;
  std::vector<Completer<MessagingNotificationSettings>> pendingSettings;
  int settingsAsked = 0;
  int permissionRequests = 0;
  int appSettingsOpened = 0;
};

}  // namespace meridale::settings_test
