/*
 * Tests account deletion from the button press to the emptied server, with the real
 * AccountDeletion working on the fixture's auth, document store, files and notifications.
 * `giveUserData` puts records in the places a deletion has to reach, and `leftOf` lists afterwards
 * what the server still holds. Two fixture values steer the cases: `authClockSkewMs` ages the last
 * sign-in and `refuseAt` makes a named deletion step throw. The interface works asynchronously, so
 * a press is followed by `settle`, `until` or `reaches` before its result is checked.
 */
#include <QLabel>
#include <QLineEdit>

#include "app/pages/settings/settings_page.h"
#include "app/pages/settings/tests/account_page_fixture.h"
#include "app/services/account_deletion/account_deletion.h"
#include "app/ui/auth/delete_account_confirmation_sheet.h"
#include "app/ui/auth/vell_delete_account_button.h"
#include "app/ui/auth/vell_email_form.h"
#include "app/ui/auth/vell_error_text.h"
#include "app/ui/auth/vell_login_view.h"
#include "app/ui/auth/vell_reauthenticate_dialog.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/tests/screenshot.h"

namespace meridale::account_test {
namespace {

// 300,000 ms, or five minutes. The tests set the clock skew on either side of it: 240,000 ms is
// still a recent sign-in, 301,000 ms is not.
constexpr qint64 kRecentLoginMs = 300 * 1000;

// The account page with the real deletion, on the app's routes, for a user with data
// everywhere the deletion has to reach.
struct AccountDeletionTest : AccountPageTest {
  // Takes the store's present session services, replaces the settings box alone and hands them
  // back, so the other services stay as the base fixture set them.
  AccountDeletionTest() {
    SessionServices services = store().sessionServices();
    services.settingsBox = [this]() -> SettingsBox* { return &settings; };
    store().setSessionServices(std::move(services));
  }

  // Gives a new deletion at each call, so no progress is carried from one attempt to the next. The
  // hook reads `refuseAt` through `this` when a step is reached, so a test may change it between
  // attempts.
  AccountDeletion deletion() {
    return AccountDeletion(
        {.auth = &auth,
         .documents = &cloud,
         .files = files,
         .notifications = [this]() -> NotificationsReset* { return &notifications; },
         .store = &store(),
         .faultHook =
             [this](const std::string& step) {
               if (step == refuseAt) throw std::runtime_error("refused at " + step);
             }});
  }
  ProfileServices deletingServices() {
    ProfileServices services = profileServices();
    // Counts attempts, not successes: a run refused for an old sign-in adds to `deletions` too.
    // `run` is a local of the coroutine, which keeps it alive in the frame until the awaited
    // deletion has finished.
    services.deleteAccount = [this](QWidget* context) -> QCoro::Task<> {
      ++deletions;
      AccountDeletion run = deletion();
      auto deleting = run.deleteAccount(store(), context, [this] { return auth.signOut(); });
      co_await std::move(deleting);
    };
    return services;
  }

  // The page on the app's routes; returns the router.
  Router& mountAccount() {
    Router& router = mount(kWelcomeLocation);
    // Registered before the move to its route, so that the router finds a page that uses this
    // fixture's deletion.
    router.registry().registerPage("AccountPage", [this](const RouterState&, const std::any&) {
      return new AccountPage(box, deletingServices());
    });
    router.go("/settings/account");
    settle();
    EXPECT_EQ(router.currentLocation(), "/settings/account");
    return router;
  }
  VellDeleteAccountButton* deleteButton() const {
    return view ? view->findChild<VellDeleteAccountButton*>() : nullptr;
  }
  // Presses the delete button and confirms in the sheet.
  void pressDeleteAndConfirm() {
    // Needs the account page mounted, since the button is used without a null check. A failed
    // ASSERT returns from this helper alone; the calling test carries on.
    deleteButton()->button()->simulateTap();
    ASSERT_TRUE(until([&] { return window.findChild<DeleteAccountConfirmationSheet*>(); }));
    ++sheetsShown;
    window.findChild<DeleteAccountConfirmationSheet*>()
        ->findChild<PrimaryButton*>("confirm")
        ->simulateTap();
    settle();
  }
  VellReauthenticateDialog* reauthDialog() const {
    return window.findChild<VellReauthenticateDialog*>();
  }
  // Needs the dialog to be open and to offer the email form. An anonymous user's dialog has no
  // login view, and this chain would then follow a null pointer.
  void reauthenticate(const QString& email, const QString& password) {
    SignInFormContent* form = reauthDialog()->view()->loginView()->emailForm()->content();
    form->emailField()->edit()->setText(email);
    form->passwordField()->edit()->setText(password);
    form->submitButton()->simulateTap();
    settle();
  }

