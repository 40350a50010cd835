#include "packages/vell_storage_shared_preferences/preferences_store.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "packages/tamsel/corrupt_copy.h"
#include "packages/tamsel/owner_only.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_storage_shared_preferences/preferences_parser.h"

namespace meridale {

namespace {

constexpr const char* kFileName = "preferences.json";
constexpr const char* kDamagedFileMessage =
    "Preferences file is damaged; only its readable entries are used.";
constexpr const char* kCorruptCopyMessage = "Kept a copy of the damaged preferences file.";
constexpr const char* kNotPrivateMessage =
    "Preferences file or folder could not be made readable by its owner only.";

constexpr const char* kType = "type";
constexpr const char* kValue = "value";
constexpr const char* kText = "string";
constexpr const char* kInt = "int";
constexpr const char* kDouble = "double";
constexpr const char* kBool = "bool";

[[noreturn]] void fail(const QString& message) { throw std::runtime_error(message.toStdString()); }

// The system's reason for the call that just failed.
QString systemReason() { return QString::fromLocal8Bit(std::strerror(errno)); }

// Writes all of `text` to `fd`; the system's reason when it cannot, else empty. Qt reports a
// write cut short by a full disk as "Unknown error".
QString writeAll(int fd, const std::string& text) {
  const char* data = text.data();
  size_t left = text.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0 && errno == EINTR) continue;
    if (written < 0) return systemReason();
    if (written == 0) return QStringLiteral("nothing could be written");
    data += written;
    left -= size_t(written);
  }
  return {};
}

nlohmann::ordered_json encode(const StoredValue& value) {
  struct Visitor {
    nlohmann::ordered_json operator()(const QString& text) const {
      return {{kType, kText}, {kValue, text.toStdString()}};
    }
    nlohmann::ordered_json operator()(qint64 number) const {
      return {{kType, kInt}, {kValue, number}};
    }
    // JSON has no NaN or infinity; those travel as their names.
    nlohmann::ordered_json operator()(double number) const {
      if (std::isfinite(number)) return {{kType, kDouble}, {kValue, number}};
      const char* name = std::isnan(number) ? "nan" : number > 0 ? "inf" : "-inf";
      return {{kType, kDouble}, {kValue, name}};
    }
    nlohmann::ordered_json operator()(bool flag) const { return {{kType, kBool}, {kValue, flag}}; }
  };
  return std::visit(Visitor{}, value);
}

// An entry of an unknown shape reads as absent but stays in the file untouched.
std::optional<StoredValue> decode(const nlohmann::ordered_json& entry) {
  if (!entry.is_object() || !entry.contains(kType) || !entry.contains(kValue)) return std::nullopt;
  const auto& type = entry[kType];
  const auto& value = entry[kValue];
  if (type == kText && value.is_string()) return QString::fromStdString(value.get<std::string>());
  if (type == kInt && value.is_number_unsigned() &&
      value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
    return std::nullopt;  // would wrap to a negative number
  if (type == kInt && value.is_number_integer()) return value.get<qint64>();
  if (type == kBool && value.is_boolean()) return value.get<bool>();
  if (type == kDouble && value.is_number()) return value.get<double>();
  if (type == kDouble && value.is_string()) {
    const auto name = value.get<std::string>();
    if (name == "nan") return std::nan("");
    if (name == "inf") return HUGE_VAL;
    if (name == "-inf") return -HUGE_VAL;
  }
  return std::nullopt;
}

QString defaultFilePath() {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation);
  if (folder.isEmpty()) fail("Preferences store is not available: no config folder");
  return folder + "/" + kFileName;
}

// An exclusive flock on a companion file. Each instance opens its own descriptor, so it
// excludes other threads of this process as well as other processes, and the kernel drops it
// when a process dies.
class FileLock {
 public:
  explicit FileLock(const QString& path) {
    m_fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) fail("Cannot open the preferences lock file " + path + ": " + systemReason());
    while (::flock(m_fd, LOCK_EX) != 0) {
      if (errno != EINTR) {
        const QString why = systemReason();
        ::close(m_fd);
        fail("Cannot lock the preferences file " + path + ": " + why);
      }
    }
  }
  ~FileLock() { ::close(m_fd); }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

 private:
  int m_fd = -1;
};

}  // namespace

