#include <gtest/gtest.h>

#include <QFile>
#include <QSslConfiguration>

#include "server/tests/cloud_server_fixture.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

class CloudServicesTest : public CloudServerTest {
 protected:
  HttpAnswer upload(const std::string& token, const std::string& path, const QByteArray& bytes) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/files/upload?path=%2")
                                     .arg(port())
                                     .arg(QString::fromStdString(path))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "image/png");
    request.setRawHeader("X-Meridale-Metadata", R"({"owner":"me"})");
    request.setRawHeader("Authorization", QByteArray("Bearer ") + token.c_str());
    QNetworkReply* reply = network.post(request, bytes);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    answer.body = ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    return answer;
  }

  QByteArray download(const QString& url, int* status) {
    QNetworkAccessManager network;
    QNetworkReply* reply = network.get(QNetworkRequest(QUrl(url)));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    *status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray bytes = reply->readAll();
    reply->deleteLater();
    return bytes;
  }
};

TEST_F(CloudServicesTest, FilesKeepTypeAndMetadataAndOnlyTheirOwnerWrites) {
  const auto [alice, aliceToken] = signUp();
  const auto [bob, bobToken] = signUp();
  const std::string path = "profilePictures/" + alice + "/avatar.png";
  const QByteArray bytes("\x89PNG\r\n\x1a\n\0\1\2", 11);
  ASSERT_EQ(upload(aliceToken, path, bytes).status, 200);

  const auto metadata = post(port(), "/v1/files/metadata", {{"path", path}}, bobToken);
  ASSERT_EQ(metadata.status, 200);
  EXPECT_EQ(metadata.body["contentType"], "image/png");
  EXPECT_EQ(metadata.body["customMetadata"], (ordered_json{{"owner", "me"}}));
  const auto address = post(port(), "/v1/files/downloadUrl", {{"path", path}}, bobToken);
  ASSERT_EQ(address.status, 200);
  int status = 0;
  EXPECT_EQ(download(QString::fromStdString(address.body["url"].get<std::string>()), &status),
            bytes);
  EXPECT_EQ(status, 200);
  download(QStringLiteral("http://127.0.0.1:%1/v1/files/download?path=%2&token=guess")
               .arg(port())
               .arg(QString::fromStdString(path)),
           &status);
  EXPECT_EQ(status, 404);

  EXPECT_EQ(upload(bobToken, path, "x").status, 403);
  EXPECT_EQ(upload(bobToken, "profilePictures/" + bob + "/../" + alice + "/a.png", "x").status,
            400);
  EXPECT_EQ(upload(aliceToken, "elsewhere/" + alice + "/a.png", "x").status, 403);
  EXPECT_EQ(post(port(), "/v1/files/delete", {{"path", path}}, bobToken).status, 403);
  EXPECT_EQ(upload("", path, "x").status, 401);
  ASSERT_EQ(post(port(), "/v1/files/delete", {{"path", path}}, aliceToken).status, 200);
  EXPECT_EQ(post(port(), "/v1/files/metadata", {{"path", path}}, aliceToken).errorCode(),
            "object-not-found");
}

TEST_F(CloudServicesTest, AFolderDeleteTakesOnlyWhatIsUnderTheOwnersFolder) {
  const auto [alice, aliceToken] = signUp();
  const auto [bob, bobToken] = signUp();
  const std::string mine = "profilePictures/" + alice;
  for (const std::string path : {mine + "/user.png", mine + "/entities/e1.png", mine + "/ex/a.png",
                                 "profilePictures/" + bob + "/user.png"})
    ASSERT_EQ(upload(path.starts_with(mine) ? aliceToken : bobToken, path, "x").status, 200);
  const auto deleteFolder = [&](const std::string& token, const std::string& folder) {
    return post(port(), "/v1/files/deleteFolder", {{"path", folder}}, token);
  };

  EXPECT_EQ(deleteFolder(bobToken, mine).status, 403);
  EXPECT_EQ(deleteFolder(aliceToken, "profilePictures").status, 403);
  EXPECT_EQ(deleteFolder(aliceToken, mine + "/..").status, 400);
  EXPECT_EQ(deleteFolder("", mine).status, 401);
  // "_" is a path character, not a wildcard.
  EXPECT_EQ(deleteFolder(aliceToken, mine + "/e_").body, (ordered_json{{"removed", 0}}));
  EXPECT_EQ(deleteFolder(aliceToken, mine + "/entities").body, (ordered_json{{"removed", 1}}));
  EXPECT_EQ(deleteFolder(aliceToken, mine).body, (ordered_json{{"removed", 2}}));
  EXPECT_EQ(deleteFolder(aliceToken, mine).body, (ordered_json{{"removed", 0}}));
  EXPECT_EQ(post(port(), "/v1/files/metadata", {{"path", "profilePictures/" + bob + "/user.png"}},
                 bobToken)
                .status,
            200);
}

