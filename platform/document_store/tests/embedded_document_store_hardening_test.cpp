// What one account can do to the embedded cloud must not hurt another account.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTest>
#include <QUuid>

#include "platform/auth/embedded_auth.h"
#include "platform/document_store/document_limits.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/sqlite/sqlite_database.h"
#include "platform/sqlite/sqlite_statement.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;
constexpr int kHardeningWaitMs = 3000;

// Turns the way a task ends into a string, so a test can compare a refusal with its code and a
// success with "".
template <typename T>
std::string hardeningErrorCode(QCoro::Task<T> task) {
  const auto error = test::failureAs<DocumentStoreError>(test::failureOf(std::move(task)));
  return error ? error->code() : std::string();
}

// `text` nested `levels` deep in lists, as raw JSON.
std::string deepListText(int levels) { return std::string(levels, '[') + std::string(levels, ']'); }

// Gives a test one server file in a folder of its own and a default device on it. The stores read
// the user and the session through pointers each time they ask, so a test switches account or ends
// the session by assigning `m_uid` or `m_held` while the store is open.
class EmbeddedDocumentStoreHardeningTest : public ::testing::Test {
 protected:
  void SetUp() override {
    m_folder =
        test::tempRoot() + "/hardening-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_path = m_folder + "/documents.sqlite";
    m_store = makeStore();
  }

  // A device whose user is `*uid`, its session held while `*held` is true.
  std::unique_ptr<EmbeddedDocumentStore> makeStore(std::optional<std::string>* uid = nullptr,
                                                   bool* held = nullptr,
                                                   const QString& client = {}) {
    // Null pointers fall back to the fixture's members; pointers passed in must outlive the store,
    // as the callbacks below keep them.
    if (!uid) uid = &m_uid;
    if (!held) held = &m_held;
    EmbeddedDocumentStore::Options options{m_path, [uid] { return *uid; }, 20, client};
    // Two separate answers: the first callback says who is signed in here, this one whose session
    // still holds. With `*held` false they differ, as on a device that has not noticed its session
    // ended.
    options.sessionUid = [uid, held] { return *held ? *uid : std::nullopt; };
    return std::make_unique<EmbeddedDocumentStore>(std::move(options));
  }

  // Puts a row into the server file as an older build or another program could have.
  void storeRaw(const std::string& collection, const std::string& id, const std::string& data) {
    // Writes over a connection of its own, so neither the access rules nor the document limits of
    // the store apply.
    SqliteDatabase db(m_path, nullptr);
    SqliteStatement(db,
                    "INSERT OR REPLACE INTO documents (collection, id, data) VALUES (?1, ?2, ?3)")
        .bind(1, collection)
        .bind(2, id)
        .bind(3, data)
        .step();
  }

  // Reads the row straight from the server file, past the store's cache and access rules; nullopt
  // means no such row.
  std::optional<std::string> serverData(const std::string& collection, const std::string& id) {
    SqliteDatabase db(m_path, nullptr);
    SqliteStatement row(db, "SELECT data FROM documents WHERE collection = ?1 AND id = ?2");
    row.bind(1, collection).bind(2, id);
    if (!row.step()) return std::nullopt;
    return row.text(0);
  }

  QString m_folder;
  QString m_path;
  std::optional<std::string> m_uid = "u1";
  bool m_held = true;
  std::unique_ptr<EmbeddedDocumentStore> m_store;
};

// Sets reminder r1 to `data` and marks `done` once the server took it.
QCoro::Task<void> setAndMark(EmbeddedDocumentStore& store, ordered_json data, bool* done) {
  // `data` is a by-value parameter, so it lives in the coroutine frame when the caller drops the
  // returned task; `store` and `done` must outlive the write.
  co_await store.set("reminders", "r1", std::move(data));
  *done = true;
}

// Counts the outermost map as level one: deepMaps(1) is {} and deepMaps(3) is {"m":{"m":{}}}.
ordered_json deepMaps(int levels) {
  ordered_json document = ordered_json::object();
  for (int i = 1; i < levels; ++i) document = ordered_json{{"m", std::move(document)}};
  return document;
}