  // Data the deletion must reach: a reminder, the onboarding record, a picture, an entity the
  // user owns and one of another user that lists them.
  void giveUserData(const std::string& uid) {
    runTask(cloud.set("reminders", "r1", Json{{"userId", uid}, {"entityId", uid}}, false));
    runTask(cloud.set("onboarding", uid, Json{{"step", "done"}}, false));
    // An entity whose id differs from the uid, so the deletion has to find it by its owner and
    // cannot just remove the document named after the user.
    auto shared = ownEntity("mine", "Mine").toJson();
    shared["owner"] = uid;
    shared["users"] = Json::array({uid});
    runTask(cloud.set("entities", "mine", shared, false));
    auto upload = files->putData("profilePictures/" + uid + "/user_" + uid + ".png",
                                 pictureBytes("PNG"), {.contentType = "image/png"});
    // `putData` returns while the upload is still under way; without the wait a test could start
    // deleting before the picture is stored.
    ASSERT_TRUE(until([&] { return upload->current().state == UploadState::success; }));
    // Another user's entity that lists this one.
    const std::string friendUid = "friend";
    // A second client on the same database, signed in as the friend and with a client path of its
    // own, so that the entity is written by its owner and not by the user under test.
    EmbeddedDocumentStore other({.databasePath = cloud.databasePath(),
                                 .currentUid = [friendUid] { return std::optional(friendUid); },
                                 .clientDatabasePath = dir.path() + "/friend"});
    Json theirs = ownEntity(friendUid, "Friend").toJson();
    theirs["users"] = Json::array({friendUid, uid});
    runTask(other.set("entities", friendUid, theirs, false));
  }
  std::optional<Json> friendsEntity() {
    const std::string friendUid = "friend";
    EmbeddedDocumentStore reader({.databasePath = cloud.databasePath(),
                                  .currentUid = [friendUid] { return std::optional(friendUid); },
                                  .clientDatabasePath = dir.path() + "/friend-reader"});
    const DocumentSnapshot snapshot = runTask(reader.get("entities", friendUid));
    return snapshot.exists ? std::optional(snapshot.data) : std::nullopt;
  }
  // Which of the user's records are still on the server, read as the user.
  QStringList leftOf(const std::string& uid) {
    EmbeddedDocumentStore reader(
        {.databasePath = cloud.databasePath(),
         .currentUid = [uid] { return std::optional(uid); },
         .clientDatabasePath = dir.path() + "/reader-" + QString::number(++readers)});
    const std::vector<std::pair<std::string, std::string>> records{{"accounts", uid},
                                                                   {"onboarding", uid},
                                                                   {"entities", uid},
                                                                   {"entities", "mine"},
                                                                   {"reminders", "r1"}};
    QStringList left;
    for (const auto& [collection, id] : records)
      if (runTask(reader.get(collection, id, DocumentStore::Source::server)).exists)
        left.append(QString::fromStdString(collection + "/" + id));
    if (!storedPictures().isEmpty()) left.append("pictures");
    const auto theirs = friendsEntity();
    // The friend's entity should survive, but without this uid among its `users`; "listed" reports
    // that the uid is still there.
    if (theirs && std::ranges::count((*theirs)["users"], Json(uid))) left.append("listed");
    return left;
  }

