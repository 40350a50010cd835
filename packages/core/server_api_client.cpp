#include "packages/core/server_api_client.h"

#include <QCoro/QCoroNetworkReply>
#include <QLoggingCategory>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QStringDecoder>
#include <algorithm>
#include <mutex>
#include <stdexcept>

#include "meridale_config.h"
#include "packages/core/http_response_exception.h"
#include "packages/secure_address/secure_address.h"
#include "packages/tamsel/errors.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

// The platform's development log, not the application's logger.
Q_LOGGING_CATEGORY(lcServerApi, "meridale.server_api")

constexpr const char* kEnvironmentVariable = "MERIDALE_APP_SERVER_URL";
constexpr const char* kNotAnObject = "the answer is JSON but not an object";
constexpr const char* kInvalidText = "the answer's body is not valid ";
constexpr const char* kLeavesOrigin = "the path leaves the application server's origin";

enum class Charset { utf8, latin1, ascii };

// IANA names and aliases of the charsets we decode, in lower case.
struct CharsetName {
  const char* name;
  Charset charset;
};
constexpr CharsetName kCharsetNames[] = {
    {"utf-8", Charset::utf8},           {"csutf8", Charset::utf8},
    {"iso-8859-1", Charset::latin1},    {"iso_8859-1:1987", Charset::latin1},
    {"iso-ir-100", Charset::latin1},    {"iso_8859-1", Charset::latin1},
    {"latin1", Charset::latin1},        {"l1", Charset::latin1},
    {"ibm819", Charset::latin1},        {"cp819", Charset::latin1},
    {"csisolatin1", Charset::latin1},   {"us-ascii", Charset::ascii},
    {"iso-ir-6", Charset::ascii},       {"ansi_x3.4-1968", Charset::ascii},
    {"ansi_x3.4-1986", Charset::ascii}, {"iso_646.irv:1991", Charset::ascii},
    {"iso646-us", Charset::ascii},      {"us", Charset::ascii},
    {"ibm367", Charset::ascii},         {"cp367", Charset::ascii},
    {"csascii", Charset::ascii},
};

// The charset of a Content-Type header: its known charset parameter, else UTF-8 for plain
// "application/json", else ISO-8859-1 (also for a missing header or an unknown charset).
Charset charsetOf(const QByteArray& contentType) {
  const QList<QByteArray> parts = contentType.split(';');
  const QByteArray mime = parts.value(0).trimmed().toLower();
  for (qsizetype i = 1; i < parts.size(); ++i) {
    const QByteArray parameter = parts[i].trimmed();
    const qsizetype equals = parameter.indexOf('=');
    if (equals < 0 || parameter.left(equals).trimmed().toLower() != "charset") continue;
    QByteArray value = parameter.mid(equals + 1).trimmed();
    if (value.size() >= 2 && value.startsWith('"') && value.endsWith('"')) {
      value = value.mid(1, value.size() - 2);
    }
    value = value.toLower();
    for (const CharsetName& known : kCharsetNames) {
      if (value == known.name) return known.charset;
    }
    return Charset::latin1;
  }
  return mime == "application/json" ? Charset::utf8 : Charset::latin1;
}

// The body as text in its charset; throws std::runtime_error for bytes invalid in it.
QString decodeBody(const QByteArray& bytes, const QByteArray& contentType) {
  switch (charsetOf(contentType)) {
    case Charset::utf8: {
      QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
      QString text = decoder.decode(bytes);
      if (decoder.hasError()) throw std::runtime_error(std::string(kInvalidText) + "UTF-8");
      return text;
    }
    case Charset::ascii:
      if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return (c & 0x80) != 0; })) {
        throw std::runtime_error(std::string(kInvalidText) + "US-ASCII");
      }
      return QString::fromLatin1(bytes);
    case Charset::latin1:
      return QString::fromLatin1(bytes);
  }
  return {};
}

bool sameOrigin(const QUrl& a, const QUrl& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

}  // namespace

namespace {

// The embedded server's bound origin, set once at start-up; workers read it too.
std::mutex g_overrideMutex;
QString g_baseAddressOverride;

}  // namespace

QString ServerApiClient::deploymentBaseAddress() {
  {
    const std::lock_guard lock(g_overrideMutex);
    if (!g_baseAddressOverride.isEmpty()) return g_baseAddressOverride;
  }
  return qEnvironmentVariable(kEnvironmentVariable, QStringLiteral(MERIDALE_APP_SERVER_URL));
}

