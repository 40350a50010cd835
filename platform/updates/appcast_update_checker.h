#pragma once

#include <QNetworkAccessManager>
#include <QPointer>
#include <QTimer>
#include <optional>

#include "platform/updates/semantic_version.h"
#include "platform/updates/update_checker.h"

class QNetworkReply;

namespace meridale {

/// Newest offer in a feed.
struct AppcastItem {
  std::string versionString;
  /// The page the version is offered on.
  std::string link;
};

/// Reads this build's feed: an RSS document whose `<item>`s each carry a `<version>` (a
/// semantic version) and a `<link>` (the download page). Returns the item with the highest
/// version; throws std::runtime_error when the feed is not such a document.
AppcastItem newestAppcastItem(const QByteArray& feed);

/// Checks the feed over HTTPS (plain HTTP only on the loopback address) against the running
/// version. Bounded: a feed larger than `maxBytes` or slower than the time-out is an error.
class AppcastUpdateChecker : public UpdateChecker {
  Q_OBJECT
 public:
  struct Options {
    std::string currentVersion;
    qint64 maxBytes = 1 << 20;
    std::chrono::milliseconds timeout{30000};
  };

  explicit AppcastUpdateChecker(Options options, QObject* parent = nullptr);

  void setFeedUrl(const QUrl& feed) override;
  void setScheduledCheckInterval(std::chrono::seconds interval) override;
  void checkForUpdates(bool inBackground) override;

  /// The scheduled interval; zero when checks are not scheduled.
  std::chrono::seconds scheduledInterval() const;

 private:
  void finish(QNetworkReply* reply, bool userInitiated);
  void report(const std::string& type, nlohmann::ordered_json data, bool userInitiated);

  Options m_options;
  QUrl m_feed;
  QTimer m_schedule;
  QNetworkAccessManager m_network;
  QPointer<QNetworkReply> m_running;
};

}  // namespace meridale
