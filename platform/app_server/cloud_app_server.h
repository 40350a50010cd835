#pragma once

#include <QString>
#include <QUrl>

namespace meridale {

/// The application server's base address on the meridale-cloud server at `cloud`, for
/// ServerApiClient (start-up sets it with `ServerApiClient::setBaseAddressOverride`).
QString cloudAppServerAddress(const QUrl& cloud);

}  // namespace meridale