QString ServerApiClient::configuredBaseAddress() {
  return qEnvironmentVariable(kEnvironmentVariable, QStringLiteral(MERIDALE_APP_SERVER_URL));
}

void ServerApiClient::setBaseAddressOverride(QString origin) {
  const std::lock_guard lock(g_overrideMutex);
  g_baseAddressOverride = std::move(origin);
}

ServerApiClient::ServerApiClient(TokenSource tokenSource, ServerApiClientOptions options)
    : m_tokenSource(std::move(tokenSource)),
      m_transferTimeout(options.transferTimeout),
      m_addressError(nullptr),
      m_manager(std::make_unique<QNetworkAccessManager>()) {
  QString address = options.baseAddress.value_or(deploymentBaseAddress()).trimmed();
  while (address.endsWith(QLatin1Char('/'))) address.chop(1);
  if (address.isEmpty()) {
    m_addressError = kNotConfigured;
    return;
  }
  const QUrl url(address, QUrl::StrictMode);
  // A path is kept: the cloud server serves the application server under one.
  if (!url.isValid() || url.host().isEmpty() || !isSecureOrLoopback(url) || url.hasQuery() ||
      url.hasFragment() || !url.userInfo().isEmpty()) {
    m_addressError = kInsecureAddress;
    return;
  }
  m_baseAddress = url;
}

ServerApiClient::~ServerApiClient() { dispose(); }

QUrl ServerApiClient::requestAddress(const QString& path) const {
  if (m_addressError) throw BadStateError(m_addressError);
  QString relative = path;
  while (relative.startsWith(QLatin1Char('/'))) relative.remove(0, 1);
  QUrl url(m_baseAddress.toString() + QLatin1Char('/') + relative);
  url.setQuery(QStringLiteral("sandbox=false"));
  if (!url.isValid() || !sameOrigin(url, m_baseAddress)) throw std::invalid_argument(kLeavesOrigin);
  return url;
}

QCoro::Task<Json> ServerApiClient::post(QString path, Json body) {
  if (!m_manager) throw BadStateError(kClosed);
  const QUrl url = requestAddress(path);

  const std::optional<QString> token = co_await m_tokenSource();
  if (!token || token->trimmed().isEmpty()) throw BadStateError(kTokenRequired);
  // A line break or other control character would let the token write further headers.
  if (std::any_of(token->cbegin(), token->cend(),
                  [](QChar c) { return c.unicode() < 0x20 || c.unicode() == 0x7f; }))
    throw std::invalid_argument(kTokenMalformed);
  if (!m_manager) throw BadStateError(kClosed);

  QNetworkRequest request(url);
  request.setRawHeader("Content-Type", "application/json");
  request.setRawHeader("Accept", "application/json");
  request.setRawHeader("Authorization", "Bearer " + token->toUtf8());
  // A redirect would carry the token to wherever the server points; treat it as an answer.
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  qCDebug(lcServerApi).noquote() << QStringLiteral("POST ") + url.toString();

  const std::chrono::milliseconds timeout = m_transferTimeout;
  QPointer<QNetworkReply> reply = m_manager->post(request, QByteArray::fromStdString(body.dump()));
  const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout);
  if (!reply) throw BadStateError(kClosed);
  const std::unique_ptr<QNetworkReply, DeleteLater> owned(reply.get());
  if (!finished) {
    reply->abort();
    throw std::runtime_error(kTimedOut);
  }

  const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  const QNetworkReply::NetworkError error = reply->error();
  // Codes below 100 are failures of the connection itself, not of an answer's status.
  if (!status.isValid() || (error != QNetworkReply::NoError && error < 100)) {
    throw std::runtime_error(reply->errorString().toStdString());
  }
  const QString text = decodeBody(reply->readAll(), reply->rawHeader("Content-Type"));
  const int statusCode = status.toInt();
  if (statusCode < 200 || statusCode > 299) {
    throw HttpResponseException(
        statusCode, reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString(), text);
  }
  Json result = Json::parse(text.toStdString());
  if (!result.is_object()) throw Json::type_error::create(302, kNotAnObject, nullptr);
  co_return result;
}

void ServerApiClient::dispose() {
  if (!m_manager) return;
  // An aborted reply reports its end through a queued signal: the manager and its replies must
  // outlive that delivery, or a waiting post would never resume.
  for (QNetworkReply* reply : m_manager->findChildren<QNetworkReply*>()) reply->abort();
  m_manager.release()->deleteLater();
}

}  // namespace meridale
