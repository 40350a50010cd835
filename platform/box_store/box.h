#pragma once

#include <QCoro/QCoroTask>
#include <QFile>
#include <QObject>
#include <QVariant>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "meridale_export.h"
#include "platform/box_store/box_key.h"

namespace meridale {

class BoxLockFile;

/// One change of a box: a put (value set) or a deletion.
struct BoxEvent {
  BoxKey key;
  QVariant value;
  bool deleted = false;
};

/// An open key-value box: every entry in memory, every change appended to the box's data file as
/// one write. Values are the QVariants BoxValueCodec reads and writes.
class MERIDALE_EXPORT Box : public QObject {
  Q_OBJECT

 public:
  /// Dead entries above this, and above kCompactionRatio of the live keys, start a compaction.
  static constexpr int kCompactionDeadEntries = 60;
  static constexpr double kCompactionRatio = 0.15;

  /// Damaged data files kept beside the box, the newest first.
  static constexpr int kCorruptCopiesKept = 3;

  /// Opens the box files given by their paths: locks the lock file, recovers from an interrupted
  /// compaction, loads the data file and cuts off a damaged tail, after keeping the damaged file
  /// as "<data file>.corrupt-<n>". Throws BoxStoreError when a file cannot be created, locked or
  /// kept. Use BoxStore::openBox instead of calling this directly.
  Box(const QString& name, const QString& dataPath, const QString& compactionPath,
      const QString& lockPath);
  ~Box() override;

  /// The box's lower-case name.
  QString name() const { return m_name; }

  /// The stored value of key, or defaultValue when the key is absent or holds a value of a kind
  /// this build does not read.
  QVariant get(const BoxKey& key, const QVariant& defaultValue = {}) const;

  /// Whether key is stored.
  bool containsKey(const BoxKey& key) const;

  /// Every stored key in key order: integer keys ascending, then texts by UTF-16 code unit.
  QList<BoxKey> keys() const;

  /// Every stored value, in key order.
  QVariantList values() const;

  /// The number of stored keys.
  int length() const { return static_cast<int>(m_index.size()); }

  /// Stores value under key in memory at once, then appends its frame; completes when the frame is
  /// written. A failed write restores the old entry and throws BoxStoreError; an unwritable value
  /// or key throws UnsupportedError or std::invalid_argument before anything changes.
  /// When another program replaced or resized the data file since the box last wrote it, the box
  /// first loads the file anew (listeners hear of every key that changed), then writes.
  QCoro::Task<void> put(BoxKey key, QVariant value);

  /// Deletes key; a key that is not stored writes nothing. Fails like put.
  QCoro::Task<void> deleteKey(BoxKey key);

  /// Deletes every stored key of keys with one write of their deletion frames. Fails like put.
  QCoro::Task<void> deleteAll(QList<BoxKey> keys);

  /// Deletes every key and truncates the data file to zero length. Throws BoxStoreError, with
  /// the box unchanged, when the file cannot be truncated.
  QCoro::Task<void> clear();

  /// Calls onChange (in context's thread) after each put or deletion of one of keys, until
  /// context is destroyed or the returned connection is disconnected.
  QMetaObject::Connection listen(QList<BoxKey> keys, QObject* context,
                                 std::function<void()> onChange);

  /// Calls onEvent with each change of key, like listen.
  QMetaObject::Connection watch(BoxKey key, QObject* context,
                                std::function<void(const BoxEvent&)> onEvent);

 signals:
  /// Emitted after each change has been written.
  void changed(const meridale::BoxEvent& event);

 private:
  struct Entry {
    QVariant value;
    qint64 offset = 0;
    quint32 length = 0;
    bool readable = true;
    // Too costly to keep decoded: read from the data file when asked for.
    bool deferred = false;
  };

  void restoreAfterCompaction();
  void removeStaleCopies();
  void openDataFile();
  void load();
  void keepDamagedFile(const QByteArray& bytes);
  std::optional<QVariant> valueOf(const Entry& entry) const;
  void reloadIfChangedOnDisk();
  void append(const QByteArray& frames);
  void putNow(const BoxKey& key, const QVariant& value);
  void deleteNow(const QList<BoxKey>& keys);
  void clearNow();
  void compactIfNeeded();
  bool compact();

  QString m_name;
  QString m_dataPath;
  QString m_compactionPath;
  std::unique_ptr<BoxLockFile> m_lock;
  QFile m_file;
  qint64 m_end = 0;
  int m_dead = 0;
  // After a failed compaction none is tried before the data file reaches this size.
  qint64 m_compactAgainAt = 0;
  std::map<BoxKey, Entry> m_index;
};

}  // namespace meridale
