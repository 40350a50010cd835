#include "platform/box_store/box.h"

#include <fcntl.h>
#include <unistd.h>

#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>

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

void Box::openDataFile() {
  m_file.setFileName(m_dataPath);
  if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    throw BoxStoreError(QString("Cannot open the data file of box \"%1\" (%2): %3")
                            .arg(m_name, m_dataPath, m_file.errorString())
                            .toStdString());
}

void Box::load() {
  const QByteArray bytes = m_file.readAll();
  qint64 offset = 0;
  while (offset < bytes.size()) {
    const auto frame = BoxFrame::read(QByteArrayView(bytes).sliced(offset));
    if (!frame) {
      VellLogger::warning<BoxStore>(kRecoveringCorruptedBox);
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
      m_index[frame->key] = Entry{frame->value, offset, frame->length, frame->readable};
    offset += frame->length;
  }
  m_end = offset;
}

QVariant Box::get(const BoxKey& key, const QVariant& defaultValue) const {
  const auto it = m_index.find(key);
  if (it == m_index.end() || !it->second.readable) return defaultValue;
  return it->second.value;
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
  for (const auto& [key, entry] : m_index) result.append(entry.value);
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
  if (m_file.isOpen() && m_file.seek(m_end) && m_file.write(frames) == frames.size()) {
    m_end += frames.size();
    return;
  }
  const QString error = m_file.errorString();
  m_file.unsetError();
  if (m_file.isOpen()) m_file.resize(m_end);
  throw BoxStoreError(
      QString("Cannot write to box \"%1\" (%2): %3").arg(m_name, m_dataPath, error).toStdString());
}

void Box::putNow(const BoxKey& key, const QVariant& value) {
  const QByteArray frame = BoxFrame::encodeValue(key, value);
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
  if (!m_file.resize(0))
    throw BoxStoreError(QString("Cannot clear box \"%1\" (%2): %3")
                            .arg(m_name, m_dataPath, m_file.errorString())
                            .toStdString());
  const std::map<BoxKey, Entry> removed = std::exchange(m_index, {});
  m_end = 0;
  m_dead = 0;
  for (const auto& [key, entry] : removed) emit changed(BoxEvent{key, {}, true});
}

void Box::compactIfNeeded() {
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

  QFile out(m_compactionPath);
  if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
      out.write(compacted) != compacted.size() || !out.flush())
    return fail(out.errorString());
  // Otherwise the rename may reach the disk before the frames do.
  if (::fsync(out.handle()) != 0) return fail(QString::fromLocal8Bit(std::strerror(errno)));
  out.close();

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
  if (!m_file.open(QIODevice::ReadWrite | QIODevice::Unbuffered))
    VellLogger::warning<BoxStore>(
        kCannotReopenMessage,
        {.data = nlohmann::ordered_json{{"box", m_name.toStdString()},
                                        {"reason", m_file.errorString().toStdString()}}});
  return true;
}

}  // namespace meridale