TEST_F(CloudServicesTest, CancellingAReminderReachesTheUsersOtherDevicesOverTheirSockets) {
  const auto [alice, aliceToken] = signUp();
  const auto [bob, bobToken] = signUp();
  for (const char* token : {"laptop-token", "desktop-token"})
    ASSERT_EQ(post(port(), "/v1/app/notifications/register", {{"token", token}}, aliceToken).status,
              200);
  ASSERT_EQ(write(aliceToken, 1,
                  setOf("reminders", "r1",
                        {{"userId", alice},
                         {"scheduledLocallyBy", {"laptop-token", "desktop-token", "stranger"}}}))
                .status,
            200);

  TestDevice desktop(port());
  desktop.send({{"type", "hello"},
                {"token", aliceToken},
                {"clientId", "desktop"},
                {"pushToken", "desktop-token"}});
  ASSERT_TRUE(desktop.next("ready"));
  // Another user cannot open Alice's mailbox.
  TestDevice thief(port());
  thief.send({{"type", "hello"},
              {"token", bobToken},
              {"clientId", "thief"},
              {"pushToken", "desktop-token"}});
  ASSERT_TRUE(thief.next("ready"));
  EXPECT_TRUE(thief.next("error"));

  EXPECT_EQ(post(port(), "/v1/app/reminders/cancel", {{"reminderId", "r1"}}, bobToken).status, 403);
  const auto cancelled = post(port(), "/v1/app/reminders/cancel",
                              {{"reminderId", "r1"}, {"excludeToken", "laptop-token"}}, aliceToken);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body.dump();
  EXPECT_EQ(cancelled.body["sent"], 1);
  const auto push = desktop.next("push");
  ASSERT_TRUE(push);
  EXPECT_EQ(ordered_json::parse((*push)["message"]["data"].get<std::string>())["reminderId"], "r1");
  EXPECT_FALSE(thief.next("push", 300));

  // Confirmed mail is gone; unconfirmed mail waits for the next connection.
  desktop.send({{"type", "pushReceived"}, {"id", (*push)["id"]}});
  EXPECT_EQ(
      post(port(), "/v1/app/notifications/unregister", {{"tokens", {"laptop-token"}}}, aliceToken)
          .body["removed"],
      1);
  EXPECT_EQ(
      post(port(), "/v1/app/reminders/cancel", {{"reminderId", "missing"}}, aliceToken).status,
      404);
  EXPECT_EQ(post(port(), "/v1/app/reminders/cancel", {{"reminderId", 5}}, aliceToken).status, 400);
  EXPECT_EQ(post(port(), "/v1/app/reminders/cancel", {{"reminderId", "r1"}}).status, 401);
}

TEST_F(CloudServicesTest, AMailboxOpensOnceItsTokenIsRegisteredAndNotToTheTokensNextUser) {
  const auto [alice, aliceToken] = signUp();
  const auto [bob, bobToken] = signUp();
  long long sequence = 0;
  // Alice's reminder on `token`'s device, cancelled: one mail for it.
  const auto mailFor = [&](const std::string& token) {
    const std::string reminder = "r" + std::to_string(++sequence);
    ASSERT_EQ(
        write(aliceToken, sequence,
              setOf("reminders", reminder, {{"userId", alice}, {"scheduledLocallyBy", {token}}}))
            .status,
        200);
    ASSERT_EQ(post(port(), "/v1/app/reminders/cancel", {{"reminderId", reminder}}, aliceToken)
                  .body["sent"],
              1);
  };
  const auto registerToken = [&](const std::string& token, const std::string& as) {
    return post(port(), "/v1/app/notifications/register", {{"token", token}}, as).body;
  };
  const auto hello = [&](TestDevice& device, const std::string& as, const std::string& token) {
    device.send({{"type", "hello"}, {"token", as}, {"clientId", token}, {"pushToken", token}});
    return device.next("ready").has_value();
  };

  // A new device says hello before its registration reaches the server.
  TestDevice phone(port());
  ASSERT_TRUE(hello(phone, aliceToken, "fresh"));
  registerToken("fresh", aliceToken);
  mailFor("fresh");
  ASSERT_TRUE(phone.next("push")) << "the mailbox opened once the token was registered";

  // Alice's unconfirmed mail is not for whoever registers her token next: taken over at once,
  // or after she released it.
  EXPECT_EQ(registerToken("fresh", bobToken), (ordered_json{{"reassigned", true}}));
  TestDevice taken(port());
  ASSERT_TRUE(hello(taken, bobToken, "fresh"));
  EXPECT_FALSE(taken.next("push", 300));

  registerToken("released", aliceToken);
  mailFor("released");
  ASSERT_EQ(post(port(), "/v1/app/notifications/unregister", {{"tokens", {"released"}}}, aliceToken)
                .status,
            200);
  EXPECT_EQ(registerToken("released", bobToken), (ordered_json{{"reassigned", false}}));
  TestDevice reused(port());
  ASSERT_TRUE(hello(reused, bobToken, "released"));
  EXPECT_FALSE(reused.next("push", 300));
}

TEST(CloudServerListenTest, PlainTcpOnlyOnLoopbackAndTlsWithACertificate) {
  QTemporaryDir mail;
  const std::string url = PostgresFixture::instance().createDatabase();
  CloudServer::Options options{.databaseUrl = url,
                               .address = QHostAddress::AnyIPv4,
                               .signingKey = kTestSigningKey,
                               .mailFolder = mail.path(),
                               .passwordIterations = 1000};
  EXPECT_THROW(CloudServer{options}, std::runtime_error);

  options.address = QHostAddress::LocalHost;
  options.certificatePath = QStringLiteral(MERIDALE_CLOUD_TEST_DATA "/loopback.crt");
  options.keyPath = QStringLiteral(MERIDALE_CLOUD_TEST_DATA "/loopback.key");
  CloudServer server(options);
  QNetworkAccessManager network;
  QNetworkRequest request(
      QUrl(QStringLiteral("https://127.0.0.1:%1/v1/auth/anonymous").arg(server.port())));
  QSslConfiguration tls = request.sslConfiguration();
  QFile certificate(options.certificatePath);
  ASSERT_TRUE(certificate.open(QIODevice::ReadOnly));
  tls.setCaCertificates({QSslCertificate(&certificate, QSsl::Pem)});
  request.setSslConfiguration(tls);
  QNetworkReply* reply = network.post(request, QByteArray("{}"));
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  EXPECT_EQ(reply->error(), QNetworkReply::NoError) << reply->errorString().toStdString();
  EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
  reply->deleteLater();
}

}  // namespace
}  // namespace meridale
