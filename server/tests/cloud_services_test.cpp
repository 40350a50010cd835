/*
 * Drives a cloud server over real HTTP, TLS and device connections and checks what its file, push,
 * reminder and account endpoints accept, refuse and leave behind. Typically two users sign up, one
 * acts on her own data, the other tries the same calls, and the status codes and bodies are
 * compared. Where a reply cannot show the outcome, a separate database connection reads or
 * prepares the tables directly. Qt's network classes are asynchronous, so the helpers spin a local
 * event loop until the answer is in. Device tests first wait for "ready" or a first snapshot, then
 * trigger what the device should hear.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QSslConfiguration>
#include <QTcpSocket>
#include <QTest>
#include <QUrlQuery>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "server/pg_connection.h"
#include "server/tests/cloud_server_fixture.h"

namespace meridale {
namespace {

using nlohmann::ordered_json;

// The start of a PNG file: what the upload check looks at.
const QByteArray kPng("\x89PNG\r\n\x1a\n\0\1\2", 11);

// Adds blocking file transfers to the shared server fixture. Files travel as raw bytes with their
// details in the query and headers, so they need their own helpers beside the JSON post().
class CloudServicesTest : public CloudServerTest {
 protected:
  // Sends `bytes` as the whole request body, with the path in the query, the type in Content-Type
  // and fixed metadata in a header, then blocks until the reply finishes. An empty `token` still
  // sends a bearer header, just with nothing after "Bearer ", which is how the 401 case is made.
  HttpAnswer upload(const std::string& token, const std::string& path,
                    const QByteArray& bytes = kPng, const QByteArray& type = "image/png") {
    // The manager is the parent of the reply, so it has to outlive the reads below.
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/v1/files/upload?path=%2")
                                     .arg(port())
                                     .arg(QString::fromStdString(path))));
    request.setHeader(QNetworkRequest::ContentTypeHeader, type);
    // FilesKeepTypeAndMetadataAndOnlyTheirOwnerWrites reads this exact object back as
    // customMetadata, so the two must change together.
    request.setRawHeader("X-Meridale-Metadata", R"({"owner":"me"})");
    request.setRawHeader("Authorization", QByteArray("Bearer ") + token.c_str());
    QNetworkReply* reply = network.post(request, bytes);
    QEventLoop loop;
    // The request proceeds in the event loop, so connecting after post() does not miss the signal.
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    HttpAnswer answer;
    // Without an HTTP response the attribute is empty and becomes 0, which matches none of the
    // expected statuses.
    answer.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // With exceptions off, a body that is not JSON gives a discarded value instead of ending the
    // test with a throw; the status can still be checked.
    answer.body = ordered_json::parse(reply->readAll().toStdString(), nullptr, false);
    reply->deleteLater();
    return answer;
  }

  // Fetches `url` without an Authorization header: the token inside the address is the sole
  // credential. Returns the body and puts the HTTP status in `*status`, 0 if no response came.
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
  const QByteArray bytes = kPng;
  ASSERT_EQ(upload(aliceToken, path, bytes).status, 200);

  // Bob does not own the file but may read its metadata and ask for its address; the refusals
  // further down concern writing and deleting.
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
  // A wrong token gets 404, the same answer a deleted file's address gets in the account deletion
  // test.
  download(QStringLiteral("http://127.0.0.1:%1/v1/files/download?path=%2&token=guess")
               .arg(port())
               .arg(QString::fromStdString(path)),
           &status);
  EXPECT_EQ(status, 404);

  EXPECT_EQ(upload(bobToken, path).status, 403);
  // The path begins with Bob's own folder, so a plain prefix check would let it through, yet ".."
  // leads into Alice's. The 400 shows it is refused as a path, before ownership could give 403.
  EXPECT_EQ(upload(bobToken, "profilePictures/" + bob + "/../" + alice + "/a.png").status, 400);
  // Her uid in second place is not enough; the top folder has to be the right one too.
  EXPECT_EQ(upload(aliceToken, "elsewhere/" + alice + "/a.png").status, 403);
  EXPECT_EQ(post(port(), "/v1/files/delete", {{"path", path}}, bobToken).status, 403);
  EXPECT_EQ(upload("", path).status, 401);
  // The owner's delete comes last because the checks above need the file to exist.
  ASSERT_EQ(post(port(), "/v1/files/delete", {{"path", path}}, aliceToken).status, 200);
  EXPECT_EQ(post(port(), "/v1/files/metadata", {{"path", path}}, aliceToken).errorCode(),
            "object-not-found");
}

TEST_F(CloudServicesTest, AFolderDeleteTakesOnlyWhatIsUnderTheOwnersFolder) {
  const auto [alice, aliceToken] = signUp();
  const auto [bob, bobToken] = signUp();
  const std::string mine = "profilePictures/" + alice;
  // Three objects belong to Alice and one to Bob. "ex/a.png" is there for the "e_" case below:
  // read as a SQL LIKE pattern, "e_" would match "ex" and remove it.
  for (const std::string& path : {mine + "/user.png", mine + "/entities/e1.png", mine + "/ex/a.png",
                                  "profilePictures/" + bob + "/user.png"})
    ASSERT_EQ(upload(path.starts_with(mine) ? aliceToken : bobToken, path).status, 200);
  const auto deleteFolder = [&](const std::string& token, const std::string& folder) {
    return post(port(), "/v1/files/deleteFolder", {{"path", folder}}, token);
  };

  // The refusals run while Alice's three objects still exist, so the counts that follow (1, then
  // 2) also prove that none of these calls removed anything.
  EXPECT_EQ(deleteFolder(bobToken, mine).status, 403);
  // The parent folder holds other users' pictures as well, so owning a folder inside it gives no
  // right to delete it.
  EXPECT_EQ(deleteFolder(aliceToken, "profilePictures").status, 403);
  EXPECT_EQ(deleteFolder(aliceToken, mine + "/..").status, 400);
  EXPECT_EQ(deleteFolder("", mine).status, 401);
  // "_" is a path character, not a wildcard.
  EXPECT_EQ(deleteFolder(aliceToken, mine + "/e_").body, (ordered_json{{"removed", 0}}));
  EXPECT_EQ(deleteFolder(aliceToken, mine + "/entities").body, (ordered_json{{"removed", 1}}));
  // "entities/e1.png" is already gone, which leaves "user.png" and "ex/a.png".
  EXPECT_EQ(deleteFolder(aliceToken, mine).body, (ordered_json{{"removed", 2}}));
  // Deleting an empty folder is no error; it reports 0, so a client may repeat the call.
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
  // Of the three tokens listed, "stranger" is not registered by anyone here. Together with the
  // excluded laptop that leaves one receiver, hence the `sent` of 1 below.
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
  // The session token is Bob's own but the push token is the one Alice registered. The hello
  // itself succeeds, so "ready" comes first, and the refused mailbox follows as "error".
  thief.send({{"type", "hello"},
              {"token", bobToken},
              {"clientId", "thief"},
              {"pushToken", "desktop-token"}});
  ASSERT_TRUE(thief.next("ready"));
  EXPECT_TRUE(thief.next("error"));

  EXPECT_EQ(post(port(), "/v1/app/reminders/cancel", {{"reminderId", "r1"}}, bobToken).status, 403);
  // The laptop is the device that cancels, so it names itself in excludeToken and gets no push
  // about its own action.
  const auto cancelled = post(port(), "/v1/app/reminders/cancel",
                              {{"reminderId", "r1"}, {"excludeToken", "laptop-token"}}, aliceToken);
  ASSERT_EQ(cancelled.status, 200) << cancelled.body.dump();
  EXPECT_EQ(cancelled.body["sent"], 1);
  const auto push = desktop.next("push");
  ASSERT_TRUE(push);
  // The message carries its data as a JSON string inside the JSON frame, so it has to be parsed a
  // second time.
  EXPECT_EQ(ordered_json::parse((*push)["message"]["data"].get<std::string>())["reminderId"], "r1");
  // Absence can only be shown by waiting, so this uses a short 300 ms limit; the push has already
  // reached the desktop by now.
  EXPECT_FALSE(thief.next("push", 300));

  // Confirmed mail is gone; unconfirmed mail waits for the next connection.
  desktop.send({{"type", "pushReceived"}, {"id", (*push)["id"]}});
  EXPECT_EQ(
      post(port(), "/v1/app/notifications/unregister", {{"tokens", {"laptop-token"}}}, aliceToken)
          .body["removed"],
      1);
  // Three refusals that differ by cause: 404 for an unknown reminder, 400 for an id that is not a
  // string, 401 for a call without a token.
  EXPECT_EQ(
      post(port(), "/v1/app/reminders/cancel", {{"reminderId", "missing"}}, aliceToken).status,
      404);
  EXPECT_EQ(post(port(), "/v1/app/reminders/cancel", {{"reminderId", 5}}, aliceToken).status, 400);
  EXPECT_EQ(post(port(), "/v1/app/reminders/cancel", {{"reminderId", "r1"}}).status, 401);
}

TEST_F(CloudServicesTest, AMailboxOpensOnceItsTokenIsRegisteredAndNotToTheTokensNextUser) {
  const auto account = signUp();
  // The lambdas below capture these two, which not every compiler allows for structured bindings.
  const std::string &alice = account.first, &aliceToken = account.second;
  const auto [bob, bobToken] = signUp();
  // Shared by the mailFor() calls: it numbers Alice's writes and names the reminders, so the first
  // call makes "r1" with write 1 and the second "r2" with write 2.
  long long sequence = 0;
  // Alice's reminder on `token`'s device, cancelled: one mail for it.
  const auto mailFor = [&](const std::string& token) {
    // ASSERT_* needs a function that returns void, so this lambda gives no result, and a failed
    // assertion leaves the lambda rather than the test.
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
  // Returns the reply body, whose `reassigned` tells whether the token was taken from another user
  // who still held it.
  const auto registerToken = [&](const std::string& token, const std::string& as) {
    return post(port(), "/v1/app/notifications/register", {{"token", token}}, as).body;
  };
  // Introduces `device` with the session of `as` and the mailbox of `token`. True means the
  // session was accepted; it says nothing about whether the mailbox is open yet.
  const auto hello = [&](TestDevice& device, const std::string& as, const std::string& token) {
    device.send({{"type", "hello"}, {"token", as}, {"clientId", token}, {"pushToken", token}});
    return device.next("ready").has_value();
  };

  // A new device says hello before its registration reaches the server.
  TestDevice phone(port());
  ASSERT_TRUE(hello(phone, aliceToken, "fresh"));
  registerToken("fresh", aliceToken);
  mailFor("fresh");
  // The push is deliberately left unconfirmed. A confirmed one would be gone anyway, and the check
  // on `taken` would prove nothing.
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
  // Alice gave the token up first, so this is a plain registration and `reassigned` is false,
  // unlike the takeover of "fresh". Her mail must be withheld in both cases.
  EXPECT_EQ(registerToken("released", bobToken), (ordered_json{{"reassigned", false}}));
  TestDevice reused(port());
  ASSERT_TRUE(hello(reused, bobToken, "released"));
  EXPECT_FALSE(reused.next("push", 300));
}

// Builds its own servers instead of using the fixture, since the listening address and certificate
// are what is being checked.
TEST(CloudServerListenTest, PlainTcpOnlyOnLoopbackAndTlsWithACertificate) {
  QTemporaryDir mail;
  const std::string url = PostgresFixture::instance().createDatabase();
  // Listens beyond loopback but has no certificate, the combination the constructor must refuse.
  CloudServer::Options options{.databaseUrl = url,
                               .address = QHostAddress::AnyIPv4,
                               .signingKey = kTestSigningKey,
                               .mailFolder = mail.path(),
                               .passwordIterations = 1000};
  // The braces matter: `CloudServer(options);` would be parsed as the declaration of a new
  // variable named options, and no server would be built from these settings.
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
  // Replaces the system's authorities with this one certificate, so the handshake succeeds only if
  // the server presents a chain that leads to it. The host check applies too, so the certificate
  // has to cover 127.0.0.1.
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

TEST_F(CloudServicesTest, TakesOnlyPicturesAndServesNothingAsAPage) {
  const auto [alice, aliceToken] = signUp();
  const std::string folder = "profilePictures/" + alice + "/";
  const QByteArray page = "<html><script>steal()</script></html>";
  // A bitmap as the picture pipeline keeps a small .bmp it needs not shrink.
  QFile bitmapFile(QStringLiteral(MERIDALE_CLOUD_TEST_DATA "/two_by_two.bmp"));
  ASSERT_TRUE(bitmapFile.open(QIODevice::ReadOnly));
  const QByteArray bitmap = bitmapFile.readAll();
  struct Case {
    const char* type;
    QByteArray bytes;
    int status;
  };
  // An upload passes when its declared type is an accepted picture type and the bytes agree with
  // it. Parameters after the type are ignored, as "image/png; charset=x" shows. A bitmap needs
  // more than its first two letters: "BM" followed by a page is refused, and so are the first 20
  // bytes of a real one.
  const Case cases[] = {{"text/html", page, 400},
                        {"image/png", page, 400},
                        {"image/svg+xml", "<svg onload='steal()'/>", 400},
                        {"image/gif", kPng, 400},
                        {"image/png; charset=x", kPng, 200},
                        {"image/jpeg", QByteArray("\xff\xd8\xff\xe0", 4), 200},
                        {"image/gif", "GIF89a...", 200},
                        {"image/bmp", bitmap, 200},
                        {"image/png", bitmap, 400},
                        {"image/bmp", "BM" + page, 400},
                        {"image/bmp", bitmap.left(20), 400}};
  for (const Case& c : cases)
    EXPECT_EQ(upload(aliceToken, folder + "p.png", c.bytes, c.type).status, c.status)
        << c.type << " " << c.bytes.left(12).toHex().toStdString();

  // Fetches a file over a bare socket and returns the response head as sent, without the body. It
  // is lowercased because header names ignore case, so the strings compared against it must be
  // lowercase too.
  const auto downloadHead = [&](const std::string& path, const std::string& token) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port());
    EXPECT_TRUE(socket.waitForConnected(5000));
    socket.write(QByteArray::fromStdString("GET /v1/files/download?path=" + path +
                                           "&token=" + token + " HTTP/1.1\r\nHost: x\r\n\r\n"));
    const QByteArray answer = readAnswer(socket, 10'000);
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.toStdString();
    return answer.left(answer.indexOf("\r\n\r\n")).toLower();
  };
  // An object stored before uploads were checked keeps its type in the table, not on the wire;
  // a bitmap goes out as one, never sniffed, never run as a page.
  PgConnection db(m_databaseUrl);
  // Inserted directly because the upload check would refuse text/html, as the first case above
  // shows. The data goes in as PostgreSQL's hex form of bytea: "\x" followed by the digits.
  db.exec(
      "INSERT INTO files (path, owner, content_type, custom_metadata, data, download_token)"
      " VALUES ($1, $2, 'text/html', '{}', $3::bytea, 'old-token')",
      {folder + "old.png", alice, "\\x" + page.toHex().toStdString()});
  ASSERT_EQ(upload(aliceToken, folder + "avatar.bmp", bitmap, "image/bmp").status, 200);
  const auto bitmapAddress =
      post(port(), "/v1/files/downloadUrl", {{"path", folder + "avatar.bmp"}}, aliceToken);
  // downloadHead() needs the bare token, so it is taken out of the address the server gave.
  const std::string bitmapToken =
      QUrlQuery(QUrl(QString::fromStdString(bitmapAddress.body.value("url", ""))))
          .queryItemValue("token", QUrl::FullyDecoded)
          .toStdString();
  // The stored text/html must go out as application/octet-stream, while an accepted picture type
  // is sent unchanged.
  const struct {
    std::string name, token, type;
  } served[] = {{"old.png", "old-token", "application/octet-stream"},
                {"avatar.bmp", bitmapToken, "image/bmp"}};
  for (const auto& object : served) {
    const QByteArray head = downloadHead(folder + object.name, object.token);
    EXPECT_TRUE(head.contains(QByteArray::fromStdString("content-type: " + object.type)))
        << head.toStdString();
    EXPECT_TRUE(head.contains("x-content-type-options: nosniff"));
    EXPECT_TRUE(head.contains("content-security-policy: sandbox"));
  }
}

TEST_F(CloudServicesTest, BuildsDownloadAddressesFromItsOwnOriginNotTheHostHeader) {
  const auto account = signUp();
  const std::string &alice = account.first, &aliceToken = account.second;
  const std::string path = "profilePictures/" + alice + "/user.png";
  ASSERT_EQ(upload(aliceToken, path).status, 200);
  // Asks the server on `serverPort` for the file's address with a request written by hand, so that
  // Host can name a machine that is not the server. Returns the `url` from the reply.
  const auto addressWithHost = [&](quint16 serverPort) {
    const QByteArray body = QByteArray::fromStdString(ordered_json{{"path", path}}.dump());
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, serverPort);
    // EXPECT rather than ASSERT: the lambda returns a value, and ASSERT_* would return without
    // one.
    EXPECT_TRUE(socket.waitForConnected(5000));
    socket.write(
        "POST /v1/files/downloadUrl HTTP/1.1\r\nHost: evil.example\r\n"
        "Authorization: Bearer " +
        QByteArray::fromStdString(aliceToken) +
        "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
        "\r\n\r\n" + body);
    const QByteArray answer = readAnswer(socket, 10'000);
    return ordered_json::parse(answer.mid(answer.indexOf("\r\n\r\n") + 4).toStdString(), nullptr,
                               false)
        .value("url", "");
  };
  EXPECT_TRUE(addressWithHost(port()).starts_with("http://127.0.0.1:" + std::to_string(port()) +
                                                  "/v1/files/download?"));

  // Shares the database, signing key and clock with the fixture's server, so Alice's token and
  // upload are valid here as well. Only the configured origin should change the address, not the
  // port it listens on.
  CloudServer behindProxy(CloudServer::Options{.databaseUrl = m_databaseUrl,
                                               .signingKey = kTestSigningKey,
                                               .mailFolder = m_mail.path(),
                                               .publicOrigin = "https://cloud.example.com",
                                               .nowMs = [this] { return m_now; }});
  EXPECT_TRUE(addressWithHost(behindProxy.port())
                  .starts_with("https://cloud.example.com/v1/files/download?path="));
}

TEST_F(CloudServicesTest, DeletingAnAccountRemovesWhatItLeftAndNothingOfOthers) {
  // Created through the endpoint instead of signUp(), because the deletion below needs the session
  // token and signUp() hands back just an id and an access token.
  const auto guest = post(port(), "/v1/auth/anonymous", ordered_json::object());
  const std::string alice = guest.body["user"]["uid"].get<std::string>();
  const std::string aliceToken = guest.body["idToken"].get<std::string>();
  const auto [bob, bobToken] = signUp();
  // "trip" belongs to Alice and must disappear although Bob is a member. "bobs", written next by
  // Bob, must survive and merely lose her from `users`.
  const ordered_json aliceWrites[] = {
      setOf("accounts", alice, {{"name", "A"}}), setOf("entities", alice, {{"name", "A"}}),
      setOf("entities", "trip", {{"owner", alice}, {"users", {alice, bob}}}),
      setOf("reminders", "r1", {{"userId", alice}})};
  long long sequence = 0;
  for (const auto& w : aliceWrites) ASSERT_EQ(write(aliceToken, ++sequence, w).status, 200);
  ASSERT_EQ(write(bobToken, 1, setOf("entities", "bobs", {{"owner", bob}, {"users", {bob, alice}}}),
                  "bob-client")
                .status,
            200);
  ASSERT_EQ(upload(aliceToken, "profilePictures/" + alice + "/user.png").status, 200);
  ASSERT_EQ(upload(bobToken, "profilePictures/" + bob + "/user.png").status, 200);
  // Bob gets the address before the deletion, so the check at the end shows that an address
  // already handed out stops working.
  const auto aliceAddress = post(port(), "/v1/files/downloadUrl",
                                 {{"path", "profilePictures/" + alice + "/user.png"}}, bobToken);
  ASSERT_EQ(post(port(), "/v1/app/notifications/register", {{"token", "alice-laptop"}}, aliceToken)
                .status,
            200);
  TestDevice bobDevice(port());
  ASSERT_TRUE(bobDevice.hello(bobToken, "bob-device"));
  // Target 1 is "trip" and target 2 is "bobs". Their first snapshots give the present state and
  // are consumed here, so the ones read after the deletion are the changes.
  bobDevice.send({{"type", "listen"}, {"target", 1}, {"collection", "entities"}, {"id", "trip"}});
  ASSERT_TRUE(bobDevice.next("snapshot"));
  bobDevice.send({{"type", "listen"}, {"target", 2}, {"collection", "entities"}, {"id", "bobs"}});
  ASSERT_TRUE(bobDevice.next("snapshot"));

  // The client removed nothing first: the server does it all, and Bob's devices hear of it.
  ASSERT_EQ(post(port(), "/v1/auth/delete", {{"sessionToken", guest.body["sessionToken"]}}).status,
            200);
  // The two changes may arrive in either order, so they are filed by target until both are in. A
  // later snapshot for a target replaces the earlier one.
  std::map<long long, ordered_json> heard;
  while (heard.size() < 2) {
    const auto snapshot = bobDevice.next("snapshot");
    ASSERT_TRUE(snapshot);
    heard[(*snapshot)["target"].get<long long>()] = *snapshot;
  }
  EXPECT_FALSE(heard[1]["exists"].get<bool>());
  EXPECT_EQ(heard[2]["data"].dump(),
            ordered_json({{"owner", bob}, {"users", ordered_json::array({bob})}}).dump());
  PgConnection db(m_databaseUrl);
  // Searches the body text as well as the id, so a leftover mention of Alice in someone else's
  // document would be found too.
  EXPECT_EQ(db.exec("SELECT collection, id FROM documents WHERE body LIKE '%' || $1 || '%'"
                    " OR id = $1 ORDER BY id",
                    {alice})
                .rows(),
            0);
  EXPECT_EQ(db.exec("SELECT 1 FROM applied_writes WHERE client_key LIKE '%' || $1", {alice}).rows(),
            0);
  EXPECT_EQ(db.exec("SELECT 1 FROM push_bindings WHERE uid = $1", {alice}).rows(), 0);
  int status = 0;
  download(QString::fromStdString(aliceAddress.body["url"].get<std::string>()), &status);
  EXPECT_EQ(status, 404);

  EXPECT_TRUE(get(bobToken, "entities", "bobs").body["exists"].get<bool>());
  EXPECT_EQ(post(port(), "/v1/files/metadata", {{"path", "profilePictures/" + bob + "/user.png"}},
                 bobToken)
                .status,
            200);
}

// A client that gave up on a slow anonymous sign-up never hears of its account: once that is
// old and no device came back to it, it goes; every other account stays.
TEST_F(CloudServicesTest, AnAnonymousAccountNoDeviceCameBackToGoesAfterADay) {
  // One way a device can show it came back: `use` acts on a fresh session, and `name` tells which
  // case failed.
  struct Case {
    const char* name;
    std::function<void(const ordered_json& session)> use;
  };
  const auto idToken = [](const ordered_json& session) {
    return session["idToken"].get<std::string>();
  };
  const auto uidOf = [](const ordered_json& session) {
    return session["user"]["uid"].get<std::string>();
  };
  const std::vector<Case> kept = {
      {"renewed",
       [&](const ordered_json& session) {
         ASSERT_EQ(
             post(port(), "/v1/auth/token", {{"sessionToken", session["sessionToken"]}}).status,
             200);
       }},
      {"wrote its account",
       [&](const ordered_json& session) {
         ASSERT_EQ(write(idToken(session), 1, setOf("accounts", uidOf(session), {{"name", "A"}}),
                         uidOf(session))
                       .status,
                   200);
       }},
      {"uploaded a picture",
       [&](const ordered_json& session) {
         ASSERT_EQ(
             upload(idToken(session), "profilePictures/" + uidOf(session) + "/user.png").status,
             200);
       }},
      {"registered for push",
       [&](const ordered_json& session) {
         ASSERT_EQ(post(port(), "/v1/app/notifications/register", {{"token", uidOf(session)}},
                        idToken(session))
                       .status,
                   200);
       }},
  };
  std::map<std::string, std::string> keptUids;
  for (const auto& c : kept) {
    const auto session = post(port(), "/v1/auth/anonymous", ordered_json::object()).body;
    c.use(session);
    keptUids[uidOf(session)] = c.name;
  }
  // Made at the same clock time as the accounts above and then left alone, so it differs from them
  // only in not being used.
  const auto gaveUp = post(port(), "/v1/auth/anonymous", ordered_json::object()).body;
  // Also left unused after sign-up, but it has an address and is not anonymous, so age must not
  // remove it.
  const auto email =
      post(port(), "/v1/auth/signUp", {{"email", "ada@example.com"}, {"password", "secret-42"}});
  ASSERT_EQ(email.status, 200);
  keptUids[uidOf(email.body)] = "signed up with an address";

  // The server reports its count through a callback, so this runs the event loop until it comes,
  // for 10 seconds at most. A missing answer gives -1, which cannot pass for "nothing removed".
  const auto removeUnused = [this] {
    std::optional<int> removed;
    m_server->removeUnusedAccounts([&](int count) { removed = count; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return removed.has_value(); }, 10'000));
    return removed.value_or(-1);
  };
  // At 23 hours no account is old enough, so the first sweep removes nothing. Two more hours make
  // the first accounts 25 hours old and `young` 2, and only `gaveUp` is both past a day and
  // unused.
  m_now += 23LL * 3600 * 1000;
  const auto young = post(port(), "/v1/auth/anonymous", ordered_json::object()).body;
  keptUids[uidOf(young)] = "made an hour ago";
  EXPECT_EQ(removeUnused(), 0);
  m_now += 2LL * 3600 * 1000;
  EXPECT_EQ(removeUnused(), 1);

  PgConnection db(m_databaseUrl);
  const auto rows = db.exec("SELECT uid FROM users");
  std::set<std::string> left;
  for (int i = 0; i < rows.rows(); ++i) left.insert(rows.text(i, 0));
  for (const auto& [uid, name] : keptUids) EXPECT_TRUE(left.count(uid)) << name;
  EXPECT_FALSE(left.count(uidOf(gaveUp)));
  EXPECT_EQ(db.exec("SELECT 1 FROM sessions WHERE uid = $1", {uidOf(gaveUp)}).rows(), 0);
  EXPECT_EQ(post(port(), "/v1/auth/token", {{"sessionToken", gaveUp["sessionToken"]}}).errorCode(),
            "user-not-found");
}

TEST_F(CloudServicesTest, PushBindingsKeepToTheirQuota) {
  const auto [alice, aliceToken] = signUp();
  const auto [bob, bobToken] = signUp();
  // Registers `device` for the owner of `token` and returns the HTTP status alone.
  const auto registerAs = [&](const std::string& token, const std::string& device,
                              const ordered_json& info = {{"name", "laptop"}}) {
    return post(port(), "/v1/app/notifications/register", {{"token", device}, {"deviceInfo", info}},
                token)
        .status;
  };
  // Refused for its size, and it must not take up a place: the 100 registrations that follow still
  // fit.
  EXPECT_EQ(registerAs(aliceToken, "huge", {{"name", std::string(1024 * 1024, 'x')}}), 400);
  for (int i = 0; i < 100; ++i) ASSERT_EQ(registerAs(aliceToken, "d" + std::to_string(i)), 200);
  // "d0" to "d99" fill Alice's quota of 100, so the next new device gets 429. Bob's registration
  // below passes because the quota is counted per user.
  EXPECT_EQ(registerAs(aliceToken, "one-more"), 429);
  EXPECT_EQ(registerAs(aliceToken, "d7"), 200) << "registering a bound device again is no new one";
  EXPECT_EQ(registerAs(bobToken, "bobs-laptop"), 200);
}

// Two registrations at once, each finding room for one more device, must not both take it.
// A trigger holds each binding's insert until the test lets go, once both requests wait in
// the database: counted apart, both would be in by then.
TEST_F(CloudServicesTest, RegistrationsAtOnceCannotBothTakeTheLastBinding) {
  const auto [alice, aliceToken] = signUp();
  const auto [bob, bobToken] = signUp();
  // Leaves room for exactly one more binding under the quota of 100.
  for (int i = 0; i < 99; ++i)
    ASSERT_EQ(post(port(), "/v1/app/notifications/register", {{"token", "d" + std::to_string(i)}},
                   aliceToken)
                  .status,
              200);
  PgConnection db(m_databaseUrl);
  // The trigger asks for the lock in shared mode, so inserts wait for the test's exclusive lock
  // but not for one another. The lock ends with the inserting transaction.
  db.exec(
      "CREATE FUNCTION hold_binding() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
      " PERFORM pg_advisory_xact_lock_shared(7305816099); RETURN NEW; END $$");
  db.exec(
      "CREATE TRIGGER hold BEFORE INSERT ON push_bindings FOR EACH ROW"
      " EXECUTE FUNCTION hold_binding()");
  // Taken after the 99 setup inserts, which it would otherwise block. It belongs to this
  // connection's session, so the same connection has to release it.
  db.exec("SELECT pg_advisory_lock(7305816099)");
  QNetworkAccessManager network;
  std::vector<QNetworkReply*> replies;
  for (const char* device : {"last-a", "last-b"}) {
    QNetworkRequest request(
        QUrl(QStringLiteral("http://127.0.0.1:%1/v1/app/notifications/register").arg(port())));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    request.setRawHeader("Authorization", QByteArray("Bearer ") + aliceToken.c_str());
    replies.push_back(
        network.post(request, QByteArray::fromStdString(ordered_json{{"token", device}}.dump())));
  }
  // Well within the sessions' lock timeout.
  const bool bothWaiting = QTest::qWaitFor(
      [&] {
        // Counts sessions of this database that wait for a lock. Two means both requests have got
        // that far, whether they wait in the trigger or for a lock taken earlier.
        return db.exec(
                     "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database()"
                     " AND wait_event_type = 'Lock'")
                   .integer(0, 0) == 2;
      },
      2000);
  // Released before the assertion, so a failed wait does not leave the two requests blocked while
  // the test ends.
  db.exec("SELECT pg_advisory_unlock(7305816099)");
  ASSERT_TRUE(bothWaiting);
  std::multiset<int> statuses;
  for (QNetworkReply* reply : replies) {
    // A finished reply does not emit its signal again, so waiting for it would just run into the
    // 10 second timer.
    if (!reply->isFinished()) {
      QEventLoop loop;
      QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
      QTimer::singleShot(10'000, &loop, &QEventLoop::quit);
      loop.exec();
    }
    statuses.insert(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt());
    reply->deleteLater();
  }
  // Either request may win, so the statuses are compared without order. Two times 200 would mean
  // both had counted 99 bindings before either was stored.
  EXPECT_EQ(statuses, (std::multiset<int>{200, 429}));
  EXPECT_EQ(db.exec("SELECT count(*) FROM push_bindings WHERE uid = $1", {alice}).integer(0, 0),
            100);
  EXPECT_EQ(post(port(), "/v1/app/notifications/register", {{"token", "bobs"}}, bobToken).status,
            200);
}

}  // namespace
}  // namespace meridale
