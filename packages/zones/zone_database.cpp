/*
 * Parses the names of a tz database into a sorted set and makes zones from it on demand. A lookup
 * tries the zones already made, then the name set, and only then asks Qt. The current database is
 * thread-local, which is why neither loading nor the zone cache takes a lock.
 */
#include "packages/zones/zone_database.h"

#include <QFile>
#include <algorithm>
#include <stdexcept>

#include "packages/zones/fixed_offset_zone.h"
#include "packages/zones/named_zone.h"
#include "packages/zones/zone_not_found_error.h"

namespace meridale {

namespace {

// Loading assigns to this object in place, so references from current() stay valid but see the new
// names and an empty cache. Zones already handed out live on through their shared pointers.
thread_local ZoneDatabase t_current;

// The n-th whitespace-separated field of a line (0-based), or empty.
std::string_view field(std::string_view line, int n) {
  std::size_t pos = 0;
  for (int i = 0;; ++i) {
    pos = line.find_first_not_of(" \t", pos);
    if (pos == std::string_view::npos) return {};
    // The last field has no blank after it, so the search returns npos and the minimum cuts it to
    // the line's length.
    const std::size_t end = std::min(line.find_first_of(" \t", pos), line.size());
    if (i == n) return line.substr(pos, end - pos);
    pos = end;
  }
}

}  // namespace

ZoneDatabase ZoneDatabase::fromFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw std::runtime_error("Cannot read the time-zone database " + path.toStdString() + ": " +
                             file.errorString().toStdString());
  }
  const QByteArray bytes = file.readAll();
  return fromText(std::string_view(bytes.constData(), bytes.size()));
}

ZoneDatabase ZoneDatabase::fromText(std::string_view text) {
  ZoneDatabase db;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find('\n', start);
    // A last line without a newline ends at the text's end; start then passes the size and the
    // loop stops.
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = text.substr(start, end - start);
    start = end + 1;
    // "Z name ..." declares a zone; "L target name" declares a link.
    if (line.starts_with("Z ")) {
      db.m_names.emplace_back(field(line, 1));
    } else if (line.starts_with("L ")) {
      db.m_names.emplace_back(field(line, 2));
    }
  }
  // A line with too few fields yields an empty name, which is dropped here.
  std::erase(db.m_names, std::string());
  // Sorting has to come first: unique() removes only adjacent duplicates, and contains() does a
  // binary search.
  std::sort(db.m_names.begin(), db.m_names.end());
  db.m_names.erase(std::unique(db.m_names.begin(), db.m_names.end()), db.m_names.end());
  return db;
}

const ZoneDatabase& ZoneDatabase::current() { return t_current; }

void ZoneDatabase::load(const QString& path) { t_current = fromFile(path); }

bool ZoneDatabase::contains(std::string_view name) const {
  return std::binary_search(m_names.begin(), m_names.end(), name);
}

ZonePtr ZoneDatabase::find(std::string_view name) const {
  if (const auto made = m_zones.find(name); made != m_zones.end()) return made->second;
  // The name is checked before Qt sees it, so only names of the set reach QTimeZone.
  if (!contains(name)) return nullptr;
  QTimeZone zone(QByteArray(name.data(), static_cast<qsizetype>(name.size())));
  // A listed name that Qt cannot serve also gives null; nothing is cached, so the next lookup
  // tries again.
  if (!zone.isValid()) return nullptr;
  // The constructor is private and open to this class as a friend, which std::make_shared could
  // not use.
  ZonePtr found(new NamedZone(std::string(name), std::move(zone)));
  m_zones.emplace(std::string(name), found);
  return found;
}

ZonePtr ZoneDatabase::zone(std::string_view name) const {
  ZonePtr found = find(name);
  if (!found) throw ZoneNotFoundError(std::string(name));
  return found;
}

ZonePtr ZoneDatabase::utc() {
  // Initialised once, even with several threads calling, and shared by all of them.
  static const ZonePtr kUtc =
      std::make_shared<FixedOffsetZone>("UTC", ZonePeriod{{}, false, "UTC"});
  return kUtc;
}

}  // namespace meridale
