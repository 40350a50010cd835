/*
 * Drives RemoteFileStore against a CloudAuthBackend that is set up afresh for each test, with an
 * anonymously signed-in device supplying the identity tokens. An upload is an object with a state
 * and progress signals, so the tests run the Qt event loop until it settles; the other store calls
 * are coroutines that runTask or failureOf drives to their end. Failures of those calls are
 * compared by the code of the FileStoreError. Paths hold the signed-in user's id, so the sign-in
 * in SetUp must come before a path is built.
 */
#include "platform/file_store/remote_file_store.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTest>
#include <QUuid>

#include "platform/auth/tests/cloud_auth_backend.h"
#include "tests/support/run_task.h"

namespace meridale {
namespace {

using test::failureAs;
using test::runTask;

// The server takes only bytes that start as the picture type they claim.
QByteArray png(const QByteArray& rest) { return QByteArray("\x89PNG\r\n\x1a\n", 8) + rest; }

// The code of the FileStoreError a task failed with, empty for success.
template <typename T>
std::string storeCodeOf(QCoro::Task<T> task) {
  const auto error = failureAs<FileStoreError>(test::failureOf(std::move(task)));
  return error ? error->code() : std::string();
}

class RemoteFileStoreTest : public testing::Test {
 protected:
  // Each step needs the one before: the backend makes the device, the device signs in to give the
  // user id, and the store is built from the backend's address.
  void SetUp() override {
    // A new id in the folder name keeps the objects of one test out of the sight of the next.
    const QString root =
        test::tempRoot() + "/files-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m_cloud = std::make_unique<test::CloudAuthBackend>(root, [this] { return m_nowMs; });
    m_auth = m_cloud->makeRemoteDevice("device");
    const auto user = runTask(m_auth->signInAnonymously());
    m_uid = user.uid;
    m_store = makeStore(m_cloud->address());
  }

  std::unique_ptr<RemoteFileStore> makeStore(const QUrl& address) {
    return std::make_unique<RemoteFileStore>(RemoteFileStore::Options{
        .serverAddress = address,
        .identityToken = [this]() -> QCoro::Task<std::optional<std::string>> {
          // After a sign-out there is no user, so the store gets no token; the signed-out calls in
          // the refusals test take this way.
          if (!m_auth->currentUser()) co_return std::nullopt;
          auto asking = m_auth->getIdToken();
          co_return co_await std::move(asking);
        }});
  }

  // Runs the event loop until the upload leaves the running state.
  static UploadSnapshot settle(UploadTask& task) {
    (void)QTest::qWaitFor([&] { return task.current().state != UploadState::running; }, 20'000);
    // The result of the wait is dropped: after 20 seconds without a change this still says
    // running, and the caller's check of the state fails. Paused also counts as settled.
    return task.current();
  }

  // For user "u1" and "a.png" this gives "profilePictures/u1/entities/a.png".
  std::string picture(const std::string& name) const {
    return "profilePictures/" + m_uid + "/entities/" + name;
  }

  // Members go in reverse order, so the store is destroyed before the auth its token callback
  // reads, and the backend before the time its clock callback reads.
  qint64 m_nowMs = 1'700'000'000'000;
  std::unique_ptr<test::CloudAuthBackend> m_cloud;
  std::unique_ptr<RemoteAuth> m_auth;
  std::string m_uid;
  std::unique_ptr<RemoteFileStore> m_store;
  // The note holds characters beyond ASCII, so comparing the metadata read back also shows that
  // such text survives the trip.
  const FileMetadata m_meta{"image/png", {{"uploaded_by", "acc"}, {"note", "ä ✓"}}};
};

TEST_F(RemoteFileStoreTest, StoresAnObjectWithItsTypeAndMetadata) {
  QByteArray data(300 * 1024, '\0');
  // 7 shares no factor with 256, so the bytes run through all 256 values before they repeat; zero
  // bytes and line ends are among them.
  for (int i = 0; i < data.size(); ++i) data[i] = char(i * 7);
  data = png(data);
  auto task = m_store->putData(picture("a.png"), data, m_meta);
  std::vector<UploadSnapshot> seen;
  QObject::connect(task.get(), &UploadTask::snapshot,
                   [&](const UploadSnapshot& s) { seen.push_back(s); });
  ASSERT_EQ(settle(*task).state, UploadState::success);
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().bytesTransferred, data.size());
  EXPECT_EQ(seen.back().totalBytes, data.size());
  // Progress may repeat a count but must not step back.
  for (size_t i = 1; i < seen.size(); ++i)
    EXPECT_LE(seen[i - 1].bytesTransferred, seen[i].bytesTransferred);

