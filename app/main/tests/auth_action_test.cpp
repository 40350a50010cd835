/*
 * Checks which links the app accepts and what opening each one does to an account. The handler
 * tests run against an embedded auth service that writes its mail as files into an outbox folder.
 * A test asks the service for a mail, takes the link out of it with `takeLink`, passes it to
 * `open` and compares the outcome. Reset pages are not shown; a callback records the code and
 * address it was given. Time comes from a field of the fixture, so a test can let a code expire
 * without waiting.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QUuid>

#include "app/main/auth_action_handler.h"
#include "app/main/auth_action_link.h"
#include "platform/auth/embedded_auth.h"
#include "tests/support/run_task.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using Outcome = AuthActionHandler::Outcome;

// The first two rows show that the order of the query parameters is free. Each later row breaks
// one rule: scheme, host, path, known mode, code present, code not empty, characters of the code,
// no extra parameter, no repeated one, no fragment, no user name, and last the empty text.
TEST(AuthActionLinkTest, OnlyTheAccountActionLinkIsTaken) {
  struct Case {
    const char* link;
    bool taken;
  };
  for (const Case& c : {
           Case{"meridale://auth/action?mode=verifyEmail&oobCode=Ab_-9", true},
           Case{"meridale://auth/action?oobCode=Ab_-9&mode=resetPassword", true},
           Case{"https://auth/action?mode=verifyEmail&oobCode=Ab", false},
           Case{"meridale://evil/action?mode=verifyEmail&oobCode=Ab", false},
           Case{"meridale://auth/other?mode=verifyEmail&oobCode=Ab", false},
           Case{"meridale://auth/action?mode=deleteAccount&oobCode=Ab", false},
           Case{"meridale://auth/action?mode=verifyEmail", false},
           Case{"meridale://auth/action?mode=verifyEmail&oobCode=", false},
           Case{"meridale://auth/action?mode=verifyEmail&oobCode=a%20b", false},
           Case{"meridale://auth/action?mode=verifyEmail&oobCode=Ab&continueUrl=x", false},
           Case{"meridale://auth/action?mode=verifyEmail&mode=resetPassword&oobCode=Ab", false},
           Case{"meridale://auth/action?mode=verifyEmail&oobCode=Ab#more", false},
           Case{"meridale://user@auth/action?mode=verifyEmail&oobCode=Ab", false},
           Case{"", false},
       }) {
    // One assertion serves all rows, so the streamed link tells which row failed.
    EXPECT_EQ(AuthActionLink::parse(c.link).has_value(), c.taken) << c.link;
  }
  const auto reset = AuthActionLink::parse("meridale://auth/action?mode=resetPassword&oobCode=xy");
  ASSERT_TRUE(reset);
  EXPECT_EQ(reset->mode, AuthActionLink::Mode::resetPassword);
  EXPECT_EQ(reset->code, "xy");
  // The scheme matches in any letter case, but it has to begin the text: the next argument merely
  // contains "meridale:" and is refused.
  EXPECT_TRUE(AuthActionLink::isAppLink("MERIDALE://auth"));
  EXPECT_FALSE(AuthActionLink::isAppLink("--cloud=meridale:x"));
}

// Two devices of one embedded cloud: this one with the handler, another for a second account.
class AuthActionHandlerTest : public ::testing::Test {
 protected:
  AuthActionHandlerTest() {
    // A fresh fixture is built for each test, and the random folder name keeps its accounts and
    // mail apart from those of other runs.
    root = test::tempRoot() + "/auth-actions-" + QUuid::createUuid().toString(QUuid::WithoutBraces);
    auth = makeAuth("device");
  }

  // Devices share the server folder, and with it accounts and outbox, while each keeps its session
  // in a file of its own. Two accounts can therefore be signed in at once.
  std::unique_ptr<EmbeddedAuth> makeAuth(const QString& device) {
    EmbeddedAuth::Options options;
    options.serverFolder = root + "/server";
    options.sessionPath = root + "/" + device + ".json";
    options.passwordIterations = 1000;
    // Reads the field at each call, so adding to `nowMs` also moves the time of services already
    // built.
    options.nowMs = [this] { return nowMs; };
    return std::make_unique<EmbeddedAuth>(options);
  }

  // The link of the one message in the outbox, which is taken out.
  QString takeLink() {
    const QDir outbox(auth->outboxPath());
    const QStringList names = outbox.entryList(QDir::Files);
    // A fatal assertion is not possible in a function that returns a value, so the empty case is
    // handled separately below.
    EXPECT_EQ(names.size(), 1);
    if (names.isEmpty()) return {};
    QFile file(outbox.filePath(names.first()));
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    // Taking the message out keeps the next call's count at one.
    file.remove();
    return QRegularExpression("meridale://auth/action\\?\\S+").match(text).captured(0);
  }

  Outcome open(const QString& link) { return test::runTask(handler.open(link)); }

  QString root;
  qint64 nowMs = 1'700'000'000'000;
  std::unique_ptr<EmbeddedAuth> auth;
  // Stays empty until the handler asks for a reset page, which lets a test prove that none was
  // opened.
  QString resetCode;
  QString resetEmail;
  // Built while `auth` is still null, since the constructor body fills it later. The lambda looks
  // the pointer up at each call instead of keeping it.
  AuthActionHandler handler{{.auth = [this] { return auth.get(); },
                             .context = [] { return nullptr; },
                             .openResetPage =
                                 [this](const QString& code, const QString& email) {
                                   resetCode = code;
                                   resetEmail = email;
                                 }}};
};

TEST_F(AuthActionHandlerTest, AVerificationLinkVerifiesOnceAndNotWhenExpired) {
  test::runTask(auth->createUserWithEmailAndPassword("ann@example.org", "secret1"));
  test::runTask(auth->sendEmailVerification());
  const QString link = takeLink();
  EXPECT_EQ(open(link), Outcome::verified);
  EXPECT_TRUE(auth->currentUser()->emailVerified);
  // The code was spent by the first opening, which is reported differently from an expired or
  // malformed link.
  EXPECT_EQ(open(link), Outcome::used);

  test::runTask(auth->sendEmailVerification());
  const QString late = takeLink();
  // Four days, or 345,600,000 ms, pass between sending the mail and opening it.
  nowMs += 4LL * 24 * 3600 * 1000;
  EXPECT_EQ(open(late), Outcome::expired);
  EXPECT_EQ(open("meridale://auth/action?mode=verifyEmail"), Outcome::ignored);
}

// The server's pages end with this link; the app answers it by coming to the front alone.
TEST_F(AuthActionHandlerTest, TheOpenLinkOnlyBringsTheAppForward) {
  for (const char* link : {"meridale://open", "meridale://open/", "MERIDALE://open"})
    EXPECT_EQ(open(link), Outcome::broughtToFront) << link;
  // The whole link has to match: a query, a longer host or a path after the slash is refused.
  for (const char* link : {"meridale://open?x=1", "meridale://opened", "meridale://open/home"})
    EXPECT_EQ(open(link), Outcome::ignored) << link;
}

TEST_F(AuthActionHandlerTest, ALinkOfAnotherAccountChangesNothing) {
  auto other = makeAuth("other");
  test::runTask(other->createUserWithEmailAndPassword("bob@example.org", "secret2"));
  test::runTask(other->sendEmailVerification());
  // Bob's mail went out through `other` but is found through `auth`, because both use one server
  // folder.
  const QString bobs = takeLink();
  test::runTask(auth->createUserWithEmailAndPassword("ann@example.org", "secret1"));
  EXPECT_EQ(open(bobs), Outcome::foreignAccount);
  // Bob's code is still good: his device verifies with it.
  const auto code = AuthActionLink::parse(bobs)->code.toStdString();
  EXPECT_NO_THROW(test::runTask(other->applyActionCode(code)));

  test::runTask(other->sendPasswordResetEmail("bob@example.org"));
  EXPECT_EQ(open(takeLink()), Outcome::foreignAccount);
  EXPECT_TRUE(resetCode.isEmpty()) << "no reset page for another account";
}

TEST_F(AuthActionHandlerTest, AResetLinkOpensThePageWithItsCodeAndAddress) {
  test::runTask(auth->createUserWithEmailAndPassword("ann@example.org", "secret1"));
  // With nobody signed in, no account can conflict with the link, unlike in the test above where
  // Ann's session meets Bob's reset mail.
  test::runTask(auth->signOut());
  test::runTask(auth->sendPasswordResetEmail("ann@example.org"));
  const QString link = takeLink();
  // A verification link's mode with a reset code is no verification.
  QString swapped = link;
  // The swapped link is still well formed, so it is not ignored; it fails on its code. The
  // original is opened afterwards to show that the failed try did not spend the code.
  swapped.replace("mode=resetPassword", "mode=verifyEmail");
  EXPECT_EQ(open(swapped), Outcome::used);
  EXPECT_EQ(open(link), Outcome::resetPageOpened);
  EXPECT_EQ(resetCode, AuthActionLink::parse(link)->code);
  EXPECT_EQ(resetEmail, "ann@example.org");
}

}  // namespace
}  // namespace meridale
