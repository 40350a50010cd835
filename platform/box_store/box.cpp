#include "platform/box_store/box.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

#include "packages/tamsel/corrupt_copy.h"
#include "packages/tamsel/owner_only.h"
#include "platform/box_store/box_frame.h"
#include "platform/box_store/box_lock_file.h"
#include "platform/box_store/box_store_error.h"
#include "platform/box_store/box_store_log.h"

namespace meridale {

namespace {

constexpr const char* kRestoringCompactedFile = "Restoring compacted file.";
constexpr const char* kRecoveringCorruptedBox = "Recovering corrupted box.";
constexpr const char* kCannotCompactMessage = "Cannot compact box.";
constexpr const char* kCannotReopenMessage = "Cannot reopen box after compaction.";
constexpr const char* kCannotSyncFolderMessage = "Cannot sync the box folder after compaction.";
constexpr const char* kKeptDamagedFileMessage = "Kept a copy of the damaged box file.";
constexpr const char* kChangedOnDiskMessage = "Box file was changed by another program; reloading.";
constexpr const char* kDeletedOnDiskMessage =
    "Box data file was deleted by another program; its keys are lost.";
constexpr const char* kFileNotPrivateMessage =
    "Box data file could not be made readable by its owner only.";
constexpr const char* kValueBeyondCeilingMessage =
    "A stored value would take too much memory to read; it reads as missing.";

QString systemError() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Writes all of bytes at offset; returns the system's reason when it cannot, empty on success.
QString writeAllAt(int fd, QByteArrayView bytes, qint64 offset) {
  while (!bytes.isEmpty()) {
    const ssize_t written = ::pwrite(fd, bytes.data(), std::size_t(bytes.size()), offset);
    if (written < 0) {
      if (errno == EINTR) continue;
      return systemError();
    }
    bytes = bytes.sliced(written);
    offset += written;
  }
  return {};
}

// Makes a rename inside `folder` survive a power cut; returns why it failed, empty on success.
QString syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return QString::fromLocal8Bit(std::strerror(errno));
  const QString why = ::fsync(fd) == 0 ? QString() : QString::fromLocal8Bit(std::strerror(errno));
  ::close(fd);
  return why;
}

}  // namespace

Box::Box(const QString& name, const QString& dataPath, const QString& compactionPath,
         const QString& lockPath)
    : m_name(name), m_dataPath(dataPath), m_compactionPath(compactionPath) {
  // Lock before touching the other files: a compaction file may belong to another process that
  // has this box open.
  m_lock = std::make_unique<BoxLockFile>(lockPath, name);
  removeStaleCopies();
  restoreAfterCompaction();
  openDataFile();
  load();
}

Box::~Box() = default;

// A compaction file beside the data file is an unfinished copy; alone, it is the finished one
// whose rename was interrupted.
void Box::restoreAfterCompaction() {
  if (!QFile::exists(m_compactionPath)) return;
  if (QFile::exists(m_dataPath)) {
    QFile::remove(m_compactionPath);
    return;
  }
  VellLogger::warning<BoxStore>(kRestoringCompactedFile);
  if (!QFile::rename(m_compactionPath, m_dataPath))
    throw BoxStoreError(QString("Cannot restore the compacted file of box \"%1\" (%2)")
                            .arg(m_name, m_compactionPath)
                            .toStdString());
}

// A copy of a damaged file is written to a temporary file first; a kill leaves that behind.
void Box::removeStaleCopies() {
  const QFileInfo data(m_dataPath);
  const QDir folder = data.absoluteDir();
  for (const QString& entry : folder.entryList({data.fileName() + ".corrupt-*"}, QDir::Files))
    if (isSaveFileLeftover(entry, data.fileName())) QFile::remove(folder.filePath(entry));
}

void Box::openDataFile() {
  m_file.setFileName(m_dataPath);
  if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    throw BoxStoreError(QString("Cannot open the data file of box \"%1\" (%2): %3")
                            .arg(m_name, m_dataPath, m_file.errorString())
                            .toStdString());
  // Created with the umask's mode, or left so by an older build: the box is the user's alone.
  if (!makeOwnerOnly(m_file.handle()))
    VellLogger::warning<BoxStore>(
        kFileNotPrivateMessage,
        {.data = nlohmann::ordered_json{{"box", m_name.toStdString()},
                                        {"reason", systemError().toStdString()}}});
}

