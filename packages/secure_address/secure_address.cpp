/*
 * Judges a URL by its scheme and the text of its host, without any name lookup.
 */
#include "packages/secure_address/secure_address.h"

#include <QHostAddress>

namespace meridale {

bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  // Text that is no IP literal gives a null address, so `localhost.example.org` is refused.
  return !address.isNull() && address.isLoopback();
}

bool isSecureOrLoopback(const QUrl& url) {
  const QString scheme = url.scheme().toLower();
  return scheme == QLatin1String("https") ||
         (scheme == QLatin1String("http") && isLoopbackHost(url.host()));
}

}  // namespace meridale
