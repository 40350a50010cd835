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
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "packages/tamsel/bounded_json.h"
#include "packages/tamsel/corrupt_copy.h"
#include "packages/tamsel/json_scan.h"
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

std::string encodeText(const StoredValue& value) { return encode(value).dump(); }

// A number entry, decoded as its type says.
std::optional<StoredValue> decodeNumber(const std::string& type, std::string_view text) {
  const auto value = parseBoundedJsonOrDiscarded(text, 1);
  if (type == kInt && value.is_number_unsigned() &&
      value.get<quint64>() > quint64(std::numeric_limits<qint64>::max()))
    return std::nullopt;  // would wrap to a negative number
  if (type == kInt && value.is_number_integer()) return value.get<qint64>();
  if (type == kDouble && value.is_number()) return value.get<double>();
  if (type == kDouble && value.is_string()) {
    const auto name = value.get<std::string>();
    if (name == "nan") return std::nan("");
    if (name == "inf") return HUGE_VAL;
    if (name == "-inf") return -HUGE_VAL;
  }
  return std::nullopt;
}

// An entry of an unknown shape reads as absent but stays in the file untouched. Without
// `wanted` a text entry is only recognised, not copied out.
std::optional<StoredValue> decode(std::string_view text, bool wanted = true) {
  std::optional<std::string> type;
  std::optional<std::string_view> value;
  // Of a name written twice, the last counts, as a parse of the entry would have it.
  for (const auto& [name, member] : json_scan::members(text)) {
    if (name == kType) type = member.starts_with('"') ? json_scan::unescape(member) : "";
    if (name == kValue) value = member;
  }
  if (!type || !value) return std::nullopt;
  if (*type == kText) {
    if (!value->starts_with('"')) return std::nullopt;
    if (!wanted) return QString();
    const std::string decoded = json_scan::unescape(*value);
    return QString::fromUtf8(decoded.data(), qsizetype(decoded.size()));
  }
  if (*type == kBool && (*value == "true" || *value == "false")) return *value == "true";
  if (*type == kInt || *type == kDouble) return decodeNumber(*type, *value);
  return std::nullopt;
}

// A key as JSON writes it; most need no escaping.
void appendKey(std::string& out, const std::string& key) {
  const bool plain = std::none_of(key.begin(), key.end(), [](char c) {
    return c == '"' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
  });
  if (plain) {
    out += '"';
    out += key;
    out += '"';
  } else {
    out += nlohmann::ordered_json(key).dump();
  }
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

struct PreferencesStore::Entries {
  struct Entry {
    std::string key;
    std::string text;
    // Whether the text has a shape `decode` reads, found once per text.
    bool readable = false;
  };
  std::vector<Entry> members;
  std::unordered_map<std::string, std::size_t> slotOf;

  Entries() = default;
  explicit Entries(std::vector<PreferencesMember> read) {
    members.reserve(read.size());
    for (auto& member : read) {
      const bool readable = decode(member.text, false).has_value();
      members.push_back({std::move(member.key), std::move(member.text), readable});
    }
    reindex();
  }

  const Entry* find(const std::string& key) const {
    const auto found = slotOf.find(key);
    return found == slotOf.end() ? nullptr : &members[found->second];
  }
  // A new key goes last; a stored one keeps its place. The text is one `encodeText` made.
  void set(std::string key, std::string text) {
    if (const auto found = slotOf.find(key); found != slotOf.end()) {
      members[found->second].text = std::move(text);
      members[found->second].readable = true;
      return;
    }
    slotOf.emplace(key, members.size());
    members.push_back({std::move(key), std::move(text), true});
  }
  void erase(const std::unordered_set<std::string>& keys) {
    if (keys.empty()) return;
    std::erase_if(members, [&](const Entry& member) { return keys.count(member.key); });
    reindex();
  }
  void reindex() {
    slotOf.clear();
    slotOf.reserve(members.size());
    for (std::size_t i = 0; i < members.size(); ++i) slotOf.emplace(members[i].key, i);
  }
  // The file's text: the members as they were read or written, in order.
  std::string dump() const {
    std::size_t size = 2;
    for (const auto& member : members) size += member.key.size() + member.text.size() + 4;
    std::string out;
    out.reserve(size);
    out += '{';
    for (const auto& member : members) {
      if (out.size() > 1) out += ',';
      appendKey(out, member.key);
      out += ':';
      out += member.text;
    }
    out += '}';
    return out;
  }
};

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
                                        {"readableEntries", parsed.members.size()}}});
  Snapshot snapshot{bytes, std::make_shared<const Entries>(std::move(parsed.members)),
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
  keys.reserve(qsizetype(entries->members.size()));
  for (const auto& member : entries->members)
    if (member.readable) keys.append(QString::fromStdString(member.key));
  return keys;
}

std::optional<StoredValue> PreferencesStore::value(const QString& key) const {
  const auto entries = readEntries();
  const auto* member = entries->find(key.toStdString());
  if (!member || !member->readable) return std::nullopt;
  return decode(member->text);
}

OrderedMap<StoredValue> PreferencesStore::values(const QStringList& keys) const {
  const QSet<QString> wanted(keys.begin(), keys.end());
  OrderedMap<StoredValue> found;
  const auto entries = readEntries();
  for (const auto& member : entries->members) {
    const QString name = QString::fromStdString(member.key);
    if (!member.readable || !wanted.contains(name)) continue;
    // The file's keys are unique: appended, not looked up among the earlier ones.
    if (auto value = decode(member.text)) found.emplace_back(name, std::move(*value));
  }
  return found;
}

bool PreferencesStore::contains(const QString& key) const {
  const auto entries = readEntries();
  const auto* member = entries->find(key.toStdString());
  return member && member->readable;
}

void PreferencesStore::setValue(const QString& key, const StoredValue& value) {
  std::string text = encodeText(value);
  // Start-up stores many values it has just read.
  if (const Snapshot current = read(); !current.damaged) {
    const auto* stored = current.entries->find(key.toStdString());
    if (stored && stored->text == text) return;
  }
  update([&](Entries& entries) { entries.set(key.toStdString(), std::move(text)); });
}

void PreferencesStore::remove(const QString& key) {
  update([&](Entries& entries) { entries.erase({key.toStdString()}); });
}

void PreferencesStore::removeAll(const QStringList& keys) {
  std::unordered_set<std::string> gone;
  for (const auto& key : keys) gone.insert(key.toStdString());
  update([&](Entries& entries) { entries.erase(gone); });
}

void PreferencesStore::writeBatch(const QStringList& removed,
                                  const OrderedMap<StoredValue>& written) {
  std::vector<std::pair<std::string, std::string>> texts;
  texts.reserve(written.size());
  for (const auto& [key, value] : written) texts.emplace_back(key.toStdString(), encodeText(value));
  std::unordered_set<std::string> gone;
  for (const auto& key : removed) gone.insert(key.toStdString());
  update([&](Entries& entries) {
    entries.erase(gone);
    for (auto& [key, text] : texts) entries.set(std::move(key), std::move(text));
  });
}

void PreferencesStore::clear() {
  update([](Entries& entries) { entries = Entries(); });
}

}  // namespace meridale
