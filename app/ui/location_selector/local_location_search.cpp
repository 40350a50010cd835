/*
 * Answers a typed location query from compiled tables and the zone database.
 * computeImmediateResults drives it: text that reads as coordinates yields nothing there;
 * otherwise separate searches fill one list, which sortBySimilarity ranks by comparing the query
 * with each entry's key text. Offset text and coordinates look alike, so extractCoordinates asks
 * isOffsetText first and gives way to it. The regular expressions and the country list are
 * function-local statics, built on first use and then kept.
 */
#include "app/ui/location_selector/local_location_search.h"

#include <QRegularExpression>
#include <QStringList>
#include <algorithm>
#include <cmath>
#include <map>
#include <optional>

#include "packages/core/geo_name_model.h"
#include "packages/core/resources/abbr_groups_table.h"
#include "packages/core/resources/abbr_offset_search.h"
#include "packages/core/resources/countries_table.h"
#include "packages/zones/zone_database.h"

namespace meridale {

namespace {

QString fromStd(const std::string& text) { return QString::fromStdString(text); }

const QRegularExpression& tokenSeparator() {
  // The slash is no separator: "America/New_York" splits into "America/New" and "York".
  static const QRegularExpression pattern(QStringLiteral("[_\\s-]"));
  return pattern;
}

QStringList tokens(const QString& text) { return text.split(tokenSeparator(), Qt::SkipEmptyParts); }

// How well a zone matches: 0 the whole query starts the zone, 1 it starts one of the zone's
// tokens, 2 one of the query's tokens starts the zone or one of its tokens; none otherwise.
std::optional<int> zoneMatch(const QString& query, const QStringList& queryTokens,
                             const QString& zone) {
  if (zone.startsWith(query, Qt::CaseInsensitive)) return 0;
  const QStringList zoneTokens = tokens(zone);
  const auto startsAToken = [&](const QString& part) {
    return std::any_of(zoneTokens.begin(), zoneTokens.end(), [&](const QString& token) {
      return token.startsWith(part, Qt::CaseInsensitive);
    });
  };
  if (startsAToken(query)) return 1;
  // One fitting word is enough here. "America/New York" fails both tests above because of its
  // blank, yet its token "America/New" starts the zone America/New_York, which gives rank 2.
  for (const QString& part : queryTokens)
    if (zone.startsWith(part, Qt::CaseInsensitive) || startsAToken(part)) return 2;
  return std::nullopt;
}

// The text a location is ranked by. The casts are tried in turn and the first that fits decides;
// any other model falls back to its plain name.
QString keyText(const LocationModel& location) {
  if (const auto* group = dynamic_cast<const AbbrGroupModel*>(&location))
    return fromStd(group->label());
  if (const auto* zone = dynamic_cast<const TimezoneModel*>(&location))
    return fromStd(zone->timezone());
  if (const auto* offset = dynamic_cast<const TimezoneOffsetModel*>(&location))
    return fromStd(offset->utcOffset().abbr);
  if (const auto* country = dynamic_cast<const CountryModel*>(&location))
    return fromStd(country->country().name);
  return fromStd(location.name());
}

// A UTC offset or time of day typed as such ("utc+5:30", "IST+1:30", "+05:30", "12:30").
bool isOffsetText(const QString& text) {
  // An unsigned number needs minutes to count, so "12:30" matches and "12" does not, while a
  // signed one may stand alone, as in "+5". The digits are not checked for range.
  static const QRegularExpression pattern(
      QStringLiteral("^\\s*(?:[a-z]{1,6}\\s*)?"
                     "(?:[+\\-\u2212]\\s*\\d{1,2}(?::\\d{2})?|[+\\-\u2212]?\\d{1,2}:\\d{2})\\s*$"),
      QRegularExpression::CaseInsensitiveOption);
  return pattern.match(text).hasMatch();
}

// A number with an optional sign, as decimals or as degrees with minutes and seconds.
const QRegularExpression& coordinatePattern() {
  // The optional parts nest: minutes are read only after a degree sign, and seconds only after
  // minutes. Groups 1 to 4 hold the sign, degrees, minutes and seconds.
  static const QRegularExpression pattern(
      QStringLiteral("([+\\-\u2212]?)(\\d+(?:\\.\\d+)?)"
                     "(?:\\s*[\u00B0\u2218\u00BA]"
                     "(?:\\s*(\\d+(?:\\.\\d+)?)\\s*['\u2032\u2019]"
                     "(?:\\s*(\\d+(?:\\.\\d+)?)\\s*(?:\"|\u2033|\u201D|''|\u2032\u2032))?)?)?"));
  return pattern;
}

// +1 for north or east, -1 for south or west, 0 for any other word.
int directionOf(const QString& word) {
  static const std::map<QString, int> directions{{"n", 1},  {"north", 1},  {"e", 1},  {"east", 1},
                                                 {"s", -1}, {"south", -1}, {"w", -1}, {"west", -1}};
  const auto it = directions.find(word.toLower());
  return it == directions.end() ? 0 : it->second;
}

// The letters right after `from` past blanks, with where they end.
std::pair<QString, qsizetype> wordAfter(const QString& text, qsizetype from) {
  // When no letter follows the blanks, the word comes back empty and directionOf turns it into 0.
  qsizetype start = from;
  while (start < text.size() && text[start].isSpace()) ++start;
  qsizetype end = start;
  while (end < text.size() && text[end].isLetter()) ++end;
  return {text.mid(start, end - start), end};
}

// The letters right before `to` past blanks, with where they start.
std::pair<QString, qsizetype> wordBefore(const QString& text, qsizetype to) {
  qsizetype end = to;
  while (end > 0 && text[end - 1].isSpace()) --end;
  qsizetype start = end;
  while (start > 0 && text[start - 1].isLetter()) --start;
  return {text.mid(start, end - start), start};
}

}  // namespace

const std::vector<std::string>& allTzLocations() { return ZoneDatabase::current().names(); }

const std::vector<Country>& searchableCountries() {
  // The call with a predicate goes to the overload that takes one, not back into this function.
  // The zone database is consulted at the first call only, so a database loaded later does not
  // change the rows.
  static const std::vector<Country> rows = searchableCountries(
      [](const std::string& zone) { return ZoneDatabase::current().contains(zone); });
  return rows;
}

std::vector<std::shared_ptr<const AbbrGroupModel>> searchAbbrGroups(const QString& query) {
  const QString upper = query.toUpper();
  const QString lower = query.toLower();
  std::vector<std::shared_ptr<const AbbrGroupModel>> found;
  for (const auto& group : abbrGroups()) {
    const auto& f = group->fields();
    // Abbreviations and label parts must equal the query as a whole, while names need only contain
    // it: a label "EST/EDT" is found by "edt" but not by "ed". An empty query matches every group,
    // as each name contains the empty text.
    const bool matches = fromStd(f.standardAbbr).toUpper() == upper ||
                         fromStd(f.daylightAbbr).toUpper() == upper ||
                         fromStd(f.standardName).toLower().contains(lower) ||
                         fromStd(f.daylightName).toLower().contains(lower) ||
                         fromStd(f.label).toUpper().split('/').contains(upper);
    if (matches) found.push_back(group);
  }
  return found;
}

std::vector<std::shared_ptr<const TimezoneOffsetModel>> searchForUTCOffset(const QString& query) {
  std::vector<std::shared_ptr<const TimezoneOffsetModel>> found;
  const std::string text = query.toStdString();
  for (const AbbrUTCOffset& entry : findRelatedAbbrUTCOffsets(text))
    found.push_back(std::make_shared<TimezoneOffsetModel>(entry, entry.offsetMinutes));
  return found;
}

std::vector<std::shared_ptr<const TimezoneModel>> searchForTimezone(const QString& query) {
  std::vector<std::shared_ptr<const TimezoneModel>> found;
  if (!query.contains('/')) return found;
  const QString trimmed = query.trimmed();
  const QStringList queryTokens = tokens(trimmed);
  // Points at the names in the zone list instead of copying them, so that list must stay unchanged
  // until the last loop has run.
  std::vector<std::pair<int, const std::string*>> hits;
  for (const std::string& zone : allTzLocations())
    if (const auto rank = zoneMatch(trimmed, queryTokens, fromStd(zone)))
      hits.emplace_back(*rank, &zone);
  // The sort looks at the rank alone. computeImmediateResults sorts again by similarity, and the
  // order made here then settles ties between zones.
  std::stable_sort(hits.begin(), hits.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [rank, zone] : hits) found.push_back(std::make_shared<TimezoneModel>(*zone));
  return found;
}

std::vector<std::shared_ptr<const CountryModel>> searchForCountries(const QString& query) {
  const QString lower = query.toLower();
  std::vector<std::shared_ptr<const CountryModel>> found;
  for (const Country& country : searchableCountries()) {
    // The query is compared as typed, blanks included, and an empty one matches every country.
    // Taking the front zone relies on searchableCountries keeping no row without zones.
    if (fromStd(country.name).toLower().startsWith(lower) ||
        fromStd(country.code).toLower() == lower)
      found.push_back(std::make_shared<CountryModel>(country.timezones.front(), country));
  }
  return found;
}

std::vector<LocationModelPtr> computeImmediateResults(const QString& query) {
  std::vector<LocationModelPtr> results;
  // Two or more numbers mean a coordinate query. Offset texts such as "+05:30" get past this check
  // because extractCoordinates returns nothing for them.
  if (extractCoordinates(query).size() >= 2) return results;
  const auto countries = searchForCountries(query);
  const auto zones = searchForTimezone(query);
  const auto offsets = searchForUTCOffset(query);
  // Groups are looked up only for a query that relates to some offset, so a plain word that merely
  // occurs in a group's name does not bring that group in.
  if (!offsets.empty()) {
    const auto groups = searchAbbrGroups(query);
    results.insert(results.end(), groups.begin(), groups.end());
  }
  // The sort at the end is stable, so this order decides between equal scores: groups, then
  // offsets, zones and countries.
  results.insert(results.end(), offsets.begin(), offsets.end());
  results.insert(results.end(), zones.begin(), zones.end());
  results.insert(results.end(), countries.begin(), countries.end());
  sortBySimilarity(query, results);
  return results;
}

double textSimilarity(const QString& first, const QString& second) {
  static const QRegularExpression blanks(QStringLiteral("\\s+"));
  const QString a = QString(first).remove(blanks);
  const QString b = QString(second).remove(blanks);
  // These early answers also protect the division at the end: past them both texts have at least
  // two characters, so the divisor is at least 2.
  if (a.isEmpty() && b.isEmpty()) return 1;
  if (a.isEmpty() || b.isEmpty()) return 0;
  if (a == b) return 1;
  if (a.size() < 2 || b.size() < 2) return 0;
  // Counts each pair of neighbouring characters, so that a repeated pair is matched no more often
  // than it occurs in both texts. For "aaaa" and "aa" one pair is shared, not three.
  std::map<std::pair<QChar, QChar>, int> bigrams;
  for (qsizetype i = 0; i + 1 < a.size(); ++i) ++bigrams[{a[i], a[i + 1]}];
  int shared = 0;
  for (qsizetype i = 0; i + 1 < b.size(); ++i) {
    auto it = bigrams.find({b[i], b[i + 1]});
    if (it != bigrams.end() && it->second > 0) {
      --it->second;
      ++shared;
    }
  }
  // A text of n characters has n - 1 pairs, hence the - 2 for both. "night" and "nacht" share just
  // "ht": 2 * 1 / (5 + 5 - 2) = 0.25.
  return 2.0 * shared / static_cast<double>(a.size() + b.size() - 2);
}

void sortBySimilarity(const QString& query, std::vector<LocationModelPtr>& locations) {
  // Scores are fixed for one sort, so each is computed once.
  const QString lower = query.toLower();
  std::vector<std::pair<double, LocationModelPtr>> scored;
  scored.reserve(locations.size());
  // The entries must not be null, as each is dereferenced for its key text. std::move is only a
  // cast here, so that text is read before the pointer is moved into the pair, whatever the order
  // of the arguments.
  for (auto& location : locations)
    scored.emplace_back(textSimilarity(lower, keyText(*location).toLower()), std::move(location));
  // Binary insertion: each goes after every earlier one whose score is not lower.
  for (std::size_t i = 1; i < scored.size(); ++i) {
    // The comparison is reversed for a descending order, so the search stops at the first lower
    // score. With 0.5, 0.8, 0.5 the 0.8 moves to the front and the last 0.5 stays behind the
    // first.
    const auto place = std::upper_bound(
        scored.begin(), scored.begin() + i, scored[i],
        [](const auto& item, const auto& other) { return item.first > other.first; });
    // Moves entry i to its place and shifts those between one step back, which keeps their order.
    std::rotate(place, scored.begin() + i, scored.begin() + i + 1);
  }
  // Each pointer was moved out of `locations` above; this refills every slot.
  for (std::size_t i = 0; i < scored.size(); ++i) locations[i] = std::move(scored[i].second);
}

QString getSearchTextForLocation(const LocationModel* location) {
  if (!location) return {};
  if (const auto* group = dynamic_cast<const AbbrGroupModel*>(location))
    return fromStd(group->label());
  if (const auto* offset = dynamic_cast<const TimezoneOffsetModel*>(location))
    return fromStd(offset->utcOffset().abbr);
  if (const auto* place = dynamic_cast<const GeoNameModel*>(location))
    return fromStd(place->name());
  // Unlike keyText, this is meant to be read, so "America/New_York" becomes "America/New York".
  // The slash stays, and searchForTimezone still finds the zone from that text through its tokens.
  if (const auto* zone = dynamic_cast<const TimezoneModel*>(location))
    return fromStd(zone->timezone()).replace('_', ' ');
  if (const auto* country = dynamic_cast<const CountryModel*>(location))
    return fromStd(country->country().name);
  return fromStd(location->name());
}

bool isUtcOffsetText(const QString& text) { return isOffsetText(text); }

std::vector<double> extractCoordinates(const QString& text) {
  // Has to come first: "12:30" would otherwise be read as the two numbers 12 and 30.
  if (isOffsetText(text)) return {};
  struct Found {
    double value;
    qsizetype start;
    qsizetype end;
  };
  std::vector<Found> numbers;
  auto matches = coordinatePattern().globalMatch(text);
  while (matches.hasNext()) {
    const auto match = matches.next();
    double value = match.captured(2).toDouble();
    // 40°42′51″ becomes 40 + 42 / 60 + 51 / 3600, about 40.714. The sign is applied after the
    // parts are added, so that minutes and seconds increase the size of a negative value too.
    if (match.hasCaptured(3)) value += match.captured(3).toDouble() / 60.0;
    if (match.hasCaptured(4)) value += match.captured(4).toDouble() / 3600.0;
    if (match.captured(1) == "-" || match.captured(1) == QStringLiteral("\u2212")) value = -value;
    numbers.push_back({value, match.capturedStart(0), match.capturedEnd(0)});
  }
  if (numbers.size() < 2) return {};

  // A direction word after a number belongs to it ("33.86 S"); one before counts only when the
  // number before did not take it ("N 40.7, W 74").
  std::vector<double> values;
  // Where the last direction word claimed by a number ends. In "33.86 S 151.2" the S belongs to
  // 33.86 and ends at 7; it starts at 6, before that mark, so 151.2 cannot take it as well and
  // stays positive.
  qsizetype taken = 0;
  for (const Found& number : numbers) {
    double value = number.value;
    const auto [after, afterEnd] = wordAfter(text, number.end);
    int direction = directionOf(after);
    if (direction != 0) {
      taken = afterEnd;
    } else {
      const auto [before, beforeStart] = wordBefore(text, number.start);
      if (beforeStart >= taken) direction = directionOf(before);
    }
    // The direction replaces a typed sign instead of multiplying with it: "-33.86 S" stays -33.86
    // and does not turn positive.
    if (direction != 0) value = direction * std::abs(value);
    values.push_back(value);
  }
  return values;
}

}  // namespace meridale
