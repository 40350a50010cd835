/*
 * Builds a signed-in world in a temporary folder for the session pages: authentication, cloud
 * documents, the account store, the route guards and the router view. Pages call the store, the
 * store writes through the recording wrapper into the embedded cloud, and writes, listeners,
 * sign-ins and setting changes all land in one list, `steps`, so a test can check their order
 * across services. A test may prepare a user first, then calls `mount()`, acts on a page, and
 * waits with `settle()`, `reaches()` or `until()`. Two kinds of time are separate: the waiting
 * helpers move `clock`, while `timers` moves when a test advances it.
 */
#pragma once

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include <gtest/gtest.h>
#include "app/pages/onboarding/setup_page.h"
#include "app/pages/onboarding/sign_in_page.h"
#include "app/pages/onboarding/sky_shell_background.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/routing/router_view.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/auth/auth_provider.h"
#include "app/ui/auth/vell_forgot_password.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/tests/page_fixture.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel/timer_source.h"
#include "packages/vell_storage/vell_storage.h"
#include "packages/vell_storage_shared_preferences/preferences_store.h"
#include "packages/vell_storage_shared_preferences/shared_preferences_backend.h"
#include "packages/zones/zone_database.h"
#include "platform/analytics/embedded_analytics.h"
#include "platform/auth/embedded_auth.h"
#include "platform/crash_reporting/crash_reporting.h"
#include "platform/document_store/embedded_document_store.h"
#include "tests/support/log_capture.h"

// The sign-in and setup pages against the embedded authentication and document store, with
// the real account store and router.
namespace meridale::session_test {

using Json = nlohmann::ordered_json;
using test::runTask;

// The embedded authentication, whose anonymous sign-in a test can make hang.
class ScriptedAuth : public EmbeddedAuth {
 public:
  using EmbeddedAuth::EmbeddedAuth;
  // Read once as a sign-in starts, so it must be set before the page is asked to save; clearing it
  // does not free a call that already hangs.
  bool hangAnonymousSignIn = false;
  // Counts calls, including those that hang, so a test can tell a reused session from a second
  // sign-in.
  int anonymousSignIns = 0;

  QCoro::Task<AuthUser> signInAnonymously() override {
    ++anonymousSignIns;
    if (hangAnonymousSignIn) {
      // Nothing completes this future, so the call stops here before the embedded sign-in begins,
      // and no user or session comes into being.
      QCoro::Task<> never = m_never.future();
      co_await std::move(never);
    }
    QCoro::Task<AuthUser> signing = EmbeddedAuth::signInAnonymously();
    AuthUser user = co_await std::move(signing);
    co_return user;
  }

 private:
  Completer<void> m_never;
};

// Passes everything to the embedded store and notes each write and listener, in order.
class RecordingDocuments : public DocumentStore {
 public:
  // Keeps references to both arguments, which therefore have to outlive this object.
  RecordingDocuments(EmbeddedDocumentStore& inner, std::vector<std::string>& steps)
      : m_inner(inner), m_steps(steps) {}

  QCoro::Task<DocumentSnapshot> get(std::string collection, std::string id,
                                    Source source) override {
    return m_inner.get(std::move(collection), std::move(id), source);
  }
  QCoro::Task<QuerySnapshot> getQuery(DocumentQuery query, Source source) override {
    return m_inner.getQuery(std::move(query), source);
  }
  bool keepsDataOnThisComputer() const override { return m_inner.keepsDataOnThisComputer(); }
  // These forwarding methods are not coroutines: the step is noted at the moment of the call, even
  // if the write is refused later. The text is built before the strings are moved on. `set` and
  // `update` both read as "write accounts/u1".
  QCoro::Task<void> set(std::string collection, std::string id, Json data, bool merge) override {
    m_steps.push_back("write " + collection + "/" + id);
    return m_inner.set(std::move(collection), std::move(id), std::move(data), merge);
  }
  // Noted under a word of its own, so a test can tell a first creation from a `set` or an
  // `update`.
  QCoro::Task<void> create(std::string collection, std::string id, Json data) override {
    m_steps.push_back("create " + collection + "/" + id);
    return m_inner.create(std::move(collection), std::move(id), std::move(data));
  }
  QCoro::Task<void> update(std::string collection, std::string id,
                           std::vector<FieldUpdate> updates) override {
    m_steps.push_back("write " + collection + "/" + id);
    return m_inner.update(std::move(collection), std::move(id), std::move(updates));
  }
  QCoro::Task<void> remove(std::string collection, std::string id) override {
    m_steps.push_back("remove " + collection + "/" + id);
    return m_inner.remove(std::move(collection), std::move(id));
  }
  // Notes the collection without the id, in the same form as a query listener, so the prefix
  // "listen " finds both kinds.
  ListenerRegistration listen(std::string collection, std::string id, DocumentCallback onNext,
                              ErrorCallback onError, MetadataChanges changes) override {
    m_steps.push_back("listen " + collection);
    return m_inner.listen(std::move(collection), std::move(id), std::move(onNext),
                          std::move(onError), changes);
  }
  ListenerRegistration listenQuery(DocumentQuery query, QueryCallback onNext, ErrorCallback onError,
                                   MetadataChanges changes) override {
    // Has to come before the query is moved into the inner store.
    m_steps.push_back("listen " + query.collection);
    return m_inner.listenQuery(std::move(query), std::move(onNext), std::move(onError), changes);
  }
  void disableNetwork() override { m_inner.disableNetwork(); }
  void enableNetwork() override { m_inner.enableNetwork(); }