void Box::load() {
  const QByteArray bytes = m_file.readAll();
  qint64 offset = 0;
  while (offset < bytes.size()) {
    const auto frame = BoxFrame::read(QByteArrayView(bytes).sliced(offset), true);
    if (!frame) {
      VellLogger::warning<BoxStore>(kRecoveringCorruptedBox);
      keepDamagedFile(bytes);
      if (!m_file.resize(offset))
        throw BoxStoreError(QString("Cannot truncate the damaged data file of box \"%1\" (%2): %3")
                                .arg(m_name, m_dataPath, m_file.errorString())
                                .toStdString());
      break;
    }
    const auto existing = m_index.find(frame->key);
    if (existing != m_index.end()) {
      ++m_dead;
      if (frame->deleted) m_index.erase(existing);
    }
    if (!frame->deleted)
      m_index[frame->key] =
          Entry{frame->value, offset, frame->length, frame->readable, frame->deferred};
    offset += frame->length;
  }
  m_end = offset;
}

// The truncation that follows destroys the damaged tail for good, so the whole file is kept
// first; without its copy the box does not open.
void Box::keepDamagedFile(const QByteArray& bytes) {
  try {
    const QString copy = keepCorruptCopy(m_dataPath, bytes, kCorruptCopiesKept);
    VellLogger::warning<BoxStore>(kKeptDamagedFileMessage,
                                  {.data = nlohmann::ordered_json{{"box", m_name.toStdString()},
                                                                  {"copy", copy.toStdString()}}});
  } catch (const std::runtime_error& error) {
    throw BoxStoreError(
        QString("Cannot open box \"%1\": %2").arg(m_name, error.what()).toStdString());
  }
}

std::optional<QVariant> Box::valueOf(const Entry& entry) const {
  if (!entry.readable) return std::nullopt;
  if (!entry.deferred) return entry.value;
  QByteArray frame(entry.length, Qt::Uninitialized);
  if (::pread(m_file.handle(), frame.data(), entry.length, entry.offset) != ssize_t(entry.length))
    return std::nullopt;
  // Read on the caller's thread: a hostile value stops at the ceiling instead of taking
  // gigabytes and minutes.
  const auto read = BoxFrame::read(frame, false, BoxFrame::kMaxDecodedBytes);
  if (read && read->deferred) {
    VellLogger::warning<BoxStore>(
        kValueBeyondCeilingMessage,
        {.data = nlohmann::ordered_json{{"box", m_name.toStdString()},
                                        {"frameBytes", entry.length},
                                        {"ceilingBytes", BoxFrame::kMaxDecodedBytes}}});
    return std::nullopt;
  }
  if (!read || !read->readable) return std::nullopt;
  return read->value;
}

// Another program may have truncated, extended or replaced the data file. Writing on would put
// frames into a hole or into a file no longer named, so the box reads the named file anew.
void Box::reloadIfChangedOnDisk() {
  struct stat opened = {};
  struct stat named = {};
  const bool same = m_file.isOpen() && ::fstat(m_file.handle(), &opened) == 0 &&
                    ::stat(QFile::encodeName(m_dataPath).constData(), &named) == 0 &&
                    opened.st_dev == named.st_dev && opened.st_ino == named.st_ino &&
                    opened.st_size == m_end;
  if (same) return;
  VellLogger::warning<BoxStore>(kChangedOnDiskMessage,
                                {.data = nlohmann::ordered_json{{"box", m_name.toStdString()}}});
  const bool deleted = !QFile::exists(m_dataPath);
  m_file.close();
  // A deleted file is found as at an open: a finished compaction's copy takes its place,
  // else the box starts over empty.
  if (deleted) restoreAfterCompaction();
  openDataFile();
  std::map<BoxKey, Entry> before = std::exchange(m_index, {});
  m_dead = 0;
  m_compactAgainAt = 0;
  try {
    load();
  } catch (...) {
    // Left closed, so the next write tries again.
    m_index = std::move(before);
    m_file.close();
    throw;
  }
  if (deleted) {
    const auto lost = std::count_if(before.begin(), before.end(), [this](const auto& kept) {
      return !m_index.contains(kept.first);
    });
    VellLogger::warning<BoxStore>(
        kDeletedOnDiskMessage,
        {.data = nlohmann::ordered_json{{"box", m_name.toStdString()}, {"keysLost", lost}}});
  }
  for (const auto& [key, entry] : before) {
    const auto now = m_index.find(key);
    if (now == m_index.end()) {
      emit changed(BoxEvent{key, {}, true});
    } else if (entry.deferred || valueOf(now->second) != valueOf(entry)) {
      emit changed(BoxEvent{key, valueOf(now->second).value_or(QVariant()), false});
    }
  }
  for (const auto& [key, entry] : m_index)
    if (!before.contains(key))
      emit changed(BoxEvent{key, valueOf(entry).value_or(QVariant()), false});
}

