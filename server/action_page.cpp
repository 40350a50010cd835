/*
 * Builds the HTML pages for the links in mails and returns them as UTF-8 bytes. Each page function
 * escapes the values it was given, fills a body template and hands it to page(), which adds the
 * head, the style and the title. The functions keep no state. The caller passes one nonce per
 * answer and must put the same one into contentSecurityPolicy(), or the browser drops the style.
 * The hidden field names are a contract with CloudServer::handleActionForm, which reads them back.
 */
#include "server/action_page.h"

namespace meridale::action_page {

namespace {

constexpr const char* kStyle =
    "body{font-family:sans-serif;max-width:28rem;margin:3rem auto;padding:0 1rem;color:#1c1b1f}"
    "h1{font-size:1.4rem}label{display:block;margin-top:1rem}"
    "input{width:100%;padding:.5rem;font-size:1rem;box-sizing:border-box}"
    "button,a.open{display:inline-block;margin-top:1.2rem;padding:.6rem 1.2rem;"
    "font-size:1rem;border-radius:.5rem;border:0;background:#3b5bdb;color:#fff;"
    "text-decoration:none}.error{color:#b3261e}";

// Turns <, >, & and double quotes into entities but leaves single quotes alone, so attributes in
// the templates must stay in double quotes.
QString escaped(const QString& text) { return text.toHtmlEscaped(); }

// The title is escaped here, but the body goes in as finished markup: callers must have escaped
// each value inside it.
QByteArray page(const QString& title, const QString& body, const QByteArray& nonce) {
  // One arg() call with four values replaces the markers in a single pass. With chained calls, a
  // "%2" typed into a value in the body would be replaced too.
  return QStringLiteral(
             "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
             "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
             "<meta name=\"referrer\" content=\"no-referrer\">"
             "<title>%1</title><style nonce=\"%2\">%3</style></head>\n<body>\n<h1>%1</h1>\n%4\n"
             "</body></html>\n")
      .arg(escaped(title), QString::fromLatin1(nonce), QString::fromLatin1(kStyle), body)
      .toUtf8();
}

}  // namespace

// default-src does not cover form targets, the base address or framing, so those three are named
// separately.
QByteArray contentSecurityPolicy(const QByteArray& nonce) {
  return "default-src 'none'; style-src 'nonce-" + nonce +
         "'; form-action 'self'; base-uri 'none'; frame-ancestors 'none'";
}

QByteArray messagePage(const QString& title, const QString& message, const QByteArray& nonce) {
  return page(title,
              QStringLiteral("<p id=\"message\">%1</p>\n"
                             "<p><a class=\"open\" id=\"open\" href=\"meridale://open\">Open "
                             "Meridale</a></p>")
                  .arg(escaped(message)),
              nonce);
}

// Each mode other than "verifyEmail" gets the reset wording, so the caller has to refuse unknown
// modes first, as handleActionPage does.
QByteArray actionButton(const QString& mode, const QString& code, const QString& action,
                        const QByteArray& csrf, const QByteArray& nonce) {
  const bool verify = mode == QLatin1String("verifyEmail");
  const QString text = verify ? QStringLiteral("Confirm that this is your email address.")
                              : QStringLiteral("Choose a new password for your Meridale account.");
  // Without this field handleActionForm would take the click for the filled-in password form and
  // try a reset with an empty password.
  const QString step = verify
                           ? QString()
                           : QStringLiteral("<input type=\"hidden\" name=\"step\" value=\"%1\">\n")
                                 .arg(QLatin1String(kOpenStep));
  const QString body =
      QStringLiteral(
          "<p>%1</p>\n<form method=\"post\" action=\"%2\">\n"
          "<input type=\"hidden\" name=\"mode\" value=\"%3\">\n"
          "<input type=\"hidden\" name=\"oobCode\" value=\"%4\">\n"
          "<input type=\"hidden\" name=\"csrf\" value=\"%5\">\n%6"
          "<button type=\"submit\" id=\"continue\">%7</button>\n</form>")
          .arg(escaped(text), escaped(action), escaped(mode), escaped(code),
               escaped(QString::fromLatin1(csrf)), step,
               verify ? QStringLiteral("Verify email address") : QStringLiteral("Continue"));
  return page(verify ? QStringLiteral("Verify your email") : QStringLiteral("Reset your password"),
              body, nonce);
}

// Sends no `step`, which is how handleActionForm tells this form from the button page.
QByteArray resetForm(const QString& email, const QString& code, const QString& action,
                     const QByteArray& csrf, const QString& error, const QByteArray& nonce) {
  // Each piece is filled before it is joined, so a "%1" in the address is not seen by a later
  // arg().
  QString body = QStringLiteral("<p>Enter a new password for %1.</p>\n").arg(escaped(email));
  if (!error.isEmpty())
    body += QStringLiteral("<p class=\"error\" id=\"error\">%1</p>\n").arg(escaped(error));
  // The username field has no name, so it is not posted. The minlength checks run in the browser
  // alone; the server's own refusal comes back through `error`.
  body += QStringLiteral(
              "<form method=\"post\" action=\"%1\">\n"
              "<input type=\"hidden\" name=\"mode\" value=\"resetPassword\">\n"
              "<input type=\"hidden\" name=\"oobCode\" value=\"%2\">\n"
              "<input type=\"hidden\" name=\"csrf\" value=\"%3\">\n"
              // A password manager saves the new password under this account's address.
              "<input hidden id=\"username\" type=\"email\" autocomplete=\"username\" "
              "value=\"%4\" readonly>\n"
              "<label for=\"password\">Password</label>"
              "<input id=\"password\" name=\"password\" type=\"password\" "
              "autocomplete=\"new-password\" required minlength=\"6\">\n"
              "<label for=\"confirm\">Confirm password</label>"
              "<input id=\"confirm\" name=\"confirm\" type=\"password\" "
              "autocomplete=\"new-password\" required minlength=\"6\">\n"
              "<button type=\"submit\" id=\"save\">Save password</button>\n</form>")
              .arg(escaped(action), escaped(code), escaped(QString::fromLatin1(csrf)),
                   escaped(email));
  return page(QStringLiteral("Choose a new password"), body, nonce);
}

// Returns plain text that the page functions escape. Codes without a case here, such as
// "internal-error", get the last sentence.
QString refusalText(const std::string& code) {
  if (code == "expired-action-code")
    return QStringLiteral("This link has expired. Please ask for a new one in Meridale.");
  if (code == "invalid-action-code")
    return QStringLiteral(
        "This link has already been used or is not valid. Please ask for a new one in Meridale.");
  if (code == "weak-password") return QStringLiteral("Password should be at least 6 characters");
  if (code == "too-many-requests")
    return QStringLiteral("Too many tries. Please wait a while and try again.");
  return QStringLiteral("The link could not be used. Please try again later.");
}

}  // namespace meridale::action_page