 private:
  EmbeddedDocumentStore& m_inner;
  std::vector<std::string>& m_steps;
};

// Keeps each analytics event as its name, with ":" and the method when it has one.
class MethodEventsAnalytics : public EmbeddedAnalytics {
 public:
  // An event "login" with the method "anonymous" is kept as "login:anonymous"; without a method
  // the name stays as it is. The method must be a JSON string, as `get` throws on another type.
  QCoro::Task<> logEvent(std::string name, AnalyticsParams params) override {
    if (params.is_object() && params.contains("method"))
      name += ":" + params["method"].get<std::string>();
    events.push_back(std::move(name));
    co_return;
  }
  std::vector<std::string> events;
};

// What a sign-out asks of the push registration.
class RecordingNotifications : public NotificationsReset {
 public:
  QCoro::Task<> reset(std::optional<std::string> uid) override {
    // A reset without a uid still leaves an entry, "none", so the number of entries equals the
    // number of resets.
    released.push_back(uid.value_or("none"));
    co_return;
  }
  std::vector<std::string> released;
};

// `skewMs`, when given, moves the authentication clock on from the system's (the recent-login
// limit).
inline std::unique_ptr<EmbeddedAuth::Options> authOptions(const QString& root,
                                                          const qint64* skewMs = nullptr) {
  auto options = std::make_unique<EmbeddedAuth::Options>();
  // Captures the pointer, not the number, so a test can move the clock after the service is built:
  // setting the variable to 300000 puts it five minutes ahead from the next reading. The variable
  // must outlive the service. Without a pointer the option keeps its default.
  if (skewMs) options->nowMs = [skewMs] { return QDateTime::currentMSecsSinceEpoch() + *skewMs; };
  options->serverFolder = root + "/auth";
  options->sessionPath = root + "/session.json";
  options->signingKey = "test-key";
  options->passwordIterations = 1000;
  return options;
}

// Member order matters here: `authClockSkewMs` comes before `auth`, which is given its address,
// and `cloud` and `steps` come before `documents`, which refers to both. Moving a field can leave
// a reference to something not yet built or already destroyed.
struct SessionPagesTest : test::PageFixture {
  static void SetUpTestSuite() { ZoneDatabase::load(); }

