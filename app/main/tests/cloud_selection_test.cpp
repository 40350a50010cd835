// Which cloud start-up builds: the embedded one unless the `cloud` setting names the address
// of a meridale-cloud server, whose clients it builds then.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTcpServer>

#include "app/main/app_startup.h"
#include "app/main/startup_failure_app.h"
#include "app/main/tests/app_startup_fixture.h"
#include "packages/core/server_api_client.h"
#include "platform/auth/embedded_auth.h"
#include "platform/auth/remote_auth.h"
#include "platform/document_store/embedded_document_store.h"
#include "platform/document_store/remote_document_store.h"
#include "platform/file_store/embedded_file_store.h"
#include "platform/file_store/remote_file_store.h"
#include "platform/messaging/embedded_messaging.h"
#include "platform/messaging/remote_messaging.h"
#include "tests/support/qt_printers.h"

namespace meridale {
namespace {

TEST(CloudSetting, TakesTheArgumentThenTheEnvironmentThenTheEmbeddedCloud) {
  struct Case {
    QStringList arguments;
    QString environment;
    QString expected;
  };
  const Case cases[] = {
      {{"meridale"}, "", "embedded"},
      {{"meridale"}, "  ", "embedded"},
      {{"meridale"}, " https://cloud.example ", "https://cloud.example"},
      {{"meridale", "--cloud", "http://127.0.0.1:8787"}, "https://other", "http://127.0.0.1:8787"},
      {{"meridale", "--cloud=https://cloud.example"}, "https://other", "https://cloud.example"},
      // A flag without its value names nothing.
      {{"meridale", "--cloud"}, "https://other", "https://other"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(cloudSetting(c.arguments, c.environment), c.expected)
        << c.arguments.join(' ').toStdString();
  EXPECT_TRUE(usesEmbeddedCloud(""));
  EXPECT_TRUE(usesEmbeddedCloud("Embedded"));
  EXPECT_FALSE(usesEmbeddedCloud("https://cloud.example"));
}

class EmbeddedCloudStartupTest : public test::AppStartupTest {};

// Start-up against a server address that nobody answers on.
class RemoteCloudStartupTest : public test::AppStartupTest {
 protected:
  RemoteCloudStartupTest() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    options.cloud = QString("http://127.0.0.1:%1").arg(probe.serverPort());
    // The base fixture prepared an embedded server file that this cloud must never touch.
    QDir(options.dataFolder + "/cloud").removeRecursively();
  }
  ~RemoteCloudStartupTest() override {
    endLaunch();
    ServerApiClient::setBaseAddressOverride({});
  }

  // What only the embedded cloud would have written in the data folder.
  QStringList embeddedCloudFiles() const {
    QStringList found;
    for (const char* name : {"/cloud/documents.sqlite", "/cloud/push_bindings.sqlite",
                             "/cloud/files", "/auth_session.json"})
      if (QFile::exists(options.dataFolder + name)) found << name;
    return found;
  }
};

TEST_F(EmbeddedCloudStartupTest, TheDefaultBuildsTheEmbeddedCloud) {
  AppStartup& app = launch();
  ASSERT_FALSE(app.failure()) << app.failure()->toStdString();
  EXPECT_NE(dynamic_cast<EmbeddedAuth*>(app.auth()), nullptr);
  EXPECT_NE(app.embeddedDocumentStore(), nullptr);
  EXPECT_EQ(app.documentStore(), app.embeddedDocumentStore());
  EXPECT_NE(dynamic_cast<EmbeddedFileStore*>(app.fileStore()), nullptr);
  EXPECT_NE(dynamic_cast<EmbeddedMessaging*>(app.messaging()), nullptr);
  EXPECT_FALSE(ServerApiClient::deploymentBaseAddress().endsWith("/v1/app"));
}

TEST_F(RemoteCloudStartupTest, AServerAddressBuildsItsClientsAndNothingOfTheEmbeddedCloud) {
  AppStartup& app = launch();
  ASSERT_FALSE(app.failure()) << app.failure()->toStdString();
  EXPECT_NE(dynamic_cast<RemoteAuth*>(app.auth()), nullptr);
  EXPECT_NE(dynamic_cast<RemoteDocumentStore*>(app.documentStore()), nullptr);
  EXPECT_EQ(app.embeddedDocumentStore(), nullptr);
  EXPECT_NE(dynamic_cast<RemoteFileStore*>(app.fileStore()), nullptr);
  EXPECT_EQ(ServerApiClient::deploymentBaseAddress(), options.cloud + "/v1/app");
  EXPECT_EQ(embeddedCloudFiles(), QStringList());
  // Nobody signed in and no server to read the place-search configuration from.
  EXPECT_EQ(location(), "/internet-required");
}

TEST_F(RemoteCloudStartupTest, PushMailComesOverTheDocumentStoresSocket) {
  AppStartup& app = launch();
  ASSERT_FALSE(app.failure()) << app.failure()->toStdString();
  auto* messaging = dynamic_cast<RemoteMessaging*>(app.messaging());
  auto* documents = dynamic_cast<RemoteDocumentStore*>(app.documentStore());
  ASSERT_NE(messaging, nullptr);
  ASSERT_NE(documents, nullptr);
  // Mail the store's connection receives reaches this messaging and is confirmed by it.
  QSignalSpy handled(messaging, &RemoteMessaging::handled);
  emit documents->connection().pushArrived(7, {{"data", {{"kind", "test"}}}});
  // The app is in the background here: the handler runs on its worker thread, slowly under load.
  ASSERT_TRUE(handled.count() > 0 || handled.wait(30000));
  EXPECT_EQ(handled.at(0).at(0).toLongLong(), 7);
}

TEST_F(RemoteCloudStartupTest, AnAddressNeitherHttpsNorLoopbackShowsTheFailureScreen) {
  for (const QString cloud : {"http://cloud.example:8787", "ftp://127.0.0.1:8787", "cloud"}) {
    options.cloud = cloud;
    AppStartup& app = launch();
    ASSERT_TRUE(app.failure()) << cloud.toStdString();
    EXPECT_TRUE(app.failure()->contains("https")) << app.failure()->toStdString();
    EXPECT_NE(qobject_cast<StartupFailureApp*>(app.window().rootView()), nullptr);
    EXPECT_EQ(embeddedCloudFiles(), QStringList());
  }
}

}  // namespace
}  // namespace meridale