  // Name of the step at which the deletion throws; while it is empty, the named steps run through.
  std::string refuseAt;
  // Numbers the client directories of `leftOf`: the first call uses reader-1, the next reader-2.
  int readers = 0;
  int deletions = 0;
  int sheetsShown = 0;
};

TEST_F(AccountDeletionTest, AConfirmedDeletionRemovesTheDataThenTheAccount) {
  const std::string uid = signIn("ana@example.org");
  giveUserData(uid);
  // One setting on each side of the rule: the window's width has to outlast the deletion,
  // `show_seconds` has to go. Both are written before the page is mounted.
  runTask(settings.set(SettingsBox::kWindowWidth, 420.0));
  runTask(box.put(QStringLiteral("show_seconds"), true));
  mountAccount();
  pressDeleteAndConfirm();
  ASSERT_TRUE(reaches(kWelcomeLocation));

  EXPECT_EQ(leftOf(uid), QStringList{});
  EXPECT_TRUE(friendsEntity()) << "only the user's own entities go";
  EXPECT_FALSE(auth.currentUser());
  EXPECT_FALSE(auth.accountExists(uid));
  EXPECT_NE(std::ranges::find(notifications.released, uid), notifications.released.end());
  // Box keys are variants, and just the string ones are collected. Comparing the whole list proves
  // both that the width stayed and that no other named setting did.
  QStringList keys;
  for (const BoxKey& key : box.keys())
    if (const auto* name = std::get_if<QString>(&key)) keys.append(*name);
  EXPECT_EQ(keys, QStringList{QString(SettingsBox::kWindowWidth.key)});
  EXPECT_FALSE(reauthDialog());
}

// The skew is set after the sign-in and so adds to its age: 300,000 - 60,000 = 240,000 ms, one
// minute short of the limit.
TEST_F(AccountDeletionTest, JustInsideTheRecentLoginLimitNoSignInIsAsked) {
  const std::string uid = signIn("ana@example.org");
  // The auth clock runs on real time: leave room for a loaded machine between the sign-in and
  // the check.
  authClockSkewMs = kRecentLoginMs - 60'000;
  mountAccount();
  pressDeleteAndConfirm();
  ASSERT_TRUE(reaches(kWelcomeLocation));
  EXPECT_FALSE(auth.accountExists(uid));
}

// Follows the whole detour: the first run is refused because the sign-in is 301,000 ms old, the
// dialog opens, a wrong account is turned away, and the right one starts a second run. The skew is
// left on, so it is the new sign-in that lets the second run through. One sheet and two runs show
// that the user confirmed once.
TEST_F(AccountDeletionTest, PastTheLimitTheUserSignsInAgainAndIsNotAskedTwice) {
  // Bea has to exist with a valid password, so that her attempt fails for being another account
  // and not for bad credentials. She is signed out again before Ana becomes the current user.
  runTask(auth.createUserWithEmailAndPassword("bea@example.org", "secret34"));
  runTask(auth.signOut());
  const std::string uid = signIn("ana@example.org");
  authClockSkewMs = kRecentLoginMs + 1000;
  mountAccount();
  pressDeleteAndConfirm();
  ASSERT_TRUE(until([&] { return reauthDialog() != nullptr; }));
  EXPECT_EQ(reauthDialog()->findChild<QLabel*>("title")->text(), "Verify that it's you");
  EXPECT_EQ(reauthDialog()->view()->loginView()->emailForm()->content()->emailField()->text(),
            "ana@example.org")
      << "the signed-in address is filled in";
  // Its "Delete account" button wears the scheme's error colour.
  PrimaryButton* submit =
      reauthDialog()->view()->loginView()->emailForm()->content()->submitButton();
  const QList<QColor> fill = submit->backgroundGradient(300).first;
  ASSERT_FALSE(fill.isEmpty());
  EXPECT_EQ(fill.front(), ThemeProvider::colorSchemeOf(reauthDialog()).error);

  reauthenticate("bea@example.org", "secret34");
  ASSERT_TRUE(until([&] { return reauthDialog()->findChild<VellErrorText*>() != nullptr; }));
  EXPECT_EQ(auth.currentUser()->uid, uid) << "another account signs nobody in";
  EXPECT_TRUE(reauthDialog()->isVisible());
  // The dialog grows with its error: fields keep their height and the error all its lines.
  settle();
  SignInFormContent* form = reauthDialog()->view()->loginView()->emailForm()->content();
  for (QWidget* field :
       {static_cast<QWidget*>(form->emailField()), static_cast<QWidget*>(form->passwordField())})
    EXPECT_GE(field->height(), field->sizeHint().height()) << field->metaObject()->className();
  for (auto* error : reauthDialog()->findChildren<VellErrorText*>()) {
    // A hidden error takes no part in the layout, so its height says nothing.
    if (!error->isVisible()) continue;
    // Wrapped text needs a height that depends on the width it was given; the size hint alone
    // could be too small for an error broken over several lines.
    const int needed = error->hasHeightForWidth() ? error->heightForWidth(error->width())
                                                  : error->sizeHint().height();
    EXPECT_GE(error->height(), needed);
  }
  test::saveScreenshot(window.grab().toImage(), "reauthenticate_after_error");

  reauthenticate("ana@example.org", "secret12");
  ASSERT_TRUE(reaches(kWelcomeLocation));
  EXPECT_FALSE(auth.accountExists(uid));
  EXPECT_EQ(sheetsShown, 1);
  EXPECT_EQ(deletions, 2) << "refused once, then done";
}

// Nothing of the session is torn down before the deletion succeeded.
TEST_F(AccountDeletionTest, ACancelledSignInOrARefusalKeepsTheSessionWorking) {
  const std::string uid = signIn("ana@example.org");
  giveUserData(uid);
  Router& router = mountAccount();

  // First round: the old sign-in brings up the dialog, and Cancel ends the attempt before a
  // deletion step has run.
  authClockSkewMs = kRecentLoginMs + 1000;
  pressDeleteAndConfirm();
  ASSERT_TRUE(until([&] { return reauthDialog() != nullptr; }));
  reauthDialog()->findChild<VellTextButton*>("cancel")->well()->simulateTap();
  // The button stops being busy when the attempt is over, so the message is read after this and
  // not as soon as the dialog closes.
  ASSERT_TRUE(until([&] { return !deleteButton()->isDeleting(); }));
  EXPECT_EQ(snackText(),
            "Your account could not be deleted. You are still signed in; please try again.");

  // Second round: without the skew the sign-in counts as recent, so no dialog comes up and the run
  // gets as far as the reminders step, where the hook throws.
  authClockSkewMs = 0;
  refuseAt = AccountDeletion::kRemindersStep;
  pressDeleteAndConfirm();
  ASSERT_TRUE(until([&] { return !deleteButton()->isDeleting(); }));
  EXPECT_TRUE(log.contains("Failed to delete account"));

  EXPECT_EQ(router.currentLocation(), "/settings/account");
  EXPECT_EQ(store().uid(), uid);
  EXPECT_EQ(auth.currentUser()->uid, uid);
  EXPECT_TRUE(notifications.released.empty()) << "the push registration stays";
  EXPECT_EQ(leftOf(uid).size(), 7) << "nothing was deleted";
  // The listeners still follow the cloud: another device's change arrives.
  EmbeddedDocumentStore other({.databasePath = cloud.databasePath(),
                               .currentUid = [uid] { return std::optional(uid); },
                               .clientDatabasePath = dir.path() + "/second-device"});
  // Written by a separate client with the same uid. The new name can reach the store only if its
  // listeners survived both failed attempts.
  runTask(other.set("entities", uid, ownEntity(uid, "Bea").toJson(), true));
  EXPECT_TRUE(until([&] { return store().user()->name() == "Bea"; }));
}

// Fixes the order of the purge: reminders go before entities, and the account record is still
// there when the entities step fails. Since the user stays signed in, the retry can run, and it
// has to cope with reminders that are already gone. The deletion is called directly, without a
// page.
TEST_F(AccountDeletionTest, AnInterruptedPurgeFinishesOnTheRetry) {
  const std::string uid = signIn("ana@example.org");
  giveUserData(uid);
  refuseAt = AccountDeletion::kEntitiesStep;
  EXPECT_TRUE(test::failureOf(deletion().deleteUserAndData()));
  EXPECT_FALSE(leftOf(uid).contains("reminders/r1")) << "the reminders went before the fault";
  EXPECT_TRUE(leftOf(uid).contains(QString::fromStdString("accounts/" + uid)));
  EXPECT_TRUE(auth.currentUser());

  refuseAt.clear();
  // The temporary AccountDeletion lives to the end of this statement, and `runTask` finishes the
  // task within it.
  runTask(deletion().deleteUserAndData());
  EXPECT_EQ(leftOf(uid), QStringList{});
  EXPECT_FALSE(auth.accountExists(uid));
}

// Starts the button's coroutine twice before the first has finished. Both callers must be told of
// the end, but the page's service may run once, which `deletions` shows.
TEST_F(AccountDeletionTest, TwoPressesDeleteOnce) {
  const std::string uid = signIn("ana@example.org");
  mountAccount();
  bool firstDone = false;
  bool secondDone = false;
  QPointer<VellDeleteAccountButton> button = deleteButton();
  // The button and the flag are parameters because a coroutine copies those into its frame.
  // Captures would vanish with this temporary lambda at the end of the statement, while the
  // coroutine is still suspended.
  startDetached([](QPointer<VellDeleteAccountButton> b, bool* done) -> QCoro::Task<> {
    co_await b->_deleteAccount(true);
    *done = true;
  }(button, &firstDone));
  startDetached([](QPointer<VellDeleteAccountButton> b, bool* done) -> QCoro::Task<> {
    co_await b->_deleteAccount(true);
    *done = true;
  }(button, &secondDone));
  // Checked before events are processed again, while the first deletion is still pending.
  EXPECT_FALSE(secondDone) << "the second waits for the first";
  ASSERT_TRUE(reaches(kWelcomeLocation));
  ASSERT_TRUE(until([&] { return firstDone && secondDone; }));
  EXPECT_EQ(deletions, 1);
  EXPECT_FALSE(auth.accountExists(uid));
}

// "Reset App" of the hub runs the same deletion; an anonymous account needs no recent sign-in.
TEST_F(AccountDeletionTest, ResetAppOfAnOldAnonymousAccountRemovesItsData) {
  const std::string uid = signIn(std::nullopt);
  giveUserData(uid);
  // One hour, twelve times the limit that makes an email user sign in again.
  authClockSkewMs = 3600 * 1000;
  Router& router = mount(kWelcomeLocation);
  router.registry().registerPage("SettingsPage", [this](const RouterState&, const std::any&) {
    SettingsPageServices services;
    services.appManager = &store();
    // The hub gets the deletion of user and data as one service and the sign-out as another, where
    // the account page has a single `deleteAccount` that does both.
    services.deleteSignedInUser = [this]() -> QCoro::Task<> {
      AccountDeletion run = deletion();
      co_await run.deleteUserAndData();
    };
    services.signOutOfProviders = [this] { return auth.signOut(); };
    return new SettingsPage(box, services);
  });
  router.go("/settings");
  settle();
  // The page must be showing and no other modal open, as the first ModalEntry found is taken to be
  // the confirmation. A failed ASSERT leaves this lambda, not the test.
  const auto pressReset = [&] {
    window.findChild<PrimaryButton*>("accountButton")->simulateTap();
    ASSERT_TRUE(until([&] { return window.findChild<ModalEntry*>() != nullptr; }));
    window.findChild<ModalEntry*>()->findChild<PrimaryButton*>("confirm")->simulateTap();
    settle();
  };

  // The refusal comes first so that the second press also proves that the same page still works
  // after a failure.
  refuseAt = AccountDeletion::kRemindersStep;
  pressReset();
  // A refused reset leaves route and session as they were, so the log line is the sign that the
  // attempt has ended.
  ASSERT_TRUE(until([&] { return log.contains("Error during sign out"); }));
  settle();
  EXPECT_EQ(router.currentLocation(), "/settings");
  EXPECT_EQ(store().uid(), uid) << "a refusal leaves the session";
  EXPECT_EQ(leftOf(uid).size(), 7);

  refuseAt.clear();
  pressReset();
  ASSERT_TRUE(reaches(kWelcomeLocation));
  EXPECT_EQ(leftOf(uid), QStringList{});
  EXPECT_FALSE(auth.accountExists(uid));
}

TEST_F(AccountDeletionTest, TheDialogOffersTheUsersOwnMethods) {
  struct Case {
    bool anonymous;
    bool form;
  };
  // An email user gets the login form, an anonymous one gets a dialog without a login view.
  for (const Case c : {Case{false, true}, Case{true, false}}) {
    SCOPED_TRACE(c.anonymous ? "anonymous" : "email");
    // The second pass begins with the first one's email user still signed in, who has to leave
    // before the anonymous sign-in.
    if (auth.currentUser()) runTask(auth.signOut());
    if (c.anonymous)
      runTask(auth.signInAnonymously());
    else
      runTask(auth.createUserWithEmailAndPassword("ana@example.org", "secret12"));
    window.show();
    bool closed = false;
    // Starts as true, so the false expected below must have been written by the dialog. `closed`
    // tells when that has happened.
    bool result = true;
    startDetached([](QWidget* context, AuthService& a, bool* closed,
                     bool* result) -> QCoro::Task<> {
      *result = co_await showVellReauthenticateDialog(
          context, defaultAuthProviders(true), a,
          [](QWidget* dialog) { ModalEntry::closeFrom(dialog, true); }, QString("Delete account"));
      *closed = true;
    }(&window, auth, &closed, &result));
    settle();
    ASSERT_TRUE(reauthDialog());
    VellLoginView* login = reauthDialog()->view()->loginView();
    EXPECT_EQ(login != nullptr, c.form);
    if (login) {
      EXPECT_EQ(login->emailForm()->content()->chooseButtonLabel(), "Delete account");
      EXPECT_FALSE(login->orRow() && login->orRow()->isVisible()) << "no OR without Google";
      test::saveScreenshot(window.grab().toImage(), "account_reauthenticate_dialog");
    }
    reauthDialog()->findChild<VellTextButton*>("cancel")->well()->simulateTap();
    ASSERT_TRUE(until([&] { return closed; }));
    EXPECT_FALSE(result) << "Cancel gives false";
    settle();
  }
  runTask(auth.signOut());
  // With nobody signed in the call has to finish by itself with false, since no button is pressed
  // here to end it.
  EXPECT_FALSE(runTask(showVellReauthenticateDialog(&window, defaultAuthProviders(true), auth, {})))
      << "nobody to sign in again";
}

TEST_F(AccountDeletionTest, ConfirmationSheetScreenshot) {
  signIn("ana@example.org");
  showPage();
  // Starts with a value, so that the empty answer at the end must come from the sheet and not from
  // the initial state.
  std::optional<bool> answer = true;
  bool closed = false;
  startDetached([](QWidget* context, std::optional<bool>* answer, bool* closed) -> QCoro::Task<> {
    *answer = co_await DeleteAccountConfirmationSheet::show(context);
    *closed = true;
  }(screen(), &answer, &closed));
  settle();
  auto* sheet = window.findChild<DeleteAccountConfirmationSheet*>();
  ASSERT_TRUE(sheet);
  test::saveScreenshot(window.grab().toImage(), "account_delete_confirmation_sheet");
  sheet->findChild<QWidget*>("cancel");
  // Closes the modal without a result, as a dismissal does, which has to arrive as nullopt and not
  // as true or false.
  window.findChild<ModalEntry*>()->close();
  ASSERT_TRUE(until([&] { return closed; }));
  EXPECT_EQ(answer, std::nullopt) << "dismissed";
}

}  // namespace
}  // namespace meridale::account_test
