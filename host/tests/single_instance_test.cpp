#include "host/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalSocket>
#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <cstring>
#include <future>

#include "host/platform_choice.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;

// Claims on a thread of its own: the listener answers on this thread's event loop.
SingleInstance::Claim claimWhileServing(const QString& path, InstanceMessage message = {}) {
  auto claim = std::async(std::launch::async,
                          [path, message] { return SingleInstance(path).claim(message); });
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return claim.wait_for(0s) == std::future_status::ready; }, 10000));
  return claim.get();
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  QString path = folder.path() + "/app.test.socket";
};

TEST_F(SingleInstanceTest, ASecondClaimHandsOverAndRevealsTheFirst) {
  SingleInstance first(path);
  ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
  ASSERT_TRUE(first.listen());
  EXPECT_EQ(QFile::permissions(path) &
                (QFile::ReadOther | QFile::WriteOther | QFile::ReadGroup | QFile::WriteGroup),
            QFile::Permissions());
  QSignalSpy reveals(&first, &SingleInstance::revealRequested);
  EXPECT_EQ(claimWhileServing(path), SingleInstance::Claim::handedOver);
  EXPECT_EQ(reveals.count(), 1);
}

TEST_F(SingleInstanceTest, ALaunchWithALinkHandsTheLinkOver) {
  SingleInstance first(path);
  ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
  ASSERT_TRUE(first.listen());
  QSignalSpy reveals(&first, &SingleInstance::revealRequested);
  QSignalSpy links(&first, &SingleInstance::linkRequested);
  const QString link = "meridale://auth/action?mode=verifyEmail&oobCode=abc_-1";
  EXPECT_EQ(claimWhileServing(path, {.kind = InstanceMessage::Kind::openLink, .link = link}),
            SingleInstance::Claim::handedOver);
  EXPECT_EQ(reveals.count(), 1);
  ASSERT_EQ(links.count(), 1);
  EXPECT_EQ(links.first().first().toString(), link);
}

TEST(InstanceMessageTest, OnlyWellFormedLinesAreMessages) {
  const InstanceMessage open{.kind = InstanceMessage::Kind::openLink, .link = "meridale://a?b=c"};
  QByteArray line = open.encode();
  ASSERT_TRUE(line.endsWith('\n'));
  line.chop(1);
  const auto decoded = InstanceMessage::decode(line);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, InstanceMessage::Kind::openLink);
  EXPECT_EQ(decoded->link, open.link);
  EXPECT_EQ(InstanceMessage::decode("reveal")->kind, InstanceMessage::Kind::reveal);
  for (const QByteArray bad : {QByteArray("open "), QByteArray("open"), QByteArray("quit"),
                               QByteArray("open a\x01b"), QByteArray("reveal now")})
    EXPECT_FALSE(InstanceMessage::decode(bad)) << bad.toStdString();
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledCopyBlocksNothing) {
  // A bound socket file with no process behind it, as a killed copy leaves it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, QFile::encodeName(path).constData());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(path));

  SingleInstance next(path);
  EXPECT_EQ(next.claim(), SingleInstance::Claim::primary);
  EXPECT_TRUE(next.listen());
  EXPECT_EQ(claimWhileServing(path), SingleInstance::Claim::handedOver);
}

TEST_F(SingleInstanceTest, TheListenerReadsOneShortCommandOnly) {
  SingleInstance first(path);
  first.claim();
  ASSERT_TRUE(first.listen());
  QSignalSpy reveals(&first, &SingleInstance::revealRequested);
  struct Case {
    const char* what;
    QByteArray sent;
    int reveals;
  };
  for (const Case& c :
       {Case{"unknown command", "quit\n", 0},
        Case{"too long for a command", QByteArray(SingleInstance::kMaxCommandBytes + 10, 'r'), 0},
        Case{"a command and more", "reveal\nreveal\nreveal\n", 1}}) {
    reveals.clear();
    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(1000)) << c.what;
    client.write(c.sent);
    client.flush();
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 3000))
        << c.what;
    EXPECT_EQ(reveals.count(), c.reveals) << c.what;
  }
}

TEST(PlatformChoiceTest, XcbOnlyWhenThereIsADisplayAndNoChoice) {
  struct Case {
    const char* display;
    const char* qpa;
    QStringList arguments;
    std::optional<QString> expected;
  };
  for (const Case& c : {
           Case{":0", "", {"meridale"}, "xcb"},
           Case{":0", "wayland", {"meridale"}, std::nullopt},
           Case{":0", "", {"meridale", "-platform", "wayland"}, std::nullopt},
           Case{":0", "", {"meridale", "--platform=offscreen"}, std::nullopt},
           Case{"", "", {"meridale"}, std::nullopt},
           Case{"", "offscreen", {"meridale"}, std::nullopt},
           Case{":1", "", {"meridale", "--report-first-paint"}, "xcb"},
       })
    EXPECT_EQ(chooseQtPlatform(c.display, c.qpa, c.arguments), c.expected)
        << c.display << " / " << c.qpa << " / " << c.arguments.join(' ').toStdString();
}

}  // namespace
}  // namespace meridale
