/*
 * Checks the wording and wire form of the mails, then delivers them for real: over SMTP to an
 * SmtpSink in this process, through the plugin, and to a shell script standing in for sendmail.
 * The sink lives on the test's event loop while sendMail blocks, so each delivery runs on a second
 * thread and the test's thread keeps serving. The refusal tests also look at the sink, to show
 * that no mail reached it.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <future>

#include "platform/mail/mail_delivery.h"
#include "platform/mail/smtp_plugin_client.h"
#include "tests/support/smtp_sink.h"
#include "tests/support/test_environment.h"

namespace meridale {
namespace {

using namespace std::chrono_literals;

// The "&" shows whether the HTML part escapes the link, while the plain part must carry it
// unchanged.
const char* const kLink = "meridale://auth/action?mode=verifyEmail&oobCode=Ab_-9";

// Sends on a thread of its own: the sink answers on this thread's event loop. The failure's
// text, or empty when the mail went.
std::string sendWhileServing(const MailSettings& settings, const MailMessage& message) {
  auto sending = std::async(std::launch::async, [&]() -> std::string {
    try {
      sendMail(settings, message);
      return {};
    } catch (const MailError& error) {
      // Only a MailError becomes text; an exception of another type is kept by the future and
      // thrown from get().
      return error.what();
    }
  });
  // Pumps the sink while polling without blocking. If 30 seconds pass the check fails, but get()
  // still waits for the thread, which uses the caller's settings and message by reference.
  EXPECT_TRUE(
      QTest::qWaitFor([&] { return sending.wait_for(0s) == std::future_status::ready; }, 30000));
  return sending.get();
}

// Settings that send over SMTP to `url` through the plugin the app loads.
MailSettings smtpSettings(const QString& url) {
  MailSettings settings;
  settings.smtpUrl = url;
  settings.smtpClient = std::make_shared<SmtpPluginClient>(MERIDALE_PLUGIN_DIR);
  return settings;
}

TEST(MailTextTest, TheLinkStandsOnItsOwnLineWithTheAddressAndLifetime) {
  // 3 * 86400000 ms is 72 hours, which the mail must call "3 days".
  const MailMessage verify = actionMail("ann@example.org", "verifyEmail", kLink, 3LL * 86400000);
  EXPECT_EQ(verify.to, "ann@example.org");
  EXPECT_NE(verify.text.find(std::string("\n\n") + kLink + "\n\n"), std::string::npos);
  EXPECT_NE(verify.text.find("ann@example.org"), std::string::npos);
  EXPECT_NE(verify.text.find("3 days"), std::string::npos);
  EXPECT_NE(verify.html.find("&amp;oobCode=Ab_-9"), std::string::npos) << "escaped in HTML";

  const MailMessage reset = actionMail("ann@example.org", "resetPassword", kLink, 3600000);
  EXPECT_NE(reset.subject, verify.subject);
  EXPECT_NE(reset.text.find("1 hour"), std::string::npos);

  const std::string wire = verify.mime("no-reply@example.org");
  EXPECT_NE(wire.find("Content-Type: multipart/alternative"), std::string::npos);
  EXPECT_NE(wire.find("Content-Type: text/plain; charset=utf-8"), std::string::npos);
  EXPECT_NE(wire.find("Content-Type: text/html; charset=utf-8"), std::string::npos);
  EXPECT_NE(wire.find(std::string("\r\n") + kLink + "\r\n"), std::string::npos);
  // Looks at the second line: the "\n" that ends it must come right after the "\r" of the next
  // CRLF. In "A\r\nB\r\n" the second "\n" is at 5 and the CRLF after the first line at 4, so 5 - 1
  // equals 4.
  EXPECT_EQ(wire.find("\n", wire.find('\n') + 1) - 1, wire.find("\r\n", wire.find('\n') + 1))
      << "lines end in CRLF";
}

TEST(MailDeliveryTest, SmtpHandsTheMessageToTheServer) {
  test::SmtpSink sink;
  MailSettings settings = smtpSettings(sink.url());
  settings.from = "no-reply@example.org";
  const MailMessage mail = actionMail("ann@example.org", "verifyEmail", kLink, 3600000);
  ASSERT_EQ(sendWhileServing(settings, mail), "");
  ASSERT_EQ(sink.mails().size(), 1u);
  // The envelope addresses carry the angle brackets that sendSmtp adds.
  EXPECT_EQ(sink.mails()[0].from, "<no-reply@example.org>");
  EXPECT_EQ(sink.mails()[0].recipients, std::vector<QByteArray>{"<ann@example.org>"});
  EXPECT_EQ(sink.mails()[0].actionLink(), kLink);

  sink.setRefusing(true);
  EXPECT_NE(sendWhileServing(settings, mail), "");
}

TEST(MailDeliveryTest, WhatCannotBeSentSafelyIsRefused) {
  test::SmtpSink sink;
  QTemporaryDir folder(test::tempRoot() + "/mail-XXXXXX");
  MailSettings settings = smtpSettings(sink.url());
  const MailMessage mail = actionMail("ann@example.org", "verifyEmail", kLink, 3600000);

  MailMessage injected = mail;
  // Put into the header as it is, this would add a Bcc line; the address check stops it before a
  // connection is made.
  injected.to = "ann@example.org\r\nBcc: eve@example.org";
  EXPECT_NE(sendWhileServing(settings, injected), "");

  const QString credentials = folder.path() + "/smtp-credentials";
  QFile file(credentials);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("user\nsecret\n");
  file.close();
  // Reading by others is the only right too many here, and it alone must be enough for the
  // refusal.
  QFile::setPermissions(credentials, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther);
  settings.smtpCredentialsPath = credentials;
  EXPECT_NE(sendWhileServing(settings, mail).find("read by others"), std::string::npos);

  // Fresh settings without the credentials file, so that the failure comes from the http scheme
  // and not from the file's rights.
  settings = smtpSettings("http://127.0.0.1:1");
  EXPECT_NE(sendWhileServing(settings, mail), "");
  EXPECT_TRUE(sink.mails().empty());
}

TEST(MailDeliveryTest, WithoutItsSmtpClientNothingIsSent) {
  test::SmtpSink sink;
  QTemporaryDir noPlugin(test::tempRoot() + "/smtp-plugin-XXXXXX");
  const MailMessage mail = actionMail("ann@example.org", "verifyEmail", kLink, 3600000);
  MailSettings settings;
  settings.smtpUrl = sink.url();
  // The URL is a valid one, so the delivery gets as far as the check for a client.
  EXPECT_EQ(sendWhileServing(settings, mail), "No SMTP client is set.");

  // Building the client with an empty folder does not fail; the plugin is looked for at the first
  // send.
  settings.smtpClient = std::make_shared<SmtpPluginClient>(noPlugin.path());
  const std::string error = sendWhileServing(settings, mail);
  EXPECT_TRUE(error.starts_with(SmtpPluginClient::kPluginMissing)) << error;
  // The file's name comes from the loader's own reason, which is appended to the fixed text.
  EXPECT_NE(error.find("libmeridale_smtp.so"), std::string::npos) << error;
  EXPECT_TRUE(sink.mails().empty());
}

TEST(MailDeliveryTest, SendmailGetsTheMessageAndTheRecipient) {
  QTemporaryDir folder(test::tempRoot() + "/sendmail-XXXXXX");
  const QString program = folder.path() + "/sendmail";
  QFile script(program);
  ASSERT_TRUE(script.open(QIODevice::WriteOnly));
  // The script writes its arguments to one file and its whole input to another; cat ends only when
  // the input is closed.
  script.write(
      QString("#!/bin/sh\necho \"$@\" > '%1/args'\ncat > '%1/mail'\n").arg(folder.path()).toUtf8());
  script.close();
  // Without the owner's right to execute, the script could not be started.
  script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  MailSettings settings;
  settings.sendmailPath = program;
  settings.from = "no-reply@example.org";
  ASSERT_EQ(settings.route(), MailSettings::Route::sendmail);
  EXPECT_EQ(sendWhileServing(settings, actionMail("ann@example.org", "resetPassword", kLink, 1)),
            "");
  QFile args(folder.path() + "/args");
  ASSERT_TRUE(args.open(QIODevice::ReadOnly));
  // The "--" ends the options, so a recipient that begins with a dash is not read as one.
  EXPECT_EQ(args.readAll().trimmed(), "-i -f no-reply@example.org -- ann@example.org");
  QFile mail(folder.path() + "/mail");
  ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
  const QByteArray text = mail.readAll();
  EXPECT_TRUE(text.contains(QByteArray("\n") + kLink + "\n"));
  // The message is built with CRLF, so this shows that the line ends were converted for sendmail.
  EXPECT_FALSE(text.contains('\r'));

  // With neither a URL nor a program set, the outbox is what remains.
  settings.sendmailPath.clear();
  EXPECT_EQ(settings.route(), MailSettings::Route::outbox);
}

}  // namespace
}  // namespace meridale