TEST_F(EmbeddedDocumentStoreHardeningTest, DeepAndOversizedWritesAreRefused) {
  // Twenty-one levels are refused here and twenty accepted below, which pins the depth limit from
  // both sides.
  EXPECT_EQ(hardeningErrorCode(m_store->set("entities", "u1", deepMaps(21))), "invalid-argument");
  EXPECT_EQ(hardeningErrorCode(m_store->set("entities", "u1", {{"f", std::string(1 << 20, 'x')}})),
            "invalid-argument");
  // This document must be stored, as the update that follows would otherwise end in "not-found".
  ASSERT_EQ(hardeningErrorCode(m_store->set("entities", "u1", deepMaps(20))), "");
  // The value alone has 19 levels, but it lands inside the root map and `a`, so the result has 2 +
  // 19 = 21.
  EXPECT_EQ(hardeningErrorCode(
                m_store->update("entities", "u1", {FieldUpdate::set({"a", "b"}, deepMaps(19))})),
            "invalid-argument");
  // Each write fits; what the merge or update leaves does not.
  ASSERT_EQ(hardeningErrorCode(m_store->set("entities", "u1", {{"half", std::string(600000, 'x')}})), "");
  // Merging keeps `half`, so the result would hold 600000 + 600000 = 1200000 characters.
  EXPECT_EQ(hardeningErrorCode(m_store->set("entities", "u1", {{"more", std::string(600000, 'y')}}, true)),
            "invalid-argument");
  EXPECT_EQ(hardeningErrorCode(m_store->update("entities", "u1",
                                        {FieldUpdate::set({"more"}, std::string(600000, 'y'))})),
            "invalid-argument");

  // The server checks the result too: this device never read what another one wrote.
  std::optional<std::string> other = "u2";
  bool held = true;
  auto otherDevice = makeStore(&other, &held, m_path + "-other-client.sqlite");
  ASSERT_EQ(hardeningErrorCode(otherDevice->set("entities", "u2", {{"big", std::string(900000, 'x')}})),
            "");
  m_uid = "u2";
  m_store.reset();
  // A new client file, so this device has no copy of the 900000 characters and can see just the
  // 200000 of its update; the 1100000 together are known only to the server.
  m_store = makeStore(&m_uid, &m_held, m_path + "-fresh-client.sqlite");
  EXPECT_EQ(hardeningErrorCode(m_store->update("entities", "u2",
                                        {FieldUpdate::set({"more"}, std::string(200000, 'y'))})),
            "invalid-argument");
  EXPECT_EQ(test::runTask(m_store->get("entities", "u2")).data.size(), 1u);
}

TEST_F(EmbeddedDocumentStoreHardeningTest, NoStoredRowFailsAnotherAccountsQueries) {
  test::runTask(m_store->set("reminders", "r1", {{"userId", "u1"}, {"n", 1}}));
  test::runTask(m_store->set("entities", "e1", {{"owner", "u1"}, {"users", {"u1"}}}));
  // Rows SQLite cannot read (not JSON, nested past its limit) and rows too deep to parse.
  for (const char* collection : {"reminders", "entities"}) {
    // Each row planted here names u1 in the field its query filters on, so it is left out because
    // it cannot be read, not because it fails to match.
    storeRaw(collection, "broken", "{\"userId\": \"u1\", \"users\": [\"u1\"");
    storeRaw(collection, "sqlite-deep",
             "{\"users\":[\"u1\"],\"userId\":\"u1\",\"d\":" + deepListText(5000) + "}");
    storeRaw(collection, "parser-deep",
             "{\"users\":[\"u1\"],\"userId\":\"u1\",\"d\":" + deepListText(100) + "}");
  }
  storeRaw("entities", "u2", deepListText(5000));

  const auto reminders =
      test::runTask(m_store->getQuery(DocumentQuery("reminders").whereEqual("userId", "u1")));
  ASSERT_EQ(reminders.docs.size(), 1u);
  EXPECT_EQ(reminders.docs[0].id, "r1");
  const auto entities =
      test::runTask(m_store->getQuery(DocumentQuery("entities").whereArrayContains("users", "u1")));
  ASSERT_EQ(entities.docs.size(), 1u);
  EXPECT_EQ(entities.docs[0].id, "e1");

  // An unreadable row tells nothing to whom it may not be shown and "data-loss" to its
  // owner, who can replace it.
  EXPECT_EQ(hardeningErrorCode(m_store->get("entities", "u2")), "permission-denied");
  m_uid = "u2";
  EXPECT_EQ(hardeningErrorCode(m_store->get("entities", "u2")), "data-loss");
  // A merge needs the old content, which cannot be read; the plain set below needs none of it and
  // so replaces the row.
  EXPECT_EQ(hardeningErrorCode(m_store->set("entities", "u2", {{"a", 1}}, true)), "data-loss");
  EXPECT_EQ(hardeningErrorCode(m_store->set("entities", "u2", {{"a", 1}})), "");
  EXPECT_EQ(test::runTask(m_store->get("entities", "u2")).data, ordered_json({{"a", 1}}));
}