QVariant Box::get(const BoxKey& key, const QVariant& defaultValue) const {
  const auto it = m_index.find(key);
  if (it == m_index.end()) return defaultValue;
  return valueOf(it->second).value_or(defaultValue);
}

bool Box::containsKey(const BoxKey& key) const { return m_index.contains(key); }

QList<BoxKey> Box::keys() const {
  QList<BoxKey> result;
  result.reserve(length());
  for (const auto& [key, entry] : m_index) result.append(key);
  return result;
}

QVariantList Box::values() const {
  QVariantList result;
  result.reserve(length());
  for (const auto& [key, entry] : m_index) result.append(valueOf(entry).value_or(QVariant()));
  return result;
}

QCoro::Task<void> Box::put(BoxKey key, QVariant value) {
  putNow(key, value);
  co_return;
}

QCoro::Task<void> Box::deleteKey(BoxKey key) {
  deleteNow({key});
  co_return;
}

QCoro::Task<void> Box::deleteAll(QList<BoxKey> keys) {
  deleteNow(keys);
  co_return;
}

QCoro::Task<void> Box::clear() {
  clearNow();
  co_return;
}

QMetaObject::Connection Box::listen(QList<BoxKey> keys, QObject* context,
                                    std::function<void()> onChange) {
  return connect(this, &Box::changed, context,
                 [keys = std::move(keys), onChange = std::move(onChange)](const BoxEvent& event) {
                   if (keys.contains(event.key)) onChange();
                 });
}

QMetaObject::Connection Box::watch(BoxKey key, QObject* context,
                                   std::function<void(const BoxEvent&)> onEvent) {
  return connect(this, &Box::changed, context,
                 [key = std::move(key), onEvent = std::move(onEvent)](const BoxEvent& event) {
                   if (event.key == key) onEvent(event);
                 });
}

// One write; a failure leaves the file as it was before it.
void Box::append(const QByteArray& frames) {
  const QString error = m_file.isOpen() ? writeAllAt(m_file.handle(), frames, m_end)
                                        : QString("the data file is not open");
  if (error.isEmpty()) {
    m_end += frames.size();
    return;
  }
  if (m_file.isOpen()) (void)::ftruncate(m_file.handle(), m_end);
  throw BoxStoreError(
      QString("Cannot write to box \"%1\" (%2): %3").arg(m_name, m_dataPath, error).toStdString());
}

void Box::putNow(const BoxKey& key, const QVariant& value) {
  const QByteArray frame = BoxFrame::encodeValue(key, value);
  reloadIfChangedOnDisk();
  // Memory holds what a reopen would read (integers as qint64, sets as lists).
  const BoxFrame decoded = *BoxFrame::read(frame);
  const QVariant& stored = decoded.value;

  std::optional<Entry> previous;
  if (const auto it = m_index.find(key); it != m_index.end()) previous = it->second;
  const int deadBefore = m_dead;
  m_index[key] = Entry{stored, m_end, decoded.length, decoded.readable};
  if (previous) ++m_dead;
  try {
    append(frame);
  } catch (...) {
    if (previous)
      m_index[key] = *previous;
    else
      m_index.erase(key);
    m_dead = deadBefore;
    throw;
  }
  emit changed(BoxEvent{key, stored, false});
  compactIfNeeded();
}

