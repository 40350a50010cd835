#include <gtest/gtest.h>

#include <QEventLoop>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <string>

#include "server/tests/cloud_server_fixture.h"

namespace meridale {
namespace {

// Sends `bytes` on a fresh connection and reads the answer.
std::string exchangeRaw(quint16 port, const QByteArray& bytes, int ms = 5000) {
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port);
  if (!socket.waitForConnected(ms)) return {};
  socket.write(bytes);
  return readAnswer(socket, ms).toStdString();
}

QByteArray requestHead(const char* path, const QByteArray& headers) {
  return QByteArray("POST ") + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + headers + "\r\n";
}

struct OversizeCase {
  const char* name;
  QByteArray request;
  const char* status;
};

class RequestSizeTest : public CloudServerTest, public testing::WithParamInterface<OversizeCase> {};

// Only the head, or the first chunk lines, are sent: an answer at all shows the refusal came
// before the body was waited for.
TEST_P(RequestSizeTest, RefusesBeforeTheBodyArrives) {
  const std::string answer = exchangeRaw(port(), GetParam().request);
  ASSERT_EQ(answer.rfind(std::string("HTTP/1.1 ") + GetParam().status, 0), 0u) << answer;
  const auto body =
      nlohmann::ordered_json::parse(answer.substr(answer.find("\r\n\r\n") + 4), nullptr, false);
  EXPECT_EQ(body["error"]["code"], "invalid-argument") << answer;
}

QByteArray manySmallChunks() {
  QByteArray request = requestHead("/v1/documents/write", "Transfer-Encoding: chunked\r\n");
  const QByteArray chunk(64 * 1024, 'x');
  for (int i = 0; i < 20; ++i) request += "10000\r\n" + chunk + "\r\n";
  return request;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RequestSizeTest,
    testing::Values(
        OversizeCase{"DeclaredLength",
                     requestHead("/v1/documents/write", "Content-Length: 100000000\r\n"), "413"},
        OversizeCase{"UploadPastTheFileLimit",
                     requestHead("/v1/files/upload?path=a", "Content-Length: 20000000\r\n"), "413"},
        OversizeCase{
            "OneLargeChunk",
            requestHead("/v1/documents/write", "Transfer-Encoding: chunked\r\n") + "200000\r\nxx",
            "413"},
        OversizeCase{"ManySmallChunks", manySmallChunks(), "413"},
        OversizeCase{"UnreadableLength",
                     requestHead("/v1/documents/write", "Content-Length: 12, 13\r\n"), "400"},
        OversizeCase{
            "TransferEncodingWithLength",
            requestHead("/v1/documents/write", "Transfer-Encoding: gzip\r\nContent-Length: 0\r\n"),
            "400"},
        OversizeCase{
            "HugeHeaders",
            requestHead("/v1/documents/write", "X-Padding: " + QByteArray(80 * 1024, 'p') + "\r\n"),
            "431"}),
    [](const auto& info) { return std::string(info.param.name); });

// Each request waits for the answer to the one before, as clients do; an answer in the right
// order shows every body was followed to its end.
TEST_F(CloudServerTest, TakesBodiesWithinTheLimitOnAKeptConnection) {
  const auto [uid, token] = signUp();
  const QByteArray bearer = "Authorization: Bearer " + QByteArray::fromStdString(token) + "\r\n";
  const QByteArray read =
      R"({"collection":"accounts","id":")" + QByteArray::fromStdString(uid) + R"("})";
  const QByteArray upload(2 * 1024 * 1024, 'u');
  const QByteArray requests[] = {
      requestHead("/v1/documents/get",
                  bearer + "Content-Length: " + QByteArray::number(read.size()) + "\r\n") +
          read,
      // Larger than a document, within the file limit: the owner rule answers it.
      requestHead("/v1/files/upload?path=elsewhere/x",
                  bearer + "Content-Length: " + QByteArray::number(upload.size()) + "\r\n") +
          upload,
      requestHead("/v1/documents/get", bearer + "Transfer-Encoding: chunked\r\n") + "5;x=1\r\n" +
          read.left(5) + "\r\n" + QByteArray::number(read.size() - 5, 16) + "\r\n" + read.mid(5) +
          "\r\n0\r\n\r\n",
      requestHead("/v1/documents/get", "Content-Length: 5000000\r\n")};
  const char* expected[] = {"HTTP/1.1 200", "HTTP/1.1 403", "HTTP/1.1 200", "HTTP/1.1 413"};

  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port());
  ASSERT_TRUE(socket.waitForConnected(5000));
  for (int i = 0; i < 4; ++i) {
    socket.write(requests[i]);
    const QByteArray answer = readAnswer(socket, 10'000);
    EXPECT_TRUE(answer.startsWith(expected[i])) << i << answer.toStdString();
  }
}

// A proxy framing by the length and this server by the chunks would disagree on where the
// second request starts; it must never be answered, and the connection must end.
TEST_F(CloudServerTest, RefusesBothFramingsAndClosesBeforeASmuggledRequest) {
  const QByteArray smuggled = requestHead("/v1/auth/anonymous", "Content-Length: 2\r\n") + "{}";
  const QByteArray body = "0\r\n\r\n" + smuggled;
  QTcpSocket socket;
  socket.connectToHost(QHostAddress::LocalHost, port());
  ASSERT_TRUE(socket.waitForConnected(5000));
  socket.write(
      requestHead("/v1/auth/anonymous", "Content-Length: " + QByteArray::number(body.size()) +
                                            "\r\nTransfer-Encoding: chunked\r\n") +
      body);
  QByteArray answer;
  // The refusal lingers 2 s for the rest of the body before it closes.
  EXPECT_TRUE(QTest::qWaitFor(
      [&] {
        answer += socket.readAll();
        return socket.state() == QAbstractSocket::UnconnectedState;
      },
      10'000));
  answer += socket.readAll();
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 400")) << answer.toStdString();
  EXPECT_EQ(answer.count("HTTP/1.1"), 1) << answer.toStdString();
  // The server still answers a well-formed request.
  EXPECT_EQ(post(port(), "/v1/auth/anonymous", nlohmann::ordered_json::object()).status, 200);
}

TEST_F(CloudServerTest, AClientSendingAnOversizedBodyReadsTheRefusal) {
  const auto [uid, token] = signUp();
  const std::string body = R"({"clientId":"c","sequence":1,"write":{"kind":"set","collection":)"
                           R"("accounts","id":")" +
                           uid + R"(","data":{"x":")" + std::string(1100 * 1024, 'x') + "\"}}}";
  const auto answer =
      postRaw(port(), "/v1/documents/write", QByteArray::fromStdString(body), token);
  EXPECT_EQ(answer.status, 413);
  EXPECT_EQ(answer.errorCode(), "invalid-argument");
  EXPECT_FALSE(get(token, "accounts", uid).body["exists"].get<bool>());
}

}  // namespace
}  // namespace meridale
