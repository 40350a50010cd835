/*
 * Turns bursts of file events into one event per real change. Listening takes a fingerprint of
 * both files and watches them; each file event restarts a single-shot timer, and its timeout
 * watches dropped paths again and compares fingerprints before calling the sink. Cancelling drops
 * watcher and sink, so a later listen starts from a fresh fingerprint.
 */
#include "host/local_timezone_plugin.h"

#include <QFile>
#include <QFileInfo>
#include <QStringList>

#include "packages/local_timezone_watcher/timezone_signal.h"

namespace meridale {
namespace {

// Zone files are a few kilobytes; more than this is no zone file worth comparing.
constexpr qint64 kMaxFingerprintBytes = 1 << 16;

// The prefix keeps the cases apart: a link to /usr/share/zoneinfo/Europe/Paris gives
// "link:/usr/share/zoneinfo/Europe/Paris" without its target being read, and a file that cannot be
// opened counts as missing.
QByteArray describe(const QString& path) {
  const QFileInfo info(path);
  if (info.isSymLink()) return "link:" + info.symLinkTarget().toUtf8();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return "missing";
  return "file:" + file.read(kMaxFingerprintBytes);
}

}  // namespace

LocalTimezonePlugin::LocalTimezonePlugin(Paths paths, QObject* parent)
    : QObject(parent), m_paths(std::move(paths)) {
  m_debounce.setSingleShot(true);
  m_debounce.setInterval(kDefaultDebounce);
  connect(&m_debounce, &QTimer::timeout, this, &LocalTimezonePlugin::settle);
}

LocalTimezonePlugin::~LocalTimezonePlugin() {
  // Null when the plug-in was built without registerWith, or once the channel is gone.
  if (m_channel) m_channel->setStreamHandler(nullptr);
}

std::unique_ptr<LocalTimezonePlugin> LocalTimezonePlugin::registerWith(ChannelRegistry& registry,
                                                                       Paths paths) {
  auto plugin = std::make_unique<LocalTimezonePlugin>(std::move(paths));
  plugin->m_channel = &registry.eventChannel(QString::fromLatin1(kLocalTimezoneChangesChannel));
  plugin->m_channel->setStreamHandler(plugin.get());
  return plugin;
}

void LocalTimezonePlugin::setDebounceInterval(std::chrono::milliseconds interval) {
  m_debounce.setInterval(interval);
}

void LocalTimezonePlugin::onListen(const QVariant&, EventSink sink) {
  m_sink = sink;
  // A repeated listen only swaps the sink; the running watcher and its fingerprint stay.
  if (m_watcher) return;
  m_watcher = std::make_unique<QFileSystemWatcher>();
  connect(m_watcher.get(), &QFileSystemWatcher::fileChanged, &m_debounce,
          qOverload<>(&QTimer::start));
  connect(m_watcher.get(), &QFileSystemWatcher::directoryChanged, &m_debounce,
          qOverload<>(&QTimer::start));
  // Taken before watching starts: a change in between still differs from it at the next settle
  // instead of becoming the baseline.
  m_lastFingerprint = fingerprint();
  watchPaths();
}

void LocalTimezonePlugin::onCancel(const QVariant&) {
  m_watcher.reset();
  m_debounce.stop();
  m_sink.reset();
}

void LocalTimezonePlugin::watchPaths() {
  QStringList wanted;
  for (const QString& path : {m_paths.localtimePath, m_paths.timezonePath}) {
    const QFileInfo info(path);
    // The folder sees the file being replaced, the file sees it being rewritten in place.
    wanted << info.absolutePath();
    if (info.exists()) wanted << info.absoluteFilePath();
  }
  const QStringList watched = m_watcher->files() + m_watcher->directories();
  QStringList missing;
  for (const QString& path : wanted) {
    // With the default paths /etc is wanted twice; the second test adds it once.
    if (!watched.contains(path) && !missing.contains(path)) missing << path;
  }
  if (!missing.isEmpty()) m_watcher->addPaths(missing);
}

QByteArray LocalTimezonePlugin::fingerprint() const {
  return describe(m_paths.localtimePath) + '\0' + describe(m_paths.timezonePath);
}

void LocalTimezonePlugin::settle() {
  if (!m_watcher) return;
  // Watched again before the files are read, so a change after the read raises its own event.
  watchPaths();
  QByteArray now = fingerprint();
  if (now == m_lastFingerprint) return;
  m_lastFingerprint = std::move(now);
  if (m_sink) m_sink->success(QVariant());
}

}  // namespace meridale
