/*
 * Fetches an RSS feed, picks the item with the highest version and reports how it compares with
 * the running version. A check starts in checkForUpdates(), by a direct call or from the timer,
 * and continues in finish() once the network reply ends. `m_running` links the two and keeps
 * checks from overlapping. The outcome leaves as an updateEvent signal, and a feed that cannot be
 * parsed becomes an "error" event instead of an exception.
 */
#include "platform/updates/appcast_update_checker.h"

#include <QHostAddress>
#include <QNetworkReply>
#include <QXmlStreamReader>
#include <stdexcept>

namespace meridale {

namespace {

constexpr const char* kUnreadableFeed = "The update feed could not be read.";

bool isAllowedFeed(const QUrl& feed) {
  // QHostAddress reads literal addresses and does not resolve names, so over plain HTTP a literal
  // loopback address passes while the name "localhost" does not.
  if (feed.scheme() == "https") return true;
  // Plain HTTP only where nothing crosses the network.
  return feed.scheme() == "http" && QHostAddress(feed.host()).isLoopback();
}

}  // namespace

AppcastItem newestAppcastItem(const QByteArray& feed) {
  QXmlStreamReader xml(feed);
  std::optional<AppcastItem> newest;
  std::optional<SemanticVersion> newestVersion;
  bool sawRss = false;
  while (xml.readNextStartElement()) {
    // Continuing without skipping descends: the next readNextStartElement() then returns the first
    // child of `rss`, and likewise for `channel` below. Other elements must be skipped whole, or
    // their children would be read as if they stood at this level.
    if (xml.name() == u"rss") {
      sawRss = true;
      continue;
    }
    if (xml.name() == u"channel") continue;
    if (xml.name() != u"item") {
      xml.skipCurrentElement();
      continue;
    }
    AppcastItem item;
    while (xml.readNextStartElement()) {
      if (xml.name() == u"version")
        item.versionString = xml.readElementText().trimmed().toStdString();
      else if (xml.name() == u"link")
        item.link = xml.readElementText().trimmed().toStdString();
      else
        xml.skipCurrentElement();
    }
    if (item.versionString.empty()) continue;
    const SemanticVersion version = SemanticVersion::parse(item.versionString);
    // The comparison is strict, so of two items with equal precedence, such as 1.2.0+1 and
    // 1.2.0+2, the earlier one in the feed stays.
    if (!newestVersion || version > *newestVersion) {
      newestVersion = version;
      newest = std::move(item);
    }
  }
  if (xml.hasError() || !sawRss || !newest) throw std::runtime_error(kUnreadableFeed);
  return *newest;
}

AppcastUpdateChecker::AppcastUpdateChecker(Options options, QObject* parent)
    : UpdateChecker(parent), m_options(std::move(options)) {
  // Redirects are followed, but not from https to http.
  m_network.setRedirectPolicy(QNetworkRequest::NoLessSafeRedirectPolicy);
  connect(&m_schedule, &QTimer::timeout, this, [this] { checkForUpdates(true); });
}

void AppcastUpdateChecker::setFeedUrl(const QUrl& feed) { m_feed = feed; }

void AppcastUpdateChecker::setScheduledCheckInterval(std::chrono::seconds interval) {
  if (interval.count() > 0)
    m_schedule.start(interval);
  else
    m_schedule.stop();
}

std::chrono::seconds AppcastUpdateChecker::scheduledInterval() const {
  return m_schedule.isActive() ? std::chrono::seconds(m_schedule.interval() / 1000)
                               : std::chrono::seconds(0);
}

void AppcastUpdateChecker::checkForUpdates(bool inBackground) {
  const bool userInitiated = !inBackground;
  if (m_feed.isEmpty()) return;
  if (!isAllowedFeed(m_feed)) {
    report("error", {{"error", "The update feed must be an https address."}}, userInitiated);
    return;
  }
  // One check at a time; a scheduled one during a running check is dropped.
  if (m_running) return;
  report("checking-for-update", nlohmann::ordered_json::object(), userInitiated);
  QNetworkRequest request(m_feed);
  request.setTransferTimeout(static_cast<int>(m_options.timeout.count()));
  QNetworkReply* reply = m_network.get(request);
  m_running = reply;
  // Counts bytes while they arrive, so an oversized feed is cut off early. Exactly `maxBytes`
  // still passes. abort() makes the reply emit finished, so finish() runs in this case too.
  connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64) {
    if (received > m_options.maxBytes) reply->abort();
  });
  connect(reply, &QNetworkReply::finished, this,
          [this, reply, userInitiated] { finish(reply, userInitiated); });
}

void AppcastUpdateChecker::finish(QNetworkReply* reply, bool userInitiated) {
  // The reply is still emitting its signal here, so it must not be deleted at once. Its later
  // deletion also clears the QPointer `m_running`, which lets the next check start.
  reply->deleteLater();
  const QByteArray body = reply->readAll();
  if (reply->error() != QNetworkReply::NoError || body.size() > m_options.maxBytes) {
    const std::string why = reply->error() == QNetworkReply::OperationCanceledError
                                ? "The update feed is too large."
                                : reply->errorString().toStdString();
    report("error", {{"error", why}}, userInitiated);
    return;
  }
  try {
    const AppcastItem newest = newestAppcastItem(body);
    const nlohmann::ordered_json item{{"versionString", newest.versionString},
                                      {"link", newest.link}};
    // Equal precedence is no update: 1.2.0+9 in the feed against a running 1.2.0 gives
    // "update-not-available".
    if (SemanticVersion::parse(newest.versionString) >
        SemanticVersion::parse(m_options.currentVersion))
      report("update-available", {{"appcastItem", item}}, userInitiated);
    else
      report("update-not-available", {{"appcastItem", item}}, userInitiated);
  } catch (const std::exception& error) {
    report("error", {{"error", error.what()}}, userInitiated);
  }
}

void AppcastUpdateChecker::report(const std::string& type, nlohmann::ordered_json data,
                                  bool userInitiated) {
  emit updateEvent(UpdateEvent{type, std::move(data)}, userInitiated);
}

}  // namespace meridale