PreferencesStore::PreferencesStore() : PreferencesStore(defaultFilePath()) {}

PreferencesStore::PreferencesStore(QString filePath) : m_filePath(std::move(filePath)) {
  const QString folder = QFileInfo(m_filePath).absolutePath();
  if (!QDir().mkpath(folder)) fail("Preferences store is not available: cannot make " + folder);
  // Files an older build left readable by others are tightened too.
  if (!makeOwnerOnlyFolder(folder) || !makeOwnerOnlyFile(m_filePath) ||
      !makeOwnerOnlyFile(m_filePath + ".lock"))
    warnNotPrivate();
  removeStaleTemporaries();
}

// A writer holds the lock while its temporary file exists, so under the lock every temporary
// file of this store was left by a writer that died.
void PreferencesStore::removeStaleTemporaries() const {
  std::optional<FileLock> lock;
  try {
    lock.emplace(m_filePath + ".lock");
  } catch (const std::runtime_error&) {
    return;  // a read-only folder: nothing to remove, and reading still works
  }
  const QFileInfo info(m_filePath);
  const QDir folder = info.absoluteDir();
  for (const QString& entry :
       folder.entryList({info.fileName() + ".*"}, QDir::Files | QDir::Hidden))
    if (isSaveFileLeftover(entry, info.fileName())) QFile::remove(folder.filePath(entry));
}

PreferencesStore::Snapshot PreferencesStore::read() const {
  QFile file(m_filePath);
  const QByteArray bytes = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  {
    // The same bytes decode to the same entries; a byte comparison costs far less than parsing.
    std::lock_guard guard(m_mutex);
    if (m_lastSeen.entries && m_lastSeen.bytes == bytes) return m_lastSeen;
  }
  auto parsed = parsePreferences(std::string_view(bytes.constData(), std::size_t(bytes.size())));
  if (parsed.damaged)
    VellLogger::warning<PreferencesStore>(
        kDamagedFileMessage,
        {.data = nlohmann::ordered_json{{"path", m_filePath.toStdString()},
                                        {"readableEntries", parsed.entries.size()}}});
  Snapshot snapshot{bytes, std::make_shared<const Entries>(std::move(parsed.entries)),
                    parsed.damaged};
  std::lock_guard guard(m_mutex);
  m_lastSeen = snapshot;
  return snapshot;
}

void PreferencesStore::warnNotPrivate() const {
  VellLogger::warning<PreferencesStore>(
      kNotPrivateMessage,
      {.data = nlohmann::ordered_json{{"path", m_filePath.toStdString()},
                                      {"reason", systemReason().toStdString()}}});
}

void PreferencesStore::keepCorruptCopy(const QByteArray& bytes) const {
  const QString copy = meridale::keepCorruptCopy(m_filePath, bytes, kCorruptCopiesKept);
  VellLogger::warning<PreferencesStore>(
      kCorruptCopyMessage, {.data = nlohmann::ordered_json{{"path", m_filePath.toStdString()},
                                                           {"copy", copy.toStdString()}}});
}

