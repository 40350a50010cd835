#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>

#include "packages/vell_storage/stored_value.h"

namespace meridale {

/// The application's preferences: one JSON file in its config folder, each value kept with
/// its type. Every call reads the file, so it sees what is on disk now, whoever wrote it; only
/// the decoding of bytes identical to the last ones seen is skipped.
/// Each change locks the file against other threads and processes, reads it, changes it and
/// replaces it whole (a temporary file renamed over it), so a reader or a crash never meets a
/// half-written file. Values are decoded when read and written back as the text they were read
/// as, so a change costs a copy of the file's bytes rather than a parse and a serialisation of
/// every entry. Safe to use from several threads and processes at once.
/// A damaged file (not JSON, or an entry that cannot be read) yields every entry that can still
/// be read; before a change replaces it, its bytes are kept beside it as
/// "preferences.json.corrupt-<n>" (the newest few).
class PreferencesStore {
 public:
  /// The store of this application, "preferences.json" in its config folder.
  /// Throws std::runtime_error when the folder cannot be made.
  PreferencesStore();
  /// The store kept in `filePath`; its folder is made when missing, and temporary files left
  /// there by killed writers of this store are removed.
  explicit PreferencesStore(QString filePath);

  /// How many copies of damaged files are kept; older ones are removed.
  static constexpr int kCorruptCopiesKept = 3;

  const QString& filePath() const { return m_filePath; }

  /// Every key, in the order the keys were first written.
  QStringList keys() const;
  /// The value of `key`, or absent when it is not stored.
  std::optional<StoredValue> value(const QString& key) const;
  /// The value of each of `keys` that is stored, in file order.
  OrderedMap<StoredValue> values(const QStringList& keys) const;
  bool contains(const QString& key) const;

  /// These throw std::runtime_error when the file cannot be written; the old file stays.
  void setValue(const QString& key, const StoredValue& value);
  void remove(const QString& key);
  void removeAll(const QStringList& keys);
  void clear();
  /// Removes `removed` and stores `written` in one replacement of the file.
  void writeBatch(const QStringList& removed, const OrderedMap<StoredValue>& written);

 private:
  // The file's members in order, each value kept as its text until it is asked for.
  struct Entries;
  struct Snapshot {
    QByteArray bytes;
    std::shared_ptr<const Entries> entries;
    /// Whether the bytes held something that could not be read.
    bool damaged = false;
  };

  Snapshot read() const;
  std::shared_ptr<const Entries> readEntries() const { return read().entries; }
  void keepCorruptCopy(const QByteArray& bytes) const;
  // Logs that a file or the folder stays readable by others (the system's reason in errno).
  void warnNotPrivate() const;
  void removeStaleTemporaries() const;
  void update(const std::function<void(Entries&)>& change);

  QString m_filePath;
  mutable std::mutex m_mutex;
  mutable Snapshot m_lastSeen;
};

}  // namespace meridale
