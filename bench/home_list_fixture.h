#pragma once

// A signed-in user following `count` entities, their home store and the home list at 400x760
// offscreen, for the home benchmarks. Entities have names, mixed zones and two tags.
#include <QApplication>
#include <QElapsedTimer>
#include <QPixmap>
#include <QTemporaryDir>
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "app/l10n/localization_scope.h"
#include "app/pages/home/entities_list_view.h"
#include "app/pages/home/entity_item_view.h"
#include "app/pages/home/home_store.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/app_manager/tests/fake_auth_service.h"
#include "app/ui/kit/pinned_scroll_content.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/core/role.h"
#include "packages/core/timezone_model.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "packages/zones/zone_database.h"
#include "platform/box_store/box_store.h"
#include "platform/document_store/embedded_document_store.h"

namespace meridale::home_bench {

template <class T>
T wait(QCoro::Task<T> task) {
  return QCoro::waitFor(std::move(task));
}

inline void ensureApp(const char* appName) {
  static int argc = 1;
  static std::string name = appName;
  static char* argv[] = {name.data(), nullptr};
  if (!QCoreApplication::instance()) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: at exit the platform plugin is gone before a static application's
    // input devices would be.
    new QApplication(argc, argv);
  }
}

// Sorted frame times in ms: p50 and p95.
struct FrameTimes {
  std::vector<double> ms;
  double at(double q) {
    std::sort(ms.begin(), ms.end());
    return ms.empty() ? 0 : ms[size_t(q * double(ms.size() - 1))];
  }
};

class CachedStore : public AppManager {
 public:
  using AppManager::_initFromCache;
  using AppManager::AppManager;
};

// The signed-in user "u1" and `count` followed entities, loaded from the cache.
struct SignedInUser {
  explicit SignedInUser(int count) {
    ZoneDatabase::load();
    VellLogger::init(LogMode::silent, false);
    VellStorage::close();
    VellStorage& storage = *wait(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.filePath("preferences.json")))));
    const auto& zones = ZoneDatabase::current().names();
    std::vector<Entity> followed;
    std::vector<std::string> ids;
    TagSlots tags;
    for (int i = 0; i < count; ++i) {
      const std::string id = "e" + std::to_string(i);
      ids.push_back(id);
      followed.emplace_back(id, "u1", RoleMap{{"u1", Role::admin}},
                            std::make_shared<TimezoneModel>(zones[(size_t(i) * 37) % zones.size()]),
                            EntityOptions{.name = "Person " + std::to_string(count - i)});
      tags.emplace(id, std::vector<std::string>{i % 2 ? "work" : "family"});
    }
    const Account account("u1", "Ana", "ana@example.com", false, false, ids, {}, tags);
    const Entity me("u1", "u1", RoleMap{{"u1", Role::admin}},
                    std::make_shared<TimezoneModel>("Europe/Lisbon"), EntityOptions{.name = "Me"});
    wait(storage.setString("last_uid", "u1"));
    wait(storage.setString("account", QString::fromStdString(account.toJson().dump())));
    wait(storage.setString("user", QString::fromStdString(me.toJson().dump())));
    auto* container = wait(storage.jsonContainer<Entity>(
        "entities", &Entity::fromJson,
        [](const Entity& e) { return QString::fromStdString(e.id()); },
        [](const Entity& e) { return e.toJson(); }));
    wait(container->addAll(std::move(followed)));
    auth.signInAs("u1");
    documents = std::make_unique<EmbeddedDocumentStore>(EmbeddedDocumentStore::Options{
        .databasePath = dir.filePath("cloud/documents.sqlite"),
        .currentUid = [] { return std::optional<std::string>("u1"); }});
    store = std::make_unique<CachedStore>(auth, *documents, locator);
    wait(store->_initFromCache());
    settings = wait(boxes.openBox(SettingsBox::kBoxName));
  }
  ~SignedInUser() {
    store.reset();
    VellStorage::close();
  }

  QTemporaryDir dir;
  test::FakeAuthService auth;
  std::unique_ptr<EmbeddedDocumentStore> documents;
  ServiceLocator locator;
  std::unique_ptr<CachedStore> store;
  BoxStore boxes{dir.filePath("boxes")};
  Box* settings = nullptr;
};

// Runs the event loop until every row of `view` has its card: the rows near the view make
// theirs at once, the others after the first paint. The benches measure the settled list.
inline void waitForAllCards(const PinnedScrollContent& view) {
  const auto allMade = [&] {
    for (QWidget* row : view.rows())
      if (!static_cast<EntityItemView*>(row)->card()) return false;
    return true;
  };
  QElapsedTimer waited;
  waited.start();
  while (!allMade() && waited.elapsed() < 10000)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

// The home list of the user's entities in a 400x760 scroll view, every card made.
struct HomeListFixture {
  explicit HomeListFixture(int count) : user(count) {
    home = std::make_unique<HomeStore>(timeControls, SettingsBox(*user.settings),
                                       HomeStoreOptions{.appManager = user.store.get()});
    AncestorLookup::provide(&view, &clock);
    AncestorLookup::provide(&view, &theme);
    new LocalizationScope(&view, AppLocale(u"en"));
    view.resize(400, 760);
    list = new EntitiesListView(view, *home, *user.settings);
    view.show();
    settle();
    waitForAllCards(view);
  }
  ~HomeListFixture() {
    delete list;
    home.reset();
  }
  void settle() {
    WidgetObserver::flushAll();
    QCoreApplication::processEvents();
  }

  SignedInUser user;
  TimeControlsStore timeControls{{.myLocation = ZoneDatabase::utc()}};
  std::unique_ptr<HomeStore> home;
  ManualAnimationClock clock;
  ThemeProvider theme{getDarkTheme(0)};
  PinnedScrollContent view;
  EntitiesListView* list = nullptr;
};

}  // namespace meridale::home_bench
