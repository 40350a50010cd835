// Accounts by e-mail end to end: the mails go out over SMTP to a sink, and the link read from the
// received mail verifies the address or sets a new password that signs in where the old one no
// longer does. On the embedded cloud the link opens the app as the desktop opens it; on a
// meridale-cloud it is the server's own page, driven by plain requests and by a real browser.
#include <gtest/gtest.h>

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

#include "tests/e2e/app_process.h"
#include "tests/e2e/headless_browser.h"
#include "tests/e2e/journey_cloud.h"
#include "tests/e2e/journey_steps.h"
#include "tests/support/missing_tool.h"
#include "tests/support/smtp_sink.h"

namespace meridale::e2e {
namespace {

const char* const kAddress = "ana@example.com";
const char* const kOldPassword = "correct horse battery";
const char* const kNewPassword = "staple battery horse";

const Json kVerified = {{"text", "Email Verified!"}};

// Plain requests to the server's pages, keeping their cookies as a browser would.
struct PageAnswer {
  int status = 0;
  QByteArray body;
  QByteArray policy;
};

PageAnswer fetch(QNetworkAccessManager& network, const QString& url,
                 const std::optional<QUrlQuery>& form = std::nullopt) {
  QNetworkRequest request{QUrl(url)};
  QNetworkReply* reply;
  if (form) {
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    reply = network.post(request, form->toString(QUrl::FullyEncoded).toUtf8());
  } else {
    reply = network.get(request);
  }
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  reply->deleteLater();
  return {reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), reply->readAll(),
          reply->rawHeader("Content-Security-Policy")};
}

// The fields a page's button posts: its form's hidden inputs.
QUrlQuery buttonOf(const PageAnswer& page) {
  static const QRegularExpression hidden(
      R"re(<input type="hidden" name="([a-zA-Z]+)" value="([^"]*)">)re");
  QUrlQuery fields;
  for (auto match = hidden.globalMatch(QString::fromUtf8(page.body)); match.hasNext();) {
    const auto field = match.next();
    fields.addQueryItem(field.captured(1), field.captured(2));
  }
  return fields;
}

class MailJourney : public ::testing::TestWithParam<CloudBackend> {
 protected:
  void SetUp() override {
    if (const auto why = JourneyCloud::unavailableReason(GetParam()))
      MERIDALE_SKIP_WITHOUT_TOOL(why->toStdString());
    cloud = std::make_unique<JourneyCloud>(GetParam(), sink.url());
    ASSERT_TRUE(cloud->ready());
  }

  bool onServer() const { return GetParam() == CloudBackend::server; }

  // The link of the first mail for `mode` the sink received after the first `seen` mails.
  QString awaitLink(const QString& mode, size_t seen = 0) {
    QString link;
    eventually(
        [&] {
          for (size_t i = seen; i < sink.mails().size() && link.isEmpty(); ++i)
            if (sink.mails()[i].actionLink().contains("mode=" + mode))
              link = sink.mails()[i].actionLink();
          return !link.isEmpty();
        },
        20000);
    EXPECT_FALSE(link.isEmpty()) << "no " << mode.toStdString() << " mail reached the sink";
    // The sender's goodbye is answered here too: a test that stops serving the sink while the
    // app still waits for it would keep the app from quitting.
    eventually([&] { return sink.openSessions() == 0; }, 5000);
    return link;
  }

  // From the welcome page through the sign-up form to "/verify-email".
  static bool signUp(AppProcess& app) {
    return openEmailForm(app, true) && fillField(app, "email", kAddress) &&
           fillField(app, "password", kOldPassword) &&
           fillField(app, "confirmPassword", kOldPassword) &&
           app.tapTo({{"name", "submit"}}, "/verify-email", 30000);
  }

  test::SmtpSink sink;
  std::unique_ptr<JourneyCloud> cloud;
};

TEST_P(MailJourney, TheVerificationLinkVerifies) {
  Device device;
  AppProcess app(device, cloud->device());
  ASSERT_TRUE(app.start());
  ASSERT_TRUE(signUp(app)) << app.describeScreen();
  const QString link = awaitLink("verifyEmail");
  ASSERT_FALSE(link.isEmpty());
  const test::SmtpSink::Mail& mail = sink.mails().front();
  EXPECT_EQ(mail.recipients, std::vector<QByteArray>{QByteArray("<") + kAddress + ">"});
  EXPECT_TRUE(mail.data.contains("Content-Type: text/html")) << "the mail has its HTML part";
  // The mail went out, so no page says this computer cannot send it.
  EXPECT_TRUE(app.find({{"name", "mailNotSent"}}).empty());

  if (onServer()) {
    // The server's page, as a phone's browser would open it. Opening it verifies nothing (a
    // mail scanner opens it too); its button does.
    ASSERT_TRUE(link.startsWith(cloud->device().cloud + "/v1/auth/action?")) << link.toStdString();
    QNetworkAccessManager network;
    const PageAnswer page = fetch(network, link);
    EXPECT_EQ(page.status, 200) << page.body.toStdString();
    EXPECT_TRUE(page.body.contains("Verify email address")) << page.body.toStdString();
    EXPECT_TRUE(page.policy.startsWith("default-src 'none'")) << page.policy.toStdString();
    const QString action = cloud->device().cloud + "/v1/auth/action";
    const PageAnswer verified = fetch(network, action, buttonOf(page));
    EXPECT_EQ(verified.status, 200) << verified.body.toStdString();
    EXPECT_TRUE(verified.body.contains("Email verified"));
    EXPECT_TRUE(verified.body.contains("href=\"meridale://"));
    const PageAnswer again = fetch(network, action, buttonOf(page));
    EXPECT_EQ(again.status, 400);
    EXPECT_TRUE(again.body.contains("already been used")) << again.body.toStdString();
    // A first proof of the address ends every session it did not come from: the app, told it
    // was signed out, signs in again and finds nothing left to verify.
    ASSERT_TRUE(eventually([&] { return app.location().startsWith("/welcome"); }, 20000))
        << app.describeScreen();
    app.request({{"cmd", "go"}, {"location", "/welcome"}});
    ASSERT_TRUE(openEmailForm(app, false) && fillField(app, "email", kAddress) &&
                fillField(app, "password", kOldPassword));
    ASSERT_TRUE(app.tapTo({{"name", "submit"}}, "/setup", 30000)) << app.describeScreen();
    app.quit();
    return;
  } else {
    ASSERT_TRUE(link.startsWith("meridale://auth/action?")) << link.toStdString();
    ASSERT_TRUE(app.openLink(link));
    ASSERT_FALSE(app.waitFor(kVerified, 15000).is_null()) << app.describeScreen();
    app.snapshot("verified-by-link");
    // The same link again: used up, and the app says so.
    ASSERT_TRUE(app.openLink(link));
    EXPECT_FALSE(app.waitFor({{"text", "already been used"}, {"contains", true}}, 10000).is_null())
        << app.describeScreen();
    app.snapshot("used-link");
  }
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
  ASSERT_FALSE(awaitLink("verifyEmail").isEmpty());
  ASSERT_TRUE(app.tapTo({{"text", "Sign out"}}, "/welcome", 30000)) << app.describeScreen();

  // Forgot password, from the sign-in form.
  const size_t seen = sink.mails().size();
  ASSERT_TRUE(openEmailForm(app, false));
  ASSERT_TRUE(fillField(app, "email", kAddress));
  // The link itself: its row spans the form, the link only its end.
  ASSERT_TRUE(app.tapTo({{"class", "meridale::LinkButton"}, {"in", {{"name", "forgotPassword"}}}},
                        "/forgot-password"));
  const Json view = {{"name", "forgotPasswordView"}};
  const Json edit = {{"class", "QLineEdit"}, {"in", {{"name", "email"}, {"in", view}}}};
  // The address typed on the sign-in form comes along.
  ASSERT_FALSE(app.find(edit).empty()) << app.describeScreen();
  EXPECT_EQ(app.find(edit)[0].value("value", ""), kAddress);
  ASSERT_TRUE(app.tapUntil({{"name", "reset"}, {"in", view}}, [&] {
    return !app.find({{"name", "sent"}, {"in", view}}).empty();
  })) << app.describeScreen();
  const QString link = awaitLink("resetPassword", seen);
  ASSERT_FALSE(link.isEmpty());

  if (onServer()) {
    // A form made elsewhere cannot know the token of the page the link serves, even with the
    // link's own code.
    QNetworkAccessManager elsewhere;
    QUrlQuery forged;
    forged.addQueryItem("oobCode", QUrlQuery(QUrl(link)).queryItemValue("oobCode"));
    forged.addQueryItem("csrf", "forged");
    forged.addQueryItem("password", "taken over");
    forged.addQueryItem("confirm", "taken over");
    EXPECT_EQ(fetch(elsewhere, cloud->device().cloud + "/v1/auth/action", forged).status, 403);

    // A person's browser: the form as the page serves it, under its content policy.
    if (const auto why = HeadlessBrowser::unavailableReason()) FAIL() << why->toStdString();
    HeadlessBrowser browser;
    ASSERT_TRUE(browser.ready());
    ASSERT_TRUE(browser.open(link));
    EXPECT_TRUE(browser.text().contains("Reset your password")) << browser.text().toStdString();
    ASSERT_TRUE(browser.clickAndWait("#continue"));
    EXPECT_TRUE(browser.text().contains("Choose a new password")) << browser.text().toStdString();
    ASSERT_TRUE(browser.fill("#password", kNewPassword));
    ASSERT_TRUE(browser.fill("#confirm", kNewPassword));
    ASSERT_TRUE(browser.clickAndWait("#save"));
    EXPECT_TRUE(browser.text().contains("Your password has been changed"))
        << browser.text().toStdString();
    EXPECT_TRUE(browser.policyViolations().isEmpty())
        << browser.policyViolations().join('\n').toStdString();
  } else {
    ASSERT_TRUE(app.openLink(link));
    ASSERT_TRUE(app.reaches("/reset-password")) << app.describeScreen();
    app.snapshot("new-password-page");
    ASSERT_TRUE(fillField(app, "password", kNewPassword));
    ASSERT_TRUE(fillField(app, "confirmPassword", kNewPassword));
    // The reset proved the address: signed in with the new password, the account goes on to
    // its set-up with nothing left to verify. The old password's refusal is the server's part.
    ASSERT_TRUE(app.tapTo({{"name", "save"}}, "/setup", 30000)) << app.describeScreen();
    app.quit();
    return;
  }

  // Back at the start, signed out: the old password no longer signs in, the new one does.
  app.request({{"cmd", "go"}, {"location", "/welcome"}});
  ASSERT_TRUE(openEmailForm(app, false) && fillField(app, "email", kAddress) &&
              fillField(app, "password", kOldPassword));
  // Sent once from the keyboard and not tapped again: a tap made while the slow password check
  // runs would clear its answer, and repeated wrong passwords lock the account for a while.
  const Json password = {{"class", "QLineEdit"}, {"in", {{"name", "password"}}}};
  Json submit = password;
  submit["cmd"] = "key";
  submit["key"] = "Return";
  app.expectOk(submit);
  EXPECT_FALSE(app.waitFor({{"name", "errorText"}}, 30000).is_null())
      << "the old password still signs in\n"
      << app.describeScreen();
  EXPECT_EQ(app.location(), "/sign-in");
  ASSERT_TRUE(app.click(password));
  app.expectOk({{"cmd", "key"},
                {"key", "A"},
                {"control", true},
                {"class", "QLineEdit"},
                {"in", {{"name", "password"}}}});
  app.expectOk({{"cmd", "type"}, {"text", kNewPassword}, {"into", password}});
  app.expectOk(submit);
  // The reset proved the address, so nothing waits for a verification.
  ASSERT_TRUE(app.reaches("/setup", 30000)) << app.describeScreen();
  app.quit();
}

INSTANTIATE_TEST_SUITE_P(Clouds, MailJourney,
                         ::testing::Values(CloudBackend::embedded, CloudBackend::server),
                         cloudBackendName);

}  // namespace
}  // namespace meridale::e2e
