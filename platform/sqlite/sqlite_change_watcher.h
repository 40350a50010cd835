#pragma once

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

namespace meridale {

/// Says when another connection may have committed to an SQLite file, so that a reader looks
/// at `PRAGMA data_version` then rather than on a short timer that keeps an idle app awake. It
/// follows the file and its WAL through the system's file notifications; where those cannot be
/// had it falls back to a timer of `fallbackIntervalMs`. A notification comes with the write,
/// which may be before the commit can be read, so each is followed by a few later looks.
class SqliteChangeWatcher : public QObject {
  Q_OBJECT
 public:
  SqliteChangeWatcher(const QString& path, int fallbackIntervalMs, QObject* parent = nullptr);

  /// False when the timer stands in for file notifications.
  bool followsFileNotifications() const { return !m_fallback.isActive(); }

 signals:
  /// The file, its WAL or its folder changed; also fired by the fallback timer.
  void mayHaveChanged();

 private:
  void watch();
  void onFileEvent();
  void onRecheck();

  QString m_path;
  QFileSystemWatcher m_watcher;
  QTimer m_fallback;
  QTimer m_recheck;
  int m_rechecksDone = 0;
};

}  // namespace meridale
