// Accounts by e-mail end to end: the mail's link opened as the desktop opens it verifies the
// address, and a reset link leads to a new password that signs in where the old one no longer
// does.
#include <gtest/gtest.h>

#include "tests/e2e/app_process.h"
#include "tests/e2e/journey_cloud.h"
#include "tests/e2e/journey_steps.h"
#include "tests/support/smtp_sink.h"

namespace meridale::e2e {
namespace {

const char* const kEmail = "ana@example.com";
const char* const kPassword = "correct horse battery";
const char* const kNewPassword = "staple battery horse";

const Json kVerified = {{"text", "Email Verified!"}};

class MailJourney : public ::testing::TestWithParam<CloudBackend> {
 protected:
  void SetUp() override {
    if (const auto why = JourneyCloud::unavailableReason(GetParam()))
      GTEST_SKIP() << why->toStdString();
    cloud = std::make_unique<JourneyCloud>(GetParam());
    ASSERT_TRUE(cloud->ready());
  }

  // From the welcome page through the sign-up form to "/verify-email".
  static bool signUp(AppProcess& app) {
    return openEmailForm(app, true) && fillField(app, "email", kEmail) &&
           fillField(app, "password", kPassword) && fillField(app, "confirmPassword", kPassword) &&
           app.tapTo({{"name", "submit"}}, "/verify-email", 30000);
  }

  static bool signIn(AppProcess& app, const char* password) {
    return openEmailForm(app, false) && fillField(app, "email", kEmail) &&
           fillField(app, "password", password) &&
           app.tapUntil(
               {{"name", "submit"}}, [&] { return app.location() != "/sign-in"; }, 8000);
  }

  std::unique_ptr<JourneyCloud> cloud;
};

TEST_P(MailJourney, TheVerificationLinkOpensTheAppAndVerifies) {
  Device device;
  AppProcess app(device, cloud->device());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(signUp(app)) << app.describeScreen();
  const QString link = cloud->awaitActionLink("verifyEmail");
  ASSERT_FALSE(link.isEmpty());
  // The embedded cloud has no way to send mail here, and the page says so.
  const Json notice = {{"name", "mailNotSent"}};
  if (GetParam() == CloudBackend::embedded)
    EXPECT_FALSE(app.waitFor(notice, 5000).is_null()) << app.describeScreen();
  else
    EXPECT_TRUE(app.find(notice).empty());
  ASSERT_TRUE(app.openLink(link));
  ASSERT_FALSE(app.waitFor(kVerified, 15000).is_null()) << app.describeScreen();
  app.snapshot("verified-by-link");

  // The same link again: used up, and the page says so.
  ASSERT_TRUE(app.openLink(link));
  EXPECT_FALSE(app.waitFor({{"text", "already been used"}, {"contains", true}}, 10000).is_null())
      << app.describeScreen();
  app.snapshot("used-link");
  ASSERT_TRUE(app.tapUntil({{"text", "Next"}, {"class", "meridale::PrimaryButton"}}, [&] {
    return app.location() != "/verify-email";
  })) << app.describeScreen();
  app.quit();
}

TEST_P(MailJourney, AResetLinkSetsANewPasswordThatSignsIn) {
  Device device;
  AppProcess app(device, cloud->device());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(signUp(app)) << app.describeScreen();
  ASSERT_TRUE(app.tapTo({{"text", "Sign out"}}, "/welcome", 30000)) << app.describeScreen();

  // Forgot password, from the sign-in form.
  ASSERT_TRUE(openEmailForm(app, false));
  ASSERT_TRUE(fillField(app, "email", kEmail));
  ASSERT_TRUE(app.tapTo({{"name", "forgotPassword"}}, "/forgot-password"));
  const Json view = {{"name", "forgotPasswordView"}};
  const Json edit = {{"class", "QLineEdit"}, {"in", {{"name", "email"}, {"in", view}}}};
  if (app.find(edit).empty() || app.find(edit)[0].value("text", "") != kEmail) {
    ASSERT_TRUE(app.click(edit));
    ASSERT_TRUE(
        app.expectOk({{"cmd", "type"}, {"text", kEmail}, {"into", edit}}).value("ok", false));
  }
  ASSERT_TRUE(app.tapUntil({{"name", "reset"}, {"in", view}}, [&] {
    return !app.find({{"name", "sent"}, {"in", view}}).empty();
  })) << app.describeScreen();
  const QString link = cloud->awaitActionLink("resetPassword");
  ASSERT_FALSE(link.isEmpty());

  ASSERT_TRUE(app.openLink(link));
  ASSERT_TRUE(app.reaches("/reset-password")) << app.describeScreen();
  app.snapshot("new-password-page");
  ASSERT_TRUE(fillField(app, "password", kNewPassword));
  ASSERT_TRUE(fillField(app, "confirmPassword", kNewPassword));
  // Signed in with the new password: the address still waits for its verification.
  ASSERT_TRUE(app.tapTo({{"name", "save"}}, "/verify-email", 30000)) << app.describeScreen();

  ASSERT_TRUE(app.tapTo({{"text", "Sign out"}}, "/welcome", 30000));
  ASSERT_TRUE(signIn(app, kPassword) || app.location() == "/sign-in");
  EXPECT_EQ(app.location(), "/sign-in") << "the old password still signs in";
  app.quit();
  AppProcess again(device, cloud->device(), "again");
  ASSERT_TRUE(again.start());
  ASSERT_TRUE(signIn(again, kNewPassword)) << again.describeScreen();
  EXPECT_TRUE(again.reaches("/verify-email", 30000)) << again.describeScreen();
  again.quit();
}

// The embedded cloud with a mail server set: the mail goes out over SMTP, and the link of the
// mail as received verifies.
TEST(MailDeliveryJourney, TheMailReachesTheServerAndItsLinkVerifies) {
  test::SmtpSink sink;
  Device device;
  AppProcess::Options options;
  options.environment = {{"MERIDALE_SMTP_URL", sink.url()},
                         {"MERIDALE_MAIL_FROM", "accounts@meridale.test"}};
  AppProcess app(device, options);
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(openEmailForm(app, true) && fillField(app, "email", kEmail) &&
              fillField(app, "password", kPassword) &&
              fillField(app, "confirmPassword", kPassword) &&
              app.tapTo({{"name", "submit"}}, "/verify-email", 30000))
      << app.describeScreen();
  ASSERT_TRUE(eventually([&] { return !sink.mails().empty(); }, 20000))
      << app.errors().right(4000).toStdString();
  const test::SmtpSink::Mail& mail = sink.mails().front();
  EXPECT_EQ(mail.recipients, std::vector<QByteArray>{QByteArray("<") + kEmail + ">"});
  EXPECT_EQ(mail.from, "<accounts@meridale.test>");
  EXPECT_TRUE(app.find({{"name", "mailNotSent"}}).empty()) << "the mail went out";
  ASSERT_FALSE(mail.actionLink().isEmpty()) << mail.data.toStdString();
  ASSERT_TRUE(app.openLink(mail.actionLink()));
  EXPECT_FALSE(app.waitFor(kVerified, 15000).is_null()) << app.describeScreen();
  app.quit();
}

INSTANTIATE_TEST_SUITE_P(Clouds, MailJourney,
                         ::testing::Values(CloudBackend::embedded, CloudBackend::server),
                         cloudBackendName);

}  // namespace
}  // namespace meridale::e2e