  SessionPagesTest()
      : auth(*authOptions(dir.path(), &authClockSkewMs)),
        cloud({.databasePath = dir.path() + "/cloud/documents.sqlite",
               .currentUid = [this] { return uidOf(auth.currentUser()); },
               .sessionUid = [this] { return auth.sessionUid(); }}),
        documents(cloud, steps) {
    // Storage and statistics are started to completion before the store is made below, and the
    // destructor takes them down in the opposite order.
    runTask(VellStorage::init(std::make_unique<SharedPreferencesBackend>(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences.json"))));
    runTask(StatService::init(
        auth, {.analytics = analytics, .packageInfo = [] { return PackageInfo{}; }}));
    // Notes a change that leaves a user signed in; a sign-out adds no step.
    QObject::connect(&auth, &AuthService::authStateChanged, [this] {
      if (auth.currentUser()) steps.push_back("auth");
    });
    // String keys appear in quotes, as in: setting "use_system_timezone".
    QObject::connect(&box, &Box::changed, [this](const BoxEvent& event) {
      steps.push_back("setting " + boxKeyText(event.key).toStdString());
    });
    registerStore();
    AuthProviderRegistry::configure(defaultAuthProviders(true));
    window.resize(400, 760);
  }
  ~SessionPagesTest() override {
    // The order counts: the view goes first, while the router and store its pages use still exist.
    // The store is then disposed of explicitly, because it holds a pointer to `timers`, which
    // would be destroyed before `locator` if this were left to the members. Storage closes last.
    delete view;
    runTask(locator.reset());
    StatService::dispose();
    CrashReporting::install(nullptr);
    VellStorage::close();
  }

  static std::optional<std::string> uidOf(const std::optional<AuthUser>& user) {
    return user ? std::optional(user->uid) : std::nullopt;
  }

  // Runs once from the constructor and again whenever the store asks to be reinitialized. The new
  // store gets the same authentication, documents, timers and settings, so what those hold carries
  // over while the store's own state starts afresh.
  void registerStore() {
    auto made = std::make_unique<AppManager>(
        auth, documents, locator, AppManager::Options{.timers = &timers, .settings = &box});
    SessionServices services;
    services.notifications = [this]() -> NotificationsReset* { return &notifications; };
    services.reinitialize = [this]() -> QCoro::Task<> {
      registerStore();
      co_return;
    };
    services.showWelcome = [this] {
      // The store exists before `mount()`, and a user can be signed out before then, so there may
      // be no router to send anywhere.
      if (appRouter) appRouter->go(kWelcomeLocation);
    };
    made->setSessionServices(std::move(services));
    locator.registerSingleton<AppManager>(
        std::move(made), [](AppManager& m) -> QCoro::Task<> { co_await m.dispose(); });
  }
  // Looks the store up on each call, as a reinitialization registers another one; a reference kept
  // across that would point to the old store.
  AppManager& store() { return locator.get<AppManager>(); }

  SessionPageServices services() {
    return {.settings = &box,
            .auth = &auth,
            .appManager = [this]() -> AppManager& { return store(); },
            .timers = &timers};
  }

  // Evaluated whenever the router asks, so the guards see the present state. With no store
  // registered its fields keep their defaults, while the user still comes straight from
  // authentication. Server configurations are reported as present, which keeps that condition out
  // of these tests.
  RouteGuardValues guardValues() {
    RouteGuardValues values;
    if (locator.isRegistered<AppManager>()) {
      const AppManager& s = locator.get<AppManager>();
      values.notOnboarded = s.notOnboarded();
      values.onboarded = s.onboarded();
      values.isAuthenticated = s.isAuthenticated();
      values.hasAccount = s.hasAccount();
      values.hasUser = s.hasUser();
      values.isAnonymous = s.isAnonymous();
    }
    values.currentUser = auth.currentUser();
    values.hasServerConfigs = true;
    return values;
  }

  // The app's routes over the backdrop with the two pages; the rest show placeholders.
  Router& mount(const QString& location) {
    // Replaces an earlier router, so a test that mounts twice has to delete the old `view` first.
    // The page builders are registered before the new view exists, which has them in place for the
    // first location it shows.
    appRouter =
        std::make_unique<Router>(appRouterConfig(location, [this] { return guardValues(); }));
    Router& router = *appRouter;
    AncestorLookup::provide(&window, &router);
    router.registry().registerShell("SkyShellBackground",
                                    [this](const RouterState& state, QWidget* page) {
                                      return new SkyShellBackground(state, page, appRouter.get());
                                    });
    router.registry().registerPage("SignInPage", [this](const RouterState&, const std::any& args) {
      // The pointer form of `any_cast` gives null for missing or different arguments instead of
      // throwing, and the page then gets default ones.
      const auto* given = std::any_cast<SignInPageArgs>(&args);
      return new SignInPage(services(), given ? *given : SignInPageArgs{});
    });
    router.registry().registerPage("SetupPage", [this](const RouterState&, const std::any&) {
      return new SetupPage(services());
    });
    router.registry().registerPage(
        "VellForgotPasswordPage", [this](const RouterState& state, const std::any&) {
          // Takes the address passed along with the navigation; when there is none, or it is not a
          // `QString`, the form starts with an empty one.
          const auto* email = std::any_cast<QString>(&state.extra);
          return new VellForgotPasswordPage(auth, box, email ? *email : QString());
        });
    view = show(new RouterView(router));
    settle();
    return router;
  }

  // Gives null before `mount()`, and also when the current view holds no such page, so callers can
  // assert on the result.
  template <class P>
  P* page() const {
    return view ? view->findChild<P*>() : nullptr;
  }

  // Alternates events with clock steps, five times 400, or 2000 in total, so work started by one
  // step is handled in the next round. It leaves `timers` alone, so timeouts do not run out here.
  void settle() {
    for (int i = 0; i < 5; ++i) {
      QCoreApplication::processEvents();
      clock.advance(400);
    }
    // Plain `processEvents()` calls can leave `deleteLater()` requests waiting. Sending them here
    // keeps `page()` and `snackText()` from finding widgets that are already on their way out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // Waits (in real time: the embedded stores poll) until the router shows `location`.
  bool reaches(const QString& location, int ms = 8000) {
    // Needs a mounted router. `qWaitFor` handles events between polls and gives false on a
    // timeout, and each poll moves the clock by 50 so that time-driven steps advance during the
    // wait.
    return QTest::qWaitFor(
        [&] {
          clock.advance(50);
          return appRouter->currentLocation() == location;
        },
        ms);
  }
  bool until(const std::function<bool()>& condition, int ms = 8000) {
    return QTest::qWaitFor(
        [&] {
          clock.advance(50);
          return condition();
        },
        ms);
  }

  QString snackText() const {
    // Takes the last bar among those found when several are present, and an empty string when
    // there is none; a test that expects a second message should clear the first.
    const auto bars = window.findChildren<SnackBar*>();
    return bars.isEmpty() ? QString() : bars.back()->text();
  }

  // The document as the server holds it, read as its owner would.
  std::optional<Json> serverDocument(const std::string& collection, const std::string& id) {
    // Opens a separate client with a new local database per call (reader-1, reader-2), so the
    // answer cannot come from data held locally by `cloud`. The id doubles as the reader's uid,
    // which suits documents named after their owner, such as an account or a user's own entity.
    EmbeddedDocumentStore reader(
        {.databasePath = cloud.databasePath(),
         .currentUid = [id] { return std::optional(id); },
         .clientDatabasePath = dir.path() + "/reader-" + QString::number(++m_readers)});
    const DocumentSnapshot snapshot = runTask(reader.get(collection, id));
    return snapshot.exists ? std::optional(snapshot.data) : std::nullopt;
  }

  // An e-mail account made earlier on another device: verified or not, with an account and
  // perhaps the own entity in the cloud. Signed out again; returns its uid.
  std::string returningUser(const std::string& email, bool verified, bool withEntity) {
    // Tests sign in again with this same password, so the two have to change together.
    const AuthSignInResult made = runTask(auth.createUserWithEmailAndPassword(email, "secret12"));
    const std::string uid = made.user.uid;
    if (verified) {
      runTask(auth.sendEmailVerification());
      // Applies what the outbox holds at this point, including codes left there by earlier mail.
      for (const std::string& code : outboxCodes()) runTask(auth.applyActionCode(code));
    }
    // Writes through its own client, past `documents`, so that nothing here is recorded and the
    // data is not in the local database of `cloud`, as with another device.
    EmbeddedDocumentStore other({.databasePath = cloud.databasePath(),
                                 .currentUid = [uid] { return std::optional(uid); },
                                 .clientDatabasePath = dir.path() + "/other-device"});
    const Account account(uid, "Ana", email, false, true);
    runTask(other.set("accounts", uid, account.toJson(), true));
    if (withEntity) {
      const Entity own(uid, uid, {{uid, Role::admin}},
                       std::make_shared<TimezoneModel>("Europe/Paris"),
                       {.name = "Ana", .users = {uid}});
      runTask(other.set("entities", uid, own.toJson(), true));
    }
    runTask(auth.signOut());
    // Creating the account signed the user in and left an "auth" step; clearing it lets the test
    // start from an empty list.
    steps.clear();
    return uid;
  }

  std::vector<std::string> outboxCodes() {
    std::vector<std::string> codes;
    const QDir outbox(auth.outboxPath());
    for (const QString& name : outbox.entryList(QDir::Files)) {
      QFile file(outbox.filePath(name));
      file.open(QIODevice::ReadOnly);
      const auto match = QRegularExpression("oobCode=([A-Za-z0-9_-]+)").match(file.readAll());
      codes.push_back(match.captured(1).toStdString());
      // Removing each file once read means a later call returns just the codes sent since.
      file.remove();
    }
    return codes;
  }

  // Covers `set`, `update` and `create` in call order, refused ones included; removals and
  // listeners are left out.
  std::vector<std::string> writes() const {
    std::vector<std::string> found;
    for (const std::string& step : steps)
      if (step.starts_with("write ") || step.starts_with("create ")) found.push_back(step);
    return found;
  }

  test::LogCapture log;
  /// How far the authentication clock runs ahead of the system's, in ms.
  qint64 authClockSkewMs = 0;
  ScriptedAuth auth;
  EmbeddedDocumentStore cloud;
  std::vector<std::string> steps;
  RecordingDocuments documents;
  RecordingNotifications notifications;
  ServiceLocator locator;
  VirtualTimerSource timers;
  std::shared_ptr<MethodEventsAnalytics> analytics = std::make_shared<MethodEventsAnalytics>();
  std::unique_ptr<Router> appRouter;
  // A test that deletes the view must also set this to null, since `page()` searches it and the
  // destructor deletes it.
  RouterView* view = nullptr;

 private:
  int m_readers = 0;
};

}  // namespace meridale::session_test
