/*
 * Gives a journey one interface over two back ends. The constructor settles the choice: when
 * `m_server` is set, calls go to that process, otherwise they work on files under `m_folder`. Mail
 * is awaited by polling the mail folder, so the await methods need a cloud built without an SMTP
 * address.
 */
#include "tests/e2e/journey_cloud.h"

#include "tests/e2e/cloud_reader.h"
#include "tests/e2e/mail_outbox.h"

namespace meridale::e2e {

std::string cloudBackendName(const ::testing::TestParamInfo<CloudBackend>& info) {
  return info.param == CloudBackend::embedded ? "Embedded" : "Server";
}

std::optional<QString> JourneyCloud::unavailableReason(CloudBackend backend) {
  return backend == CloudBackend::server ? CloudServerProcess::unavailableReason() : std::nullopt;
}

JourneyCloud::JourneyCloud(CloudBackend backend, const QString& smtpUrl) : m_smtpUrl(smtpUrl) {
  if (backend == CloudBackend::server)
    m_server = std::make_unique<CloudServerProcess>(
        ServerMail{.smtpUrl = smtpUrl, .linkPages = !smtpUrl.isEmpty()});
}

bool JourneyCloud::ready() const {
  return m_server ? !m_server->address().isEmpty() : m_folder.isValid();
}

AppProcess::Options JourneyCloud::device(AppProcess::Options options) const {
  if (m_server) {
    options.cloud = m_server->address();
  } else {
    options.cloudFolder = m_folder.path();
    // The server was given the SMTP address at construction; with the embedded cloud each device
    // gets it through its environment.
    if (!m_smtpUrl.isEmpty()) options.environment.emplace_back("MERIDALE_SMTP_URL", m_smtpUrl);
  }
  return options;
}

QString JourneyCloud::mailFolder() const {
  return m_server ? m_server->mailFolder() : m_folder.path() + "/outbox";
}

bool JourneyCloud::awaitVerificationMail(int timeoutMs) const {
  // A code already in the folder counts, so this returns at once if an earlier mail left one.
  return eventually([&] { return newestVerificationCode(mailFolder()).has_value(); }, timeoutMs);
}

QString JourneyCloud::awaitActionLink(const QString& mode, const QString& after,
                                      int timeoutMs) const {
  QString link;
  const bool came = eventually(
      [&] {
        link = newestActionLink(mailFolder(), mode).value_or(QString());
        // With `after` "A", a newest link "A" keeps the wait going and "B" ends it; an empty
        // `after` accepts the first link.
        return !link.isEmpty() && link != after;
      },
      timeoutMs);
  if (!came) {
    ADD_FAILURE() << "no " << mode.toStdString() << " mail in " << mailFolder().toStdString();
    // `link` may still hold the old link here, so it must not be returned.
    return {};
  }
  return link;
}

std::vector<Json> JourneyCloud::documents(const std::string& collection) const {
  if (m_server) return m_server->documents(collection);
  return cloudDocuments(m_folder.path() + "/documents.sqlite", QString::fromStdString(collection));
}

}  // namespace meridale::e2e