void PreferencesStore::update(const std::function<void(Entries&)>& change) {
  FileLock lock(m_filePath + ".lock");
  const Snapshot current = read();
  if (current.damaged) keepCorruptCopy(current.bytes);
  auto entries = std::make_shared<Entries>(*current.entries);
  change(*entries);
  const std::string text = entries->dump();
  // Start-up stores many values it just read; rewriting the same bytes costs a disk flush.
  if (!current.damaged && current.bytes == QByteArrayView(text.data(), qsizetype(text.size())))
    return;
  const QString cannotWrite = "Cannot write the preferences file " + m_filePath + ": ";
  QSaveFile file(m_filePath);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
    fail(cannotWrite + file.errorString());
  // The new file takes the temporary file's mode, which follows the umask.
  if (!makeOwnerOnly(file.handle())) warnNotPrivate();
  if (const QString why = writeAll(file.handle(), text); !why.isEmpty()) {
    file.cancelWriting();
    fail(cannotWrite + why);
  }
  if (!file.commit()) fail(cannotWrite + file.errorString());
  std::lock_guard guard(m_mutex);
  m_lastSeen = {QByteArray(text.data(), qsizetype(text.size())), std::move(entries), false};
}

QStringList PreferencesStore::keys() const {
  QStringList keys;
  const auto entries = readEntries();
  for (const auto& [key, entry] : entries->items())
    if (decode(entry)) keys.append(QString::fromStdString(key));
  return keys;
}

std::optional<StoredValue> PreferencesStore::value(const QString& key) const {
  const auto entries = readEntries();
  const auto it = entries->find(key.toStdString());
  if (it == entries->end()) return std::nullopt;
  return decode(*it);
}

OrderedMap<StoredValue> PreferencesStore::values(const QStringList& keys) const {
  const QSet<QString> wanted(keys.begin(), keys.end());
  OrderedMap<StoredValue> found;
  const auto entries = readEntries();
  for (const auto& [key, entry] : entries->items()) {
    const QString name = QString::fromStdString(key);
    if (!wanted.contains(name)) continue;
    // The file's keys are unique: appended, not looked up among the earlier ones.
    if (auto value = decode(entry)) found.emplace_back(name, std::move(*value));
  }
  return found;
}

bool PreferencesStore::contains(const QString& key) const { return value(key).has_value(); }

void PreferencesStore::setValue(const QString& key, const StoredValue& value) {
  const auto entry = encode(value);
  // Start-up stores many values it has just read; each change serialises the whole file,
  // which grows with the cached list.
  if (const Snapshot current = read(); !current.damaged) {
    const auto stored = current.entries->find(key.toStdString());
    if (stored != current.entries->end() && *stored == entry) return;
  }
  update([&](Entries& entries) { entries[key.toStdString()] = entry; });
}

void PreferencesStore::remove(const QString& key) {
  update([&](Entries& entries) { entries.erase(key.toStdString()); });
}

void PreferencesStore::removeAll(const QStringList& keys) {
  update([&](Entries& entries) {
    for (const auto& key : keys) entries.erase(key.toStdString());
  });
}

void PreferencesStore::writeBatch(const QStringList& removed,
                                  const OrderedMap<StoredValue>& written) {
  std::vector<std::pair<std::string, nlohmann::ordered_json>> entries;
  entries.reserve(written.size());
  for (const auto& [key, value] : written) entries.emplace_back(key.toStdString(), encode(value));
  update([&](Entries& stored) {
    std::unordered_set<std::string> gone;
    for (const auto& key : removed) gone.insert(key.toStdString());
    // One pass over the stored entries, not a search of them per key: a batch may write
    // thousands.
    std::unordered_map<std::string, std::size_t> slotOf;
    auto& object = stored.get_ref<Entries::object_t&>();
    Entries::object_t kept;
    kept.reserve(object.size() + entries.size());
    for (auto& [key, entry] : object) {
      if (gone.count(key)) continue;
      slotOf.emplace(key, kept.size());
      kept.emplace_back(key, std::move(entry));
    }
    for (auto& [key, entry] : entries) {
      if (const auto found = slotOf.find(key); found != slotOf.end()) {
        (kept.begin() + std::ptrdiff_t(found->second))->second = std::move(entry);
      } else {
        slotOf.emplace(key, kept.size());
        kept.emplace_back(key, std::move(entry));
      }
    }
    object.swap(kept);
  });
}

void PreferencesStore::clear() {
  update([](Entries& entries) { entries = Entries::object(); });
}

}  // namespace meridale
