#include "platform/sqlite/sqlite_change_watcher.h"

#include <QFileInfo>
#include <array>

namespace meridale {

namespace {
// After a notification: soon after the commit's last write, after its sync, and once more for
// a writer slowed down by a busy machine.
constexpr std::array<int, 3> kRecheckAfterMs{30, 300, 3000};
}  // namespace

SqliteChangeWatcher::SqliteChangeWatcher(const QString& path, int fallbackIntervalMs,
                                         QObject* parent)
    : QObject(parent), m_path(QFileInfo(path).absoluteFilePath()) {
  m_fallback.setInterval(std::max(1, fallbackIntervalMs));
  connect(&m_fallback, &QTimer::timeout, this, &SqliteChangeWatcher::mayHaveChanged);
  m_recheck.setSingleShot(true);
  connect(&m_recheck, &QTimer::timeout, this, &SqliteChangeWatcher::onRecheck);
  connect(&m_watcher, &QFileSystemWatcher::fileChanged, this, &SqliteChangeWatcher::onFileEvent);
  connect(&m_watcher, &QFileSystemWatcher::directoryChanged, this,
          &SqliteChangeWatcher::onFileEvent);
  watch();
}

void SqliteChangeWatcher::onFileEvent() {
  // A deleted or replaced file drops its watch, and a WAL may appear later.
  watch();
  m_rechecksDone = 0;
  m_recheck.start(kRecheckAfterMs[0]);
  emit mayHaveChanged();
}

void SqliteChangeWatcher::onRecheck() {
  if (++m_rechecksDone < int(kRecheckAfterMs.size()))
    m_recheck.start(kRecheckAfterMs[m_rechecksDone]);
  emit mayHaveChanged();
}

void SqliteChangeWatcher::watch() {
  const QString folder = QFileInfo(m_path).absolutePath();
  QStringList wanted{folder};
  for (const QString& file : {m_path, m_path + "-wal"})
    if (QFileInfo::exists(file)) wanted.append(file);
  const QStringList watched = m_watcher.files() + m_watcher.directories();
  for (const QString& path : wanted)
    if (!watched.contains(path) && !m_watcher.addPath(path)) {
      // Out of notification watches, or a file system without them.
      if (!m_fallback.isActive()) m_fallback.start();
      return;
    }
}

}  // namespace meridale
