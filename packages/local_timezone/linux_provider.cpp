#include "packages/local_timezone/linux_provider.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <regex>
#include <system_error>

#include "packages/local_timezone/canonicalize.h"
#include "packages/local_timezone/local_timezone_exception.h"
#include "packages/local_timezone/zone_name.h"

namespace meridale {
namespace {

constexpr qint64 kMaxLineBytes = 4096;
constexpr const char* kZoneinfoMarker = "zoneinfo/";

const std::regex& fixedOffsetName() {
  static const std::regex pattern("^GMT[+-][0-9]{4}$");
  return pattern;
}

const std::regex& offsetish() {
  static const std::regex pattern("^(GMT|UTC)?[+-]");
  return pattern;
}

// Malformed UTF-8 becomes U+FFFD, which the shape test then refuses.
std::string decoded(const QByteArray& bytes) { return QString::fromUtf8(bytes).toStdString(); }

std::string quoted(const std::string& text) { return "\"" + text + "\""; }

// The zone a name below zoneinfo/ stands for: the posix/ and right/ copies (the latter with
// leap seconds) carry the names of the plain zones.
std::string plainZoneName(std::string name) {
  for (std::string_view variant : {"posix/", "right/"}) {
    if (name.starts_with(variant) && isPlausibleZoneName(name.substr(variant.size())))
      return name.substr(variant.size());
  }
  return name;
}

// The zone name a link below some zoneinfo/ folder gives, if it is such a link. The last
// marker wins, so a zoneinfo folder inside another one still gives the zone name.
std::optional<std::string> nameFromLink(const std::string& path) {
  std::error_code error;
  const std::string target = std::filesystem::read_symlink(path, error);
  if (error) return std::nullopt;
  const std::size_t marker = target.rfind(kZoneinfoMarker);
  if (marker == std::string::npos || (marker != 0 && target[marker - 1] != '/')) {
    return std::nullopt;
  }
  std::string name = target.substr(marker + std::string_view(kZoneinfoMarker).size());
  if (name.empty()) return std::nullopt;
  return plainZoneName(decoded(QByteArray::fromStdString(name)));
}

}  // namespace

LinuxProvider::LinuxProvider() = default;

LinuxProvider::LinuxProvider(Sources sources) : m_sources(std::move(sources)) {}

ResolvedLocalTimezonePtr LinuxProvider::resolve() const {
  const Reported reported = read();
  const std::string& name = reported.name;
  // Fixed offset before offset-like before shape: GMT+0530 is an offset zone, GMT+5 is refused.
  if (std::regex_match(name, fixedOffsetName())) {
    return std::make_shared<OffsetLocalTimezone>(name, systemLocalOffset());
  }
  if (std::regex_search(name, offsetish())) {
    unavailable(reported.source + " gave " + quoted(name) +
                ", which is not a zone name and not a fixed offset");
  }
  if (!isPlausibleZoneName(name)) {
    unavailable(reported.source + " gave " + quoted(name) +
                ", which is not shaped like a zone name");
  }
  return std::make_shared<NamedLocalTimezone>(name, name, canonicalizeTimezoneId(name));
}

LinuxProvider::Reported LinuxProvider::read() const {
  if (auto name = fromTzVariable()) return {"TZ", *name};
  if (auto name = fromLocaltimeLink()) return {"the link " + m_sources.localtimePath, *name};
  if (auto name = fromTimezoneFile()) return {m_sources.timezonePath, *name};
  unavailable("TZ is unset, " + m_sources.localtimePath + " is no link below zoneinfo/ and " +
              m_sources.timezonePath + " names no zone");
}

std::optional<std::string> LinuxProvider::fromTzVariable() const {
  std::optional<std::string> value = m_sources.tzVariable ? m_sources.tzVariable() : std::nullopt;
  if (!value) return std::nullopt;
  std::string name = *value;
  if (name.starts_with(':')) name.erase(0, 1);
  const std::string folder = m_sources.zoneinfoDir + "/";
  if (name.starts_with(folder)) {
    name.erase(0, folder.size());
  } else if (name.starts_with('/')) {
    // A file elsewhere, most often ":/etc/localtime": the zone is the one its link names,
    // else the other sources tell.
    return nameFromLink(name);
  }
  if (name.empty()) return std::nullopt;
  return plainZoneName(decoded(QByteArray::fromStdString(name)));
}

std::optional<std::string> LinuxProvider::fromLocaltimeLink() const {
  return nameFromLink(m_sources.localtimePath);
}

std::optional<std::string> LinuxProvider::fromTimezoneFile() const {
  QFile file(QString::fromStdString(m_sources.timezonePath));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  const QByteArray head = file.read(kMaxLineBytes);
  const qsizetype newline = head.indexOf('\n');
  if (newline < 0 && head.size() == kMaxLineBytes) {
    unavailable("the first line of " + m_sources.timezonePath + " is longer than " +
                std::to_string(kMaxLineBytes - 1) + " bytes");
  }
  const QByteArray line = (newline < 0 ? head : head.left(newline)).trimmed();
  if (line.isEmpty()) return std::nullopt;
  return decoded(line);
}

void LinuxProvider::unavailable(const std::string& reason) {
  throw LocalTimezoneUnavailableException(kPlatform, reason);
}

std::optional<std::string> LinuxProvider::readTzVariable() {
  const char* value = std::getenv("TZ");
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

std::chrono::seconds LinuxProvider::systemLocalOffset() {
  // localtime_r alone may keep a zone read earlier; tzset reads TZ and /etc/localtime again.
  tzset();
  const std::time_t now = std::time(nullptr);
  std::tm fields{};
  localtime_r(&now, &fields);
  return std::chrono::seconds(fields.tm_gmtoff);
}

}  // namespace meridale