  EXPECT_EQ(runTask(m_store->metadata(picture("a.png"))), m_meta);
  // The address reads the object without signing in.
  const QUrl url(runTask(m_store->downloadUrl(picture("a.png"))));
  QNetworkAccessManager network;
  QNetworkReply* reply = network.get(QNetworkRequest(url));
  ASSERT_TRUE(QTest::qWaitFor([&] { return reply->isFinished(); }, 10'000));
  EXPECT_EQ(reply->readAll(), data);
  EXPECT_EQ(reply->header(QNetworkRequest::ContentTypeHeader).toString(), "image/png");
  reply->deleteLater();

  EXPECT_EQ(storeCodeOf(m_store->remove(picture("a.png"))), "");
  EXPECT_EQ(storeCodeOf(m_store->metadata(picture("a.png"))), "object-not-found");
  EXPECT_EQ(storeCodeOf(m_store->downloadUrl(picture("a.png"))), "object-not-found");
  // Removing a single object twice is an error, unlike removing a folder twice.
  EXPECT_EQ(storeCodeOf(m_store->remove(picture("a.png"))), "object-not-found");
}

TEST_F(RemoteFileStoreTest, AFolderDeleteRemovesNestedObjectsAndMayRunAgain) {
  for (const std::string name : {"a.png", "deeper/b.png"})
    ASSERT_EQ(settle(*m_store->putData(picture(name), png("data"), m_meta)).state,
              UploadState::success);
  // This is the folder above "entities", so both objects lie at least one level below the one
  // deleted.
  EXPECT_EQ(storeCodeOf(m_store->removeFolder("profilePictures/" + m_uid)), "");
  EXPECT_EQ(storeCodeOf(m_store->metadata(picture("a.png"))), "object-not-found");
  EXPECT_EQ(storeCodeOf(m_store->metadata(picture("deeper/b.png"))), "object-not-found");
  // A retry of an interrupted account deletion finds nothing left, and succeeds.
  EXPECT_EQ(storeCodeOf(m_store->removeFolder("profilePictures/" + m_uid)), "");
}

TEST_F(RemoteFileStoreTest, RefusalsEndTheUploadOrFailTheCall) {
  // The second path begins with the user's own folder but resolves to "profilePictures/x/a.png".
  const std::pair<std::string, const char*> uploads[] = {
      {"profilePictures/someone-else/a.png", "another user's folder"},
      {"profilePictures/" + m_uid + "/../x/a.png", "a path that climbs out"},
      {"other/" + m_uid + "/a.png", "outside the pictures"},
  };
  for (const auto& [path, why] : uploads) {
    auto task = m_store->putData(path, png("data"), m_meta);
    bool failed = false;
    // The connection is made after putData has returned, so the failure has to be signalled later,
    // from the event loop.
    QObject::connect(task.get(), &UploadTask::failed, [&] { failed = true; });
    EXPECT_EQ(settle(*task).state, UploadState::error) << why;
    EXPECT_TRUE(failed) << why;
  }
  EXPECT_EQ(storeCodeOf(m_store->metadata("profilePictures/" + m_uid + "/../x")), "invalid-path");
  EXPECT_EQ(storeCodeOf(m_store->removeFolder("profilePictures/someone-else")), "unauthorized");

  ASSERT_EQ(test::failureOf(m_auth->signOut()), nullptr);
  EXPECT_EQ(storeCodeOf(m_store->metadata(picture("a.png"))), "unauthorized");
  EXPECT_EQ(settle(*m_store->putData(picture("a.png"), png("data"), m_meta)).state,
            UploadState::error);
  // The address is turned down while the store is being built, before a request could carry a
  // token in plain text.
  EXPECT_THROW(makeStore(QUrl("http://cloud.example.org")), std::invalid_argument);
}

TEST_F(RemoteFileStoreTest, AServerOutOfReachFailsAsAnIoError) {
  // A token while the server still answers, then the server goes.
  ASSERT_FALSE(runTask(m_auth->getIdToken()).empty());
  m_cloud->stopServer();
  // Its own code lets a caller tell a server that did not answer from an object that is not there.
  EXPECT_EQ(storeCodeOf(m_store->metadata(picture("a.png"))), "io-error");
  auto task = m_store->putData(picture("a.png"), png("data"), m_meta);
  EXPECT_EQ(settle(*task).state, UploadState::error);
}

TEST_F(RemoteFileStoreTest, PausedAndCancelledUploadsStoreNothingUntilResumed) {
  auto paused = m_store->putData(picture("p.png"), png("paused bytes"), m_meta);
  // No event loop has run since putData, so the pause comes before the upload could finish.
  ASSERT_TRUE(paused->pause());
  EXPECT_FALSE(paused->pause());
  auto cancelled = m_store->putData(picture("c.png"), png("cancelled bytes"), m_meta);
  EXPECT_TRUE(test::runTask(cancelled->cancel()));
  EXPECT_FALSE(test::runTask(cancelled->cancel()));
  // Gives an upload that was wrongly still under way the time to reach the server before the
  // lookups below.
  QTest::qWait(100);
  EXPECT_EQ(paused->current().state, UploadState::paused);
  EXPECT_EQ(cancelled->current().state, UploadState::canceled);
  EXPECT_EQ(storeCodeOf(m_store->metadata(picture("p.png"))), "object-not-found");
  EXPECT_EQ(storeCodeOf(m_store->metadata(picture("c.png"))), "object-not-found");

  // settle returns at once for any state but running, so resume must have set the state back
  // before it returns.
  ASSERT_TRUE(paused->resume());
  EXPECT_EQ(settle(*paused).state, UploadState::success);
  EXPECT_EQ(runTask(m_store->metadata(picture("p.png"))), m_meta);
  EXPECT_FALSE(paused->resume());
}

}  // namespace
}  // namespace meridale
