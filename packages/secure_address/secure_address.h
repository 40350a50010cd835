#pragma once

#include <QString>
#include <QUrl>

namespace meridale {

/// Whether `host` names this machine: "localhost" in any case, or a loopback address.
bool isLoopbackHost(const QString& host);

/// Whether what is sent to `url` stays out of sight of the network: https, or plain http to
/// this machine only (the tests' loopback servers).
bool isSecureOrLoopback(const QUrl& url);

}  // namespace meridale
