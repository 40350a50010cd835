// What a sign-out leaves on the device: nothing of the user in any file of the app's folders
// beyond the embedded cloud's own databases, which stand for the server.
#include <gtest/gtest.h>

#include <QDirIterator>
#include <QFileInfo>

#include "app/main/tests/app_startup_fixture.h"
#include "packages/core/role.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"

namespace meridale::test {
namespace {

constexpr const char* kEmail = "erin@example.org";
constexpr const char* kName = "Erin Quillfeather";
constexpr const char* kPictureToken = "tok-51d2e8";

// A write the sign-out discards: its task ends "cancelled", as the store promises.
QCoro::Task<> droppedAtSignOut(QCoro::Task<> write) {
  try {
    co_await std::move(write);
  } catch (const DocumentStoreError& error) {
    EXPECT_EQ(error.code(), DocumentStoreError::kCancelled);
  }
}

class SignOutTracesTest : public AppStartupTest {
 protected:
  // Erin signed in, with her account and own entity (its picture link holds a token) read by
  // this device, a write still waiting offline, and analytics under her id.
  std::string signedInWithTraces() {
    EmbeddedAuth::Options here;
    here.serverFolder = options.dataFolder + "/cloud";
    here.sessionPath = options.dataFolder + "/auth_session.json";
    std::string uid;
    {
      EmbeddedAuth device(here);
      uid = runTask(device.createUserWithEmailAndPassword(kEmail, "secret12")).user.uid;
    }
    const Account account(uid, kName, kEmail, false, false, {}, {}, {});
    const Entity own(
        uid, uid, {{uid, Role::admin}}, std::make_shared<TimezoneModel>("Europe/Paris"),
        {.name = kName,
         .photoUrl = std::string("https://files.example/erin.png?token=") + kPictureToken,
         .photoSource = PhotoSource::custom,
         .users = {uid}});
    AppStartup& app = launch();
    auto& storage = VellStorage::instance();
    runTask(storage.setString("account", QString::fromStdString(account.toJson().dump())));
    runTask(storage.setString("user", QString::fromStdString(own.toJson().dump())));
    DocumentStore& documents = *app.documentStore();
    runTask(documents.set("accounts", uid, account.toJson(), true));
    runTask(documents.set("entities", uid, own.toJson(), true));
    runTask(documents.get("entities", uid));
    app.embeddedDocumentStore()->setServerReachable(false);
    startDetached(droppedAtSignOut(
        documents.set("accounts", uid, {{"name", std::string(kName) + " II"}}, true)));
    QTest::qWait(50);
    EXPECT_EQ(documents.unsentWriteCount(), 1u);
    runTask(StatService::logSearch("erin's quillfeather search"));
    EXPECT_FALSE(filesMentioning(uid).empty()) << "the test leaves no trace to look for";
    return uid;
  }

  // The files of the app's folders that hold `text`, the embedded cloud's server side aside.
  QStringList filesMentioning(const std::string& text) const {
    static const QRegularExpression server(
        "/data/cloud/((documents|auth|push_hub|push_bindings)\\.sqlite(-wal|-shm|-journal)?$|"
        "files/)");
    QStringList found;
    QDirIterator files(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
      const QString path = files.next();
      if (server.match(path).hasMatch()) continue;
      QFile file(path);
      if (file.open(QIODevice::ReadOnly) &&
          file.readAll().contains(QByteArray::fromStdString(text)))
        found << path.mid(dir.path().size());
    }
    return found;
  }

  void expectNoTraces(const std::string& uid) const {
    for (const std::string& text :
         {uid, std::string(kEmail), std::string("Quillfeather"), std::string(kPictureToken)})
      EXPECT_EQ(filesMentioning(text), QStringList()) << text;
  }
};

TEST_F(SignOutTracesTest, LogOutLeavesNothingOfTheUserInTheAppsFolders) {
  const std::string uid = signedInWithTraces();
  runTask(
      locator.get<AppManager>().signOut(startup->window().rootView(), {.clearPreferences = true}));
  ASSERT_FALSE(startup->auth()->currentUser());
  expectNoTraces(uid);
}

TEST_F(SignOutTracesTest, ASignOutTheServerForcesKeepsNothingReadable) {
  const std::string uid = signedInWithTraces();
  // A password reset elsewhere ends every session of the account.
  {
    SqliteDatabase auth(options.dataFolder + "/cloud/auth.sqlite", nullptr);
    SqliteStatement(auth, "DELETE FROM sessions WHERE uid = ?1").bind(1, uid).step();
  }
  ASSERT_TRUE(QTest::qWaitFor([&] { return location().startsWith("/welcome"); }, 5000))
      << location().toStdString();
  expectNoTraces(uid);
}

}  // namespace
}  // namespace meridale::test
