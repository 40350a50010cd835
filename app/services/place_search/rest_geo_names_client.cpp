/*
 * Turns a name or coordinate search into one HTTP request to a configured backend and reads places
 * from the JSON answer. Both searches take the same path: procedureUrl checks the address, request
 * adds the key headers, send waits for the reply under a deadline, and readRows builds the result.
 * A bad address, a failed transfer or an unusable answer is thrown as a PlaceSearchError whose
 * Kind depends on how far the request got. The searches are coroutines, so whatever they use after
 * a co_await has to outlive the wait.
 */
#include "app/services/place_search/rest_geo_names_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QTimer>
#include <QUrlQuery>

#include "packages/secure_address/secure_address.h"
#include "packages/tamsel/bounded_json.h"

namespace meridale {

using nlohmann::ordered_json;
using Kind = PlaceSearchError::Kind;

namespace {

// Escapes all but letters, digits and "-._~", so "a&b=c #1" becomes "a%26b%3Dc%20%231" and stays
// one query value.
QByteArray encoded(const QString& value) { return QUrl::toPercentEncoding(value); }

// send asks this only when no HTTP status arrived. The listed errors concern reaching the host or
// proxy; the others, a failed TLS handshake among them, count as refused.
Kind kindOf(QNetworkReply::NetworkError error) {
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::RemoteHostClosedError:
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::TimeoutError:
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::UnknownNetworkError:
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
      return Kind::offline;
    default:
      return Kind::refused;
  }
}

}  // namespace

SupabaseGeoNamesClient::SupabaseGeoNamesClient(std::string url, std::string anonKey,
                                               std::string nameProcedure,
                                               std::string coordinatesProcedure,
                                               std::optional<std::string> configId,
                                               std::chrono::milliseconds requestTimeout)
    : m_url(std::move(url)),
      m_anonKey(std::move(anonKey)),
      m_nameProcedure(std::move(nameProcedure)),
      m_coordinatesProcedure(std::move(coordinatesProcedure)),
      m_configId(std::move(configId)),
      m_requestTimeout(requestTimeout),
      m_network(std::make_unique<QNetworkAccessManager>()) {
  // procedureUrl checks only the address it builds, so a redirect followed automatically would
  // lead to one it has not checked.
  m_network->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
}

std::string SupabaseGeoNamesClient::tag() const {
  // With the id "eu" the prefix is "[eu] ".
  return m_configId ? "[" + *m_configId + "] " : std::string();
}

std::optional<QUrl> SupabaseGeoNamesClient::procedureUrl(const std::string& procedure) const {
  QString base = QString::fromStdString(m_url);
  while (base.endsWith('/')) base.chop(1);
  // Strict mode makes a malformed address invalid instead of repairing it.
  QUrl url(base + "/rest/v1/rpc/" + QString::fromStdString(procedure), QUrl::StrictMode);
  // An empty backend address leaves only the path, which parses but has no host. Credentials
  // inside the address are turned down too.
  if (!url.isValid() || url.host().isEmpty() || !url.userInfo().isEmpty()) return std::nullopt;
  // The key travels with every request: never in the clear, except to this machine.
  if (isSecureOrLoopback(url)) return url;
  return std::nullopt;
}

QNetworkRequest SupabaseGeoNamesClient::request(const QUrl& url) const {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  request.setRawHeader("apikey", QByteArray::fromStdString(m_anonKey));
  request.setRawHeader("Authorization", "Bearer " + QByteArray::fromStdString(m_anonKey));
  request.setRawHeader("Accept", "application/json");
  return request;
}

QCoro::Task<std::vector<GeoNameModel>> SupabaseGeoNamesClient::searchByName(QString query,
                                                                            int limit) {
  // The coroutine frame holds this reference, so the client and its network manager survive the
  // wait even if the caller drops the client. It requires the client to be owned by a shared_ptr.
  const auto self = shared_from_this();
  const QString text = query.trimmed().toLower();
  logDebug(tag() + "Calling Supabase function " + m_nameProcedure +
           " with query: " + text.toStdString());
  auto url = procedureUrl(m_nameProcedure);
  if (!url)
    throw PlaceSearchError(Kind::refused, "The place search address is not https: " + m_url);
  // Built by hand: QUrlQuery leaves "&" and "=" in values as they are.
  url->setQuery(QString::fromLatin1("search_text=" + encoded(text) +
                                    "&max_results=" + QByteArray::number(limit)),
                QUrl::StrictMode);
  const auto answer = co_await send(m_network->get(request(*url)));
  co_return readRows(answer, tag());
}

QCoro::Task<std::vector<GeoNameModel>> SupabaseGeoNamesClient::searchByCoordinates(
    int limit, double latitude, double longitude) {
  const auto self = shared_from_this();
  logDebug(tag() + "Calling Supabase function " + m_coordinatesProcedure +
           " with coords: " + coordinateText(latitude, longitude));
  const auto url = procedureUrl(m_coordinatesProcedure);
  if (!url)
    throw PlaceSearchError(Kind::refused, "The place search address is not https: " + m_url);
  QNetworkRequest post = request(*url);
  post.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  const ordered_json body{{"lat", latitude}, {"lon", longitude}, {"limit_count", limit}};
  const auto answer = co_await send(m_network->post(post, QByteArray::fromStdString(body.dump())));
  co_return readRows(answer, tag());
}

QCoro::Task<ordered_json> SupabaseGeoNamesClient::send(QNetworkReply* reply) {
  // The coroutine may resume from within the reply's own finished signal, where deleting it at
  // once is not allowed, so deletion is left to the event loop.
  std::unique_ptr<QNetworkReply, void (*)(QNetworkReply*)> owned(
      reply, [](QNetworkReply* r) { r->deleteLater(); });
  bool timedOut = false;
  QTimer deadline;
  deadline.setSingleShot(true);
  // The flag is set before abort(), because abort() finishes the reply and the code after the wait
  // reads the flag.
  QObject::connect(&deadline, &QTimer::timeout, reply, [&] {
    timedOut = true;
    reply->abort();
  });
  deadline.start(m_requestTimeout);
  co_await qCoro(reply).waitForFinished();
  deadline.stop();

  // Checked before the reply's error: an aborted reply also carries one, which kindOf would report
  // as refused.
  if (timedOut) throw PlaceSearchError(Kind::timeout, "The place search did not answer in time");
  // Without an HTTP answer the attribute is empty and reads as 0. A 500 sets both an error and a
  // status, and is judged by the status below.
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  if (reply->error() != QNetworkReply::NoError && status == 0)
    throw PlaceSearchError(kindOf(reply->error()), reply->errorString().toStdString());
  if (status < 200 || status >= 300)
    throw PlaceSearchError(Kind::refused,
                           "The place search answered with status " + std::to_string(status));
  // Bad input comes back as a discarded value, not as an exception. JSON of the wrong shape passes
  // here and is left to readRows.
  auto answer = parseBoundedJsonOrDiscarded(reply->readAll().toStdString());
  if (answer.is_discarded())
    throw PlaceSearchError(Kind::badAnswer, "The place search answered with no JSON");
  co_return answer;
}

}  // namespace meridale
