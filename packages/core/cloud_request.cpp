#include "packages/core/cloud_request.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPointer>
#include <memory>

#include "packages/secure_address/secure_address.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

struct DeleteReplyLater {
  void operator()(QNetworkReply* reply) const { reply->deleteLater(); }
};

}  // namespace

std::string CloudReply::errorCode() const {
  if (!body.is_object()) return {};
  const auto error = body.find("error");
  if (error == body.end() || !error->is_object()) return {};
  const auto code = error->find("code");
  return code != error->end() && code->is_string() ? code->get<std::string>() : std::string();
}

void logUntrustedCertificate(const UntrustedCertificate& untrusted) {
  VellLogger::warning(
      kUntrustedCertificateMessage,
      {.data = nlohmann::ordered_json{{"host", untrusted.host.toStdString()},
                                      {"reason", certificateProblemName(untrusted.problem)},
                                      {"detail", untrusted.detail.toStdString()}}});
}

bool isAcceptableCloudAddress(const QUrl& address) {
  return address.isValid() && !address.host().isEmpty() && address.userInfo().isEmpty() &&
         !address.hasQuery() && !address.hasFragment() && isSecureOrLoopback(address);
}

QUrl cloudEndpoint(const QUrl& server, const QString& path) {
  QUrl url = server.adjusted(QUrl::RemoveQuery | QUrl::RemoveFragment | QUrl::RemoveUserInfo);
  QString prefix = url.path();
  while (prefix.endsWith('/')) prefix.chop(1);
  url.setPath(prefix + path);
  return url;
}

QNetworkRequest cloudRequest(const QUrl& url) {
  QNetworkRequest request(url);
  request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                       QNetworkRequest::ManualRedirectPolicy);
  return request;
}

CloudReply readCloudReply(QNetworkReply& reply) {
  CloudReply answer;
  const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute);
  if (!status.isValid()) return answer;
  answer.status = status.toInt();
  answer.body = nlohmann::ordered_json::parse(reply.readAll().toStdString(), nullptr, false);
  return answer;
}

QCoro::Task<CloudReply> postToCloud(QNetworkAccessManager& network, QNetworkRequest request,
                                    QByteArray body, std::chrono::milliseconds timeout) {
  // The reply goes with its manager; a request of a closed client then never resumes here.
  QPointer<QNetworkReply> reply = network.post(request, body);
  auto untrusted = std::make_shared<std::optional<UntrustedCertificate>>();
  QObject::connect(reply, &QNetworkReply::sslErrors, reply,
                   [untrusted, host = request.url().host()](const QList<QSslError>& errors) {
                     *untrusted = untrustedCertificate(host, errors);
                   });
  const bool finished = co_await qCoro(reply.get()).waitForFinished(timeout);
  if (!reply) co_return CloudReply();
  const std::unique_ptr<QNetworkReply, DeleteReplyLater> owned(reply.get());
  if (!finished) {
    reply->abort();
    co_return CloudReply();
  }
  CloudReply answer = readCloudReply(*reply);
  if (answer.status == 0 && *untrusted) {
    logUntrustedCertificate(**untrusted);
    answer.untrusted = *untrusted;
  }
  co_return answer;
}

}  // namespace meridale