TEST_F(EmbeddedDocumentStoreHardeningTest, ARevokedSessionLosesDocumentAccess) {
  test::runTask(m_store->set("reminders", "r1", {{"userId", "u1"}, {"n", 1}}));
  std::vector<std::string> errors;
  int snapshots = 0;
  auto registration = m_store->listenQuery(
      DocumentQuery("reminders").whereEqual("userId", "u1"),
      [&](const QuerySnapshot&) { ++snapshots; },
      [&](const DocumentStoreError& e) { errors.push_back(e.code()); });
  // The listener must have had its first answer before the session ends, so that the later error
  // is the reply to a change.
  ASSERT_TRUE(QTest::qWaitFor([&] { return snapshots > 0; }, kHardeningWaitMs));

  // A password reset on another device ended the session; this device has not noticed.
  m_held = false;
  EXPECT_EQ(hardeningErrorCode(m_store->get("reminders", "r1", DocumentStore::Source::server)),
            "permission-denied");
  EXPECT_EQ(hardeningErrorCode(m_store->getQuery(DocumentQuery("reminders").whereEqual("userId", "u1"))),
            "permission-denied");
  bool done = false;
  // Waiting for this task here would hang, as it ends only once the session holds again.
  setAndMark(*m_store, {{"userId", "u1"}, {"n", 2}}, &done);
  // The write is sent at once; a short wait shows it never lands.
  QTest::qWait(200);
  EXPECT_FALSE(done);
  EXPECT_EQ(ordered_json::parse(*serverData("reminders", "r1"))["n"], 1);

  // Another device's change reaches the listener as a refusal, not as data.
  std::optional<std::string> same = "u1";
  bool held = true;
  auto otherDevice = makeStore(&same, &held, m_path + "-other-client.sqlite");
  test::runTask(otherDevice->set("reminders", "r2", {{"userId", "u1"}}));
  ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.empty(); }, kHardeningWaitMs));
  EXPECT_EQ(errors[0], "permission-denied");

  // Signed in again, the write that waited goes out.
  m_held = true;
  // No call is made on the store: setting the flag is enough for the queued write to be tried
  // again.
  EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, kHardeningWaitMs));
}

TEST_F(EmbeddedDocumentStoreHardeningTest, APasswordResetElsewhereEndsDocumentAccess) {
  // Both devices share the account folder, but each has its own session file, so a reset on one
  // reaches the other only through that folder.
  auto authOn = [&](const QString& device) {
    EmbeddedAuth::Options options;
    options.serverFolder = m_folder + "/accounts";
    options.sessionPath = m_folder + "/" + device + "/session.json";
    options.passwordIterations = 1000;
    return std::make_unique<EmbeddedAuth>(options);
  };
  auto auth = authOn("laptop");
  test::runTask(auth->createUserWithEmailAndPassword("ann@example.org", "secret1"));
  const std::string uid = auth->currentUser()->uid;
  // The callbacks capture `auth` by reference and ask it anew each time; `auth` is declared before
  // the store and so outlives it.
  EmbeddedDocumentStore::Options options{
      m_path,
      [&] { return auth->currentUser() ? std::optional(auth->currentUser()->uid) : std::nullopt; },
      20, m_path + "-laptop-client.sqlite"};
  options.sessionUid = [&] { return auth->sessionUid(); };
  EmbeddedDocumentStore store(std::move(options));
  ASSERT_EQ(hardeningErrorCode(store.set("accounts", uid, {{"a", 1}})), "");

  // The owner resets the password from another device.
  auto phone = authOn("phone");
  test::runTask(phone->sendPasswordResetEmail("ann@example.org"));
  const QString outbox = phone->outboxPath();
  const QStringList mails = QDir(outbox).entryList(QDir::Files);
  ASSERT_EQ(mails.size(), 1);
  QFile mail(outbox + "/" + mails.first());
  ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
  const auto code =
      QRegularExpression("oobCode=([A-Za-z0-9_-]+)").match(mail.readAll()).captured(1);
  test::runTask(phone->confirmPasswordReset(code.toStdString(), "newsecret"));

  EXPECT_EQ(hardeningErrorCode(store.get("accounts", uid, DocumentStore::Source::server)),
            "permission-denied");
  EXPECT_TRUE(QTest::qWaitFor([&] { return !auth->currentUser(); }, 1000));
}

TEST_F(EmbeddedDocumentStoreHardeningTest, CloudFilesAreOwnerOnly) {
  m_store.reset();
  // With umask 022 a file created as 0666 ends up 0644 and a folder 0755, so owner-only modes
  // cannot come from this mask. It belongs to the whole process and is put back afterwards.
  const mode_t previous = ::umask(022);
  m_store = makeStore();
  test::runTask(m_store->set("accounts", "u1", {{"a", 1}}));
  ::umask(previous);
  auto modeOf = [](const QString& path) {
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 0777) : -1;
  };
  EXPECT_EQ(modeOf(m_folder), 0700);
  // The store stays open during the check because SQLite removes the -wal and -shm files on a
  // clean close; a file that is not there gives -1 and fails.
  for (const QString& file : {m_store->databasePath(), m_store->clientDatabasePath()})
    for (const char* suffix : {"", "-wal", "-shm"})
      EXPECT_EQ(modeOf(file + suffix), 0600) << (file + suffix).toStdString();
}

}  // namespace
}  // namespace meridale
