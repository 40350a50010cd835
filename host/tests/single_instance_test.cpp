/*
 * Checks how a launch either becomes the primary copy or hands its message to the one already
 * running, over a real Unix socket in a temporary folder. The first instance claims and then
 * listens on the test's thread, while a second claim runs on another thread and this one spins the
 * event loop to answer it. Signal spies count what the first instance was asked to do, and an
 * injected peer user function imitates another account. The remaining tests cover the message line
 * format, the choice of private folder and socket path, and the choice of Qt platform.
 */
#include "host/single_instance.h"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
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
SingleInstance::Claim claimWhileServing(
    const QString& path, InstanceMessage message = {},
    SingleInstance::PeerUser peerUser = &SingleInstance::peerUserOf) {
  // Everything is captured by value, so the instance is built, used and destroyed on the worker
  // thread without sharing data with this one.
  auto claim = std::async(std::launch::async, [path, message, peerUser] {
    return SingleInstance(path, std::chrono::seconds(5), peerUser).claim(message);
  });
  // Polling with a zero wait never blocks, so the event loop keeps serving the listener. The 10 s
  // limit is longer than the 5 s given to the claiming instance, which leaves a claim time to end
  // with its own result.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return claim.wait_for(0s) == std::future_status::ready; }, 10000));
  return claim.get();
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  QTemporaryDir folder;
  // Initialised from the folder above, so it has to stay declared after it.
  QString path = folder.path() + "/app.test.socket";
};

TEST_F(SingleInstanceTest, ASecondClaimHandsOverAndRevealsTheFirst) {
  SingleInstance first(path);
  ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
  ASSERT_TRUE(first.listen());
  // An empty result under this mask means that neither the group nor others may read or write the
  // socket; on Linux, connecting to it needs write permission.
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
  // Handing over a link also reveals the window, so both signals are expected, once each.
  EXPECT_EQ(reveals.count(), 1);
  ASSERT_EQ(links.count(), 1);
  EXPECT_EQ(links.first().first().toString(), link);
}

TEST(InstanceMessageTest, OnlyWellFormedLinesAreMessages) {
  const InstanceMessage open{.kind = InstanceMessage::Kind::openLink, .link = "meridale://a?b=c"};
  QByteArray line = open.encode();
  ASSERT_TRUE(line.endsWith('\n'));
  // encode() ends the line with a newline, while decode() takes the line without it.
  line.chop(1);
  const auto decoded = InstanceMessage::decode(line);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->kind, InstanceMessage::Kind::openLink);
  EXPECT_EQ(decoded->link, open.link);
  EXPECT_EQ(InstanceMessage::decode("reveal")->kind, InstanceMessage::Kind::reveal);
  // A lone keyword, an empty link, an unknown word and trailing text are all rejected. In the
  // fourth entry the hex escape takes in the b as well, so the string ends in the single control
  // character 0x1B.
  for (const QByteArray& bad : {QByteArray("open "), QByteArray("open"), QByteArray("quit"),
                                QByteArray("open a\x01b"), QByteArray("reveal now")})
    EXPECT_FALSE(InstanceMessage::decode(bad)) << bad.toStdString();
}

TEST_F(SingleInstanceTest, ASocketLeftByAKilledCopyBlocksNothing) {
  // A bound socket file with no process behind it, as a killed copy leaves it.
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::strcpy(address.sun_path, QFile::encodeName(path).constData());
  // bind() creates the socket file and close() does not remove it. As nothing ever listens on it,
  // a connection attempt is refused.
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
  ::close(fd);
  ASSERT_TRUE(QFile::exists(path));

  SingleInstance next(path);
  EXPECT_EQ(next.claim(), SingleInstance::Claim::primary);
  EXPECT_TRUE(next.listen());
  // The primary result alone would not show that the leftover file was replaced; a further launch
  // reaching the new listener does.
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
  // The second case has no newline, so only its length can end the reading. In the third, three
  // commands arrive together and the count of 1 shows that only the first is acted on.
  for (const Case& c :
       {Case{"unknown command", "quit\n", 0},
        Case{"too long for a command", QByteArray(SingleInstance::kMaxCommandBytes + 10, 'r'), 0},
        Case{"a command and more", "reveal\nreveal\nreveal\n", 1}}) {
    // The spy outlives each round, so its count starts again from zero.
    reveals.clear();
    QLocalSocket client;
    client.connectToServer(path);
    ASSERT_TRUE(client.waitForConnected(1000)) << c.what;
    client.write(c.sent);
    client.flush();
    // The client never disconnects by itself, so reaching this state means that the listener hung
    // up.
    EXPECT_TRUE(
        QTest::qWaitFor([&] { return client.state() == QLocalSocket::UnconnectedState; }, 3000))
        << c.what;
    EXPECT_EQ(reveals.count(), c.reveals) << c.what;
  }
}

// What the system would say of a process of another user.
std::optional<uid_t> anotherUser(int) { return ::geteuid() + 1; }

// Here the launching side does the checking: it takes the listener for another user's process,
// keeps the link to itself and starts as primary instead of being blocked.
TEST_F(SingleInstanceTest, AListenerOfAnotherUserIsHandedNothingAndStopsNoLaunch) {
  SingleInstance first(path);
  ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
  ASSERT_TRUE(first.listen());
  QSignalSpy reveals(&first, &SingleInstance::revealRequested);
  const InstanceMessage open{.kind = InstanceMessage::Kind::openLink, .link = "meridale://a"};
  EXPECT_EQ(claimWhileServing(path, open, &anotherUser), SingleInstance::Claim::primary);
  QTest::qWait(50);  // a command, had one been sent, is read on this loop
  EXPECT_EQ(reveals.count(), 0);
}

