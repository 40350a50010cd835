#pragma once

#include <QByteArray>
#include <QString>
#include <string>

namespace meridale {

/// The small self-contained pages behind the mails' https links: no script, no outside
/// resource, one inline style allowed by its nonce.
namespace action_page {

/// The Content-Security-Policy of a page whose style has `nonce`.
QByteArray contentSecurityPolicy(const QByteArray& nonce);

/// A page with `title` and `message` and the "Open Meridale" link.
QByteArray messagePage(const QString& title, const QString& message, const QByteArray& nonce);

/// The `step` a reset link's button posts: it trades the link's code for the form's.
inline constexpr const char* kOpenStep = "open";

/// The page a link opens: a button that posts `mode` and `code` to `action` with the form
/// token `csrf` (for a reset, with `kOpenStep`).
QByteArray actionButton(const QString& mode, const QString& code, const QString& action,
                        const QByteArray& csrf, const QByteArray& nonce);

/// The new-password form for `code`, posting to `action` with the form token `csrf`; `error`
/// above the fields when not empty.
QByteArray resetForm(const QString& email, const QString& code, const QString& action,
                     const QByteArray& csrf, const QString& error, const QByteArray& nonce);

/// The message for an action refused with the auth error `code`.
QString refusalText(const std::string& code);

}  // namespace action_page
}  // namespace meridale
