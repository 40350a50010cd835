#pragma once

#include <QUrl>

class QWidget;

namespace meridale {

/// Whether a link of the release notes may be opened: release notes come from the cloud, so
/// only web pages (http, https) and new mails (mailto) are, never other schemes.
bool isOpenableChangelogLink(const QUrl& url);

/// Opens an openable `url` through the URL opener above `context`; a link without target or
/// of another scheme opens nothing. Answers whether it was handed to the opener.
bool openChangelogLink(const QWidget* context, const QUrl& url);

}  // namespace meridale
