/*
 * Drives the pages behind mailed links over loopback HTTP: a test has the server send a mail,
 * takes the link from the mail's file, fetches the page and posts its hidden fields back with its
 * cookie. What the page claims is then checked against the JSON endpoints, by signing in or by
 * reading the user's state. Each test starts on a new database, and the account from signUp() has
 * to exist before a mail can be asked for. A fetched page can be posted more than once, which is
 * how the tests show that a code has been used up.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>

#include "server/tests/cloud_server_fixture.h"

namespace meridale {
namespace {

// What a test keeps of one answer. The status stays 0 when no HTTP status came, and the cookie is
// the whole Set-Cookie header, attributes included.
struct Page {
  int status = 0;
  QString body;
  QByteArray policy;
  QByteArray cookie;
};

// Waits in a nested event loop, because a network reply makes progress through events, and so
// gives the tests a plain blocking call.
Page finish(QNetworkReply* reply) {
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  // Ends the wait after 20 seconds, so a stuck request gives back whatever has come instead of
  // hanging the run. With the loop as its context, the timer is dropped once this function
  // returns.
  QTimer::singleShot(20'000, &loop, &QEventLoop::quit);
  loop.exec();
  Page page{reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
            QString::fromUtf8(reply->readAll()), reply->rawHeader("Content-Security-Policy"),
            reply->rawHeader("Set-Cookie")};
  reply->deleteLater();
  return page;
}

// A server whose mails link to its own pages, driven as a browser would with plain requests.
class ActionPageTest : public testing::Test {
 protected:
  using ordered_json = nlohmann::ordered_json;

  void SetUp() override { start({}); }

  // Puts a server on a new, empty database. A test may call it again to change options; accounts
  // made on the earlier server are then gone, while the mail folder stays the same.
  void start(const std::function<void(CloudServer::Options&)>& adjust) {
    m_server.reset();
    CloudServer::Options options{.databaseUrl = PostgresFixture::instance().createDatabase(),
                                 .signingKey = kTestSigningKey,
                                 .mailFolder = m_mail.path(),
                                 .publicOrigin = "https://cloud.example.test",
                                 .passwordIterations = 1000};
    // SetUp() passes an empty function, and calling one would throw.
    if (adjust) adjust(options);
    m_server = std::make_unique<CloudServer>(std::move(options));
  }

  QString base() const { return QString("http://127.0.0.1:%1").arg(m_server->port()); }

  // The newest mail's link, on the server's public origin.
  QString takeLink() {
    // Does not wait for a mail: its file has to be there by the time the request that sent it is
    // answered. The last name in sorted order counts as the newest.
    QDir folder(m_mail.path());
    const QStringList names = folder.entryList(QDir::Files, QDir::Name);
    EXPECT_FALSE(names.isEmpty());
    if (names.isEmpty()) return {};
    QFile file(folder.filePath(names.last()));
    file.open(QIODevice::ReadOnly);
    const QString text = QString::fromUtf8(file.readAll());
    // Removed so that a later call cannot hand out the same link again.
    file.remove();
    // The link fills a line of its own; the carriage return that ends the line is matched outside
    // the capture, so it does not become part of the code.
    return QRegularExpression(R"(^(\S+oobCode=\S+)\r$)", QRegularExpression::MultilineOption)
        .match(text)
        .captured(1);
  }

  // The link names the public origin, where nothing listens during a test, so its path and query
  // alone are kept and sent to the local port.
  Page get(const QString& link) {
    const QUrl url(link);
    return finish(m_network.get(QNetworkRequest(QUrl(base() + url.path() + "?" + url.query()))));
  }

  // As the proxy passes on a request from `source`.
  Page getFrom(const QByteArray& source, const QString& pathAndQuery) {
    QNetworkRequest request(QUrl(base() + pathAndQuery));
    request.setRawHeader("X-Real-IP", source);
    return finish(m_network.get(request));
  }

  // From a manager of its own: only `cookie` goes with the post, none the page set.
  Page postForm(const QUrlQuery& form, const QByteArray& cookie, const QByteArray& source = {}) {
    QNetworkAccessManager network;
    QNetworkRequest request(QUrl(base() + "/v1/auth/action"));
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/x-www-form-urlencoded");
    if (!cookie.isEmpty()) request.setRawHeader("Cookie", cookie);
    if (!source.isEmpty()) request.setRawHeader("X-Real-IP", source);
    // Encoded as browsers encode forms: a space as "+", a "+" as "%2B".
    QByteArray body;
    // Spaces are spared from percent-encoding and turned into "+" afterwards, when a real "+" is
    // already "%2B": "new secret+1" goes out as "new+secret%2B1".
    for (const auto& [name, value] : form.queryItems(QUrl::FullyDecoded))
      body += (body.isEmpty() ? "" : "&") + name.toUtf8() + "=" +
              value.toUtf8().toPercentEncoding(" ").replace(' ', '+');
    return finish(network.post(request, body));
  }

  std::string signUp() {
    const auto answer = post(m_server->port(), "/v1/auth/signUp",
                             {{"email", "ann@example.org"}, {"password", "secret1"}});
    return answer.body.value("sessionToken", std::string());
  }

  int signIn(const std::string& password) {
    return post(m_server->port(), "/v1/auth/signIn",
                {{"email", "ann@example.org"}, {"password", password}})
        .status;
  }

  // Presses the page's button: posts its hidden fields with the cookie it set.
  Page press(const Page& page) {
    QUrlQuery fields;
    // Captures the values as they stand in the HTML, without undoing entities, which suits codes
    // and tokens made of plain characters.
    static const QRegularExpression hidden(
        "<input type=\"hidden\" name=\"([a-zA-Z]+)\" value=\"([^\"]*)\">");
    for (auto match = hidden.globalMatch(page.body); match.hasNext();) {
      const auto field = match.next();
      fields.addQueryItem(field.captured(1), field.captured(2));
    }
    EXPECT_TRUE(fields.hasQueryItem("csrf")) << page.body.toStdString();
    // A browser sends back the name and value without the attributes: "meridale_form=abc; Secure"
    // becomes "meridale_form=abc".
    return postForm(fields, page.cookie.split(';').first());
  }

  // Asks the server for the user anew, so the answer rests on the stored account and not on what a
  // page said.
  bool verified(const std::string& session) {
    return post(m_server->port(), "/v1/auth/token", {{"sessionToken", session}})
        .body["user"]
        .value("emailVerified", false);
  }

  // The code hidden in the password form, which differs from the one in the mailed link.
  static QString formCodeOf(const Page& form) {
    return QRegularExpression("name=\"oobCode\" value=\"([^\"]+)\"").match(form.body).captured(1);
  }

  // Expects a policy that blocks everything by default and admits styles by nonce, and a body
  // without a script tag. Directives after the nonce are not compared.
  static void expectSafe(const Page& page) {
    EXPECT_TRUE(page.policy.startsWith("default-src 'none'; style-src 'nonce-"))
        << page.policy.toStdString();
    EXPECT_FALSE(page.body.contains("<script"));
  }

  // Declared before the server, so the folder is deleted after the server is destroyed.
  QTemporaryDir m_mail;
  QNetworkAccessManager m_network;
  std::unique_ptr<CloudServer> m_server;
};

// A mail scanner or a link preview fetches the link as well: only the person's button, which
// posts, verifies the address.
TEST_F(ActionPageTest, TheVerificationLinkVerifiesOnlyByItsButtonAndOnlyOnce) {
  const std::string session = signUp();
  post(m_server->port(), "/v1/auth/sendVerification", {{"sessionToken", session}});
  const QString link = takeLink();
  ASSERT_TRUE(
      link.startsWith("https://cloud.example.test/v1/auth/action?mode=verifyEmail&oobCode="))
      << link.toStdString();
  const Page fetched = get(link);
  EXPECT_EQ(fetched.status, 200) << fetched.body.toStdString();
  EXPECT_TRUE(fetched.body.contains("<form method=\"post\"")) << fetched.body.toStdString();
  expectSafe(fetched);
  const Page opened = get(link);
  EXPECT_EQ(opened.status, 200) << "the fetch used up the code";
  EXPECT_FALSE(verified(session)) << "a GET verified the address";

  // Posts the link's mode and code with neither token nor cookie. The refusal must also leave the
  // code unspent, since the press that follows needs it.
  const Page elsewhere = postForm(QUrlQuery(QUrl(link)), {});
  EXPECT_EQ(elsewhere.status, 403) << "a post without the page's cookie";
  const Page pressed = press(opened);
  EXPECT_EQ(pressed.status, 200) << pressed.body.toStdString();
  EXPECT_TRUE(pressed.body.contains("Email verified"));
  EXPECT_TRUE(pressed.body.contains("href=\"meridale://open\"")) << "it offers the app";
  expectSafe(pressed);
  // Sends the same token and cookie that just succeeded, so the 400 can only come from the spent
  // code.
  const Page again = press(opened);
  EXPECT_EQ(again.status, 400);
  EXPECT_TRUE(again.body.contains("already been used"));
  EXPECT_EQ(get(link).status, 400);
}

TEST_F(ActionPageTest, TheResetFormSetsTheNewPasswordOnlyWithItsOwnToken) {
  signUp();
  post(m_server->port(), "/v1/auth/sendReset", {{"email", "ann@example.org"}});
  const QString link = takeLink();
  // Pressing the link's button does not change the password yet; it answers with the form that
  // asks for one.
  const Page form = press(get(link));
  ASSERT_EQ(form.status, 200) << form.body.toStdString();
  expectSafe(form);
  // A password manager files the new password under the account's address.
  EXPECT_TRUE(form.body.contains(
      "type=\"email\" autocomplete=\"username\" value=\"ann@example.org\" readonly"))
      << form.body.toStdString();
  const QString csrf =
      QRegularExpression("name=\"csrf\" value=\"([^\"]+)\"").match(form.body).captured(1);
  ASSERT_FALSE(csrf.isEmpty());
  // Rebuilt from the hidden field: the post is accepted when cookie and field carry the same
  // token.
  const QByteArray cookie = "meridale_form=" + csrf.toLatin1();

  QUrlQuery fields;
  fields.addQueryItem("mode", "resetPassword");
  fields.addQueryItem("oobCode", formCodeOf(form));
  fields.addQueryItem("csrf", csrf);
  // Holds a space and a plus sign, so the later sign-in also proves that the server decodes form
  // fields correctly.
  fields.addQueryItem("password", "new secret+1");
  fields.addQueryItem("confirm", "other");
  EXPECT_EQ(postForm(fields, {}).status, 403) << "a post without the form's cookie";
  // A mismatch must not spend the form's code, because the corrected post below uses it again.
  const Page mismatch = postForm(fields, cookie);
  EXPECT_EQ(mismatch.status, 400);
  EXPECT_TRUE(mismatch.body.contains("Passwords do not match"));

  // Adding an item appends it, so the old value has to go first or the form would carry two.
  fields.removeAllQueryItems("confirm");
  fields.addQueryItem("confirm", "new secret+1");
  const Page done = postForm(fields, cookie);
  EXPECT_EQ(done.status, 200) << done.body.toStdString();
  EXPECT_TRUE(done.body.contains("Password changed"));
  expectSafe(done);
  EXPECT_EQ(signIn("new secret+1"), 200);
  EXPECT_NE(signIn("secret1"), 200);
  EXPECT_EQ(postForm(fields, cookie).status, 400) << "the code is used up";
}

// The link's code may be kept where the mail's link went (a proxy's log, a history): a fetch
// leaves it for the person, and once the person went on only the form's own code sets a
// password.
TEST_F(ActionPageTest, AResetLinkIsUsedUpOnlyByItsButtonAndItsFormIsSafe) {
  signUp();
  post(m_server->port(), "/v1/auth/sendReset", {{"email", "ann@example.org"}});
  const QString link = takeLink();
  const QString linkCode = QUrlQuery(QUrl(link)).queryItemValue("oobCode");
  const Page fetched = get(link);
  ASSERT_EQ(fetched.status, 200) << fetched.body.toStdString();
  EXPECT_FALSE(fetched.body.contains("type=\"password\"")) << "the fetch opened the form";
  EXPECT_TRUE(fetched.cookie.contains("SameSite=Strict")) << fetched.cookie.toStdString();
  EXPECT_TRUE(fetched.cookie.contains("; Secure")) << "the origin is https";
  const Page opened = get(link);
  ASSERT_EQ(opened.status, 200) << "the fetch used up the code";
  const Page form = press(opened);
  ASSERT_EQ(form.status, 200) << form.body.toStdString();
  EXPECT_FALSE(form.body.contains(linkCode));
  const Page reopened = press(opened);
  EXPECT_EQ(reopened.status, 400);
  EXPECT_TRUE(reopened.body.contains("already been used"));
  EXPECT_EQ(get(link).status, 400);

  QUrlQuery fields;
  fields.addQueryItem("oobCode", linkCode);
  // Any token passes as long as the cookie repeats it, so the 400 below is about the link's spent
  // code and not a 403 for the token.
  fields.addQueryItem("csrf", "x");
  fields.addQueryItem("password", "new-secret1");
  fields.addQueryItem("confirm", "new-secret1");
  EXPECT_EQ(postForm(fields, "meridale_form=x").status, 400) << "the link's code still works";
  EXPECT_EQ(signIn("new-secret1"), 401);

  // A form token is echoed only escaped (the cookie holds it as the server reads the field).
  const QByteArray token = "x\"><b>injected</b>";
  const QByteArray read = QUrlQuery("csrf=" + QString::fromLatin1(token.toPercentEncoding()))
                              .queryItemValue("csrf")
                              .toLatin1();
  // Makes sure the markup survives the decoding; otherwise the last check would pass without
  // having tested the escaping.
  ASSERT_TRUE(read.contains("<b>injected")) << read.toStdString();
  fields.removeAllQueryItems("oobCode");
  fields.removeAllQueryItems("csrf");
  fields.removeAllQueryItems("confirm");
  fields.addQueryItem("oobCode", formCodeOf(form));
  fields.addQueryItem("csrf", QString::fromLatin1(token));
  // Differs from the password on purpose: the server then shows the form again, with the posted
  // token in it, and the form's code stays unspent.
  fields.addQueryItem("confirm", "other");
  const Page mismatch = postForm(fields, "meridale_form=" + read);
  EXPECT_EQ(mismatch.status, 400) << mismatch.body.toStdString();
  EXPECT_TRUE(mismatch.body.contains("Passwords do not match"));
  EXPECT_FALSE(mismatch.body.contains("<b>injected")) << mismatch.body.toStdString();
}

TEST_F(ActionPageTest, LinksTriedInABurstAreRefusedPerSourceAddress) {
  start([](CloudServer::Options& options) {
    options.authRequestsPerWindow = 3;
    options.trustedProxies = {"127.0.0.1"};
  });
  // Guessed codes: each is refused, until the address has used up its window.
  const QString guess = "/v1/auth/action?mode=resetPassword&oobCode=guess-";
  // Requests 0 to 2 use up the limit of 3 and get 400 for their unknown codes; the fourth gets 429
  // before its code matters.
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(getFrom("203.0.113.7", guess + QString::number(i)).status, 400) << i;
  const Page refused = getFrom("203.0.113.7", guess + "3");
  EXPECT_EQ(refused.status, 429);
  EXPECT_TRUE(refused.body.contains("Too many tries. Please wait a while and try again."))
      << refused.body.toStdString();
  expectSafe(refused);
  // The form's post counts against the same address, and is answered with the page too.
  QUrlQuery fields;
  // Carries no token or cookie, which would otherwise mean 403, so the 429 shows that the limit is
  // checked first.
  fields.addQueryItem("oobCode", "guess-4");
  const Page posted = postForm(fields, {}, "203.0.113.7");
  EXPECT_EQ(posted.status, 429);
  EXPECT_TRUE(posted.body.contains("Too many tries."));
  // Another address behind the same proxy is still served.
  EXPECT_EQ(getFrom("198.51.100.2", guess + "5").status, 400);
}

}  // namespace
}  // namespace meridale