void Box::deleteNow(const QList<BoxKey>& keys) {
  reloadIfChangedOnDisk();
  QByteArray frames;
  std::vector<std::pair<BoxKey, Entry>> removed;
  for (const BoxKey& key : keys) {
    const auto it = m_index.find(key);
    if (it == m_index.end()) continue;
    frames.append(BoxFrame::encodeDeletion(key));
    removed.emplace_back(key, it->second);
    m_index.erase(it);
  }
  if (removed.empty()) return;
  try {
    append(frames);
  } catch (...) {
    for (auto& [key, entry] : removed) m_index[key] = entry;
    throw;
  }
  m_dead += static_cast<int>(removed.size());
  for (const auto& [key, entry] : removed) emit changed(BoxEvent{key, {}, true});
  compactIfNeeded();
}

void Box::clearNow() {
  reloadIfChangedOnDisk();
  if (!m_file.resize(0))
    throw BoxStoreError(QString("Cannot clear box \"%1\" (%2): %3")
                            .arg(m_name, m_dataPath, m_file.errorString())
                            .toStdString());
  const std::map<BoxKey, Entry> removed = std::exchange(m_index, {});
  m_end = 0;
  m_dead = 0;
  m_compactAgainAt = 0;
  for (const auto& [key, entry] : removed) emit changed(BoxEvent{key, {}, true});
}

void Box::compactIfNeeded() {
  if (m_end < m_compactAgainAt) return;
  if (m_dead > kCompactionDeadEntries && m_dead > kCompactionRatio * length()) compact();
}

// Copies the live frames, unchanged and in file order, into the compaction file, which then
// replaces the data file in one rename. Any failure keeps the old data file in use.
bool Box::compact() {
  const auto fail = [this](const QString& why) {
    VellLogger::warning<BoxStore>(kCannotCompactMessage,
                                  {.data = nlohmann::ordered_json{{"box", m_name.toStdString()},
                                                                  {"reason", why.toStdString()}}});
    QFile::remove(m_compactionPath);
    // A full disk stays full for a while: trying again on every write only adds warnings.
    m_compactAgainAt = m_end + std::max<qint64>(m_end / 2, 4096);
    return false;
  };

  if (!m_file.seek(0)) return fail(m_file.errorString());
  const QByteArray old = m_file.read(m_end);
  if (old.size() != m_end) return fail(m_file.errorString());

  std::vector<Entry*> live;
  live.reserve(m_index.size());
  for (auto& [key, entry] : m_index) live.push_back(&entry);
  std::sort(live.begin(), live.end(),
            [](const Entry* a, const Entry* b) { return a->offset < b->offset; });
  QByteArray compacted;
  std::vector<qint64> offsets;
  offsets.reserve(live.size());
  for (const Entry* entry : live) {
    offsets.push_back(compacted.size());
    compacted.append(old.constData() + entry->offset, entry->length);
  }

  const int out = ::open(QFile::encodeName(m_compactionPath).constData(),
                         O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (out < 0) return fail(systemError());
  QString why = writeAllAt(out, compacted, 0);
  // Otherwise the rename may reach the disk before the frames do.
  if (why.isEmpty() && ::fsync(out) != 0) why = systemError();
  if (::close(out) != 0 && why.isEmpty()) why = systemError();
  if (!why.isEmpty()) return fail(why);

  std::error_code error;
  std::filesystem::rename(QFile::encodeName(m_compactionPath).toStdString(),
                          QFile::encodeName(m_dataPath).toStdString(), error);
  if (error) return fail(QString::fromStdString(error.message()));
  // Too late to fail: the rename is done. Unsynced, a power cut may only bring the old file back.
  if (const QString why = syncFolder(QFileInfo(m_dataPath).absolutePath()); !why.isEmpty())
    VellLogger::warning<BoxStore>(kCannotSyncFolderMessage,
                                  {.data = nlohmann::ordered_json{{"box", m_name.toStdString()},
                                                                  {"reason", why.toStdString()}}});

  m_file.close();
  for (std::size_t i = 0; i < live.size(); ++i) live[i]->offset = offsets[i];
  m_end = compacted.size();
  m_dead = 0;
  m_compactAgainAt = 0;
  if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    VellLogger::warning<BoxStore>(
        kCannotReopenMessage,
        {.data = nlohmann::ordered_json{{"box", m_name.toStdString()},
                                        {"reason", m_file.errorString().toStdString()}}});
  return true;
}

}  // namespace meridale