// The mirror case: the listener takes the launching process for another user's, so the launch gets
// no answer and nothing is revealed.
TEST_F(SingleInstanceTest, ALaunchOfAnotherUserIsRefused) {
  SingleInstance first(path, std::chrono::seconds(5), &anotherUser);
  ASSERT_EQ(first.claim(), SingleInstance::Claim::primary);
  ASSERT_TRUE(first.listen());
  QSignalSpy reveals(&first, &SingleInstance::revealRequested);
  EXPECT_EQ(claimWhileServing(path), SingleInstance::Claim::unanswered);
  EXPECT_EQ(reveals.count(), 0);
}

TEST(PrivateFolderTest, OnlyAFolderOfThisUserAloneIsUsed) {
  const QTemporaryDir root;
  const auto at = [&](const char* name) {
    return QFile::encodeName(root.path() + "/" + name).toStdString();
  };
  ASSERT_EQ(::mkdir(at("private").c_str(), 0700), 0);
  // mkdir() applies the umask, so these cases need one that keeps the extra bits: 022 leaves 0750
  // and 0705 as they are, while 077 would turn both into 0700.
  ASSERT_EQ(::mkdir(at("group").c_str(), 0750), 0);
  ASSERT_EQ(::mkdir(at("world").c_str(), 0705), 0);
  ASSERT_EQ(::symlink(at("private").c_str(), at("link").c_str()), 0);
  QFile file(root.path() + "/file");
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.close();
  // Giving a folder to another owner takes root rights, so the foreign case runs only as root.
  const bool canChown = ::geteuid() == 0;
  if (canChown) {
    ASSERT_EQ(::mkdir(at("foreign").c_str(), 0700), 0);
    ASSERT_EQ(::chown(at("foreign").c_str(), 65534, 65534), 0);
  }
  struct Case {
    const char* name;
    bool used;
  };
  // A missing folder is created, but not its parents. The link is refused although it points to
  // the folder accepted in the first case.
  for (const Case& c : {Case{"private", true}, Case{"missing", true}, Case{"group", false},
                        Case{"world", false}, Case{"link", false}, Case{"file", false},
                        Case{"foreign", false}, Case{"missing-parent/child", false}}) {
    // Without the chown this folder was never made, so it would behave like the missing one and be
    // created.
    if (std::string_view(c.name) == "foreign" && !canChown) continue;
    const std::string encoded = at(c.name);
    struct stat before {};
    // lstat() looks at the link itself rather than its target, so a replaced or altered link would
    // show in the comparison below.
    const bool existed = ::lstat(encoded.c_str(), &before) == 0;
    EXPECT_EQ(SingleInstance::ensurePrivateFolder(root.path() + "/" + c.name), c.used) << c.name;
    struct stat after {};
    if (c.used) {
      ASSERT_EQ(::lstat(encoded.c_str(), &after), 0) << c.name;
      EXPECT_EQ(after.st_mode & 0777, 0700u) << c.name;
    } else if (existed) {
      // Refused as it is: neither repaired nor taken over.
      ASSERT_EQ(::lstat(encoded.c_str(), &after), 0) << c.name;
      EXPECT_EQ(after.st_mode, before.st_mode) << c.name;
      EXPECT_EQ(after.st_uid, before.st_uid) << c.name;
    }
  }
}

TEST(SocketPathTest, ARuntimeFolderThatIsMissingOrOpenGivesWayToAPrivateOneOfTheUser) {
  const QByteArray savedRuntime = qgetenv("XDG_RUNTIME_DIR");
  const QTemporaryDir root;
  const QString runtime = root.path() + "/runtime";
  ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0755), 0);
  // The expected fallback is derived from the same cache location at run time, so the test does
  // not depend on the user's home.
  const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
  const QString ownFolder = cache + "/app.test";
  struct Case {
    const char* what;
    std::optional<QString> runtimeVariable;
    QString expectedFolder;
  };
  for (const Case& c :
       {Case{"unset", std::nullopt, ownFolder}, Case{"relative", "runtime", ownFolder},
        Case{"open to others", runtime, ownFolder}}) {
    if (c.runtimeVariable)
      qputenv("XDG_RUNTIME_DIR", QFile::encodeName(*c.runtimeVariable));
    else
      qunsetenv("XDG_RUNTIME_DIR");
    EXPECT_EQ(SingleInstance::socketPathFor("app.test"), c.expectedFolder + "/app.test.socket")
        << c.what;
  }
  // The same folder is accepted once its mode goes from 0755 to 0700, so the mode alone caused the
  // refusal above. The socket then lies directly in it, without the app.test subfolder used in the
  // cache.
  ASSERT_TRUE(
      QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
  qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
  EXPECT_EQ(SingleInstance::socketPathFor("app.test"), runtime + "/app.test.socket");
  qputenv("XDG_RUNTIME_DIR", savedRuntime);
}

TEST(PlatformChoiceTest, XcbOnlyWhenThereIsADisplayAndNoChoice) {
  struct Case {
    const char* display;
    const char* qpa;
    QStringList arguments;
    std::optional<QString> expected;
  };
  // A choice counts whether it comes from the variable or from an argument, with one dash or two
  // and the value separate or after an equals sign. An unrelated option is no choice, and without
  // a display the result is empty in either case.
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
