/*
 * Finds entities by approximate text match and ranks them, and picks tags by substring. The
 * constructor does the costly work once: it folds the key texts, stores the distinct ones in one
 * table and gives each entity three indices into it. A query is folded the same way, scored once
 * against each text in the table, and each entity then combines the scores its indices point to.
 * Results are indices in rank order, from which the list of entities is built on request.
 */
#include "app/pages/home/entity_search.h"

#include <QHash>
#include <algorithm>
#include <cmath>
#include <map>
#include <numeric>
#include <optional>

#include "app/pages/home/bitap_matcher.h"
#include "app/pages/home/entity_order.h"
#include "packages/core/timezone_model.h"
#include "platform/place_search/place_name.h"

namespace meridale {

namespace {

// "Name", "abbr", "offset", normalised so that they sum to 1.
constexpr std::array<double, 3> kWeights{100.0 / 280.0, 90.0 / 280.0, 90.0 / 280.0};
// Kept above zero because scores are multiplied: a zero would wipe out whatever the other keys
// contribute.
constexpr double kExactScore = 0.001;
constexpr double kPartialFloor = 0.01;
constexpr double kWordHitScore = 0.5;

// Many entities share a zone: each zone's abbreviation is read once, and an entity placed by
// zone name alone does not resolve its zone again to find it.
QString zoneAbbreviation(const Entity& entity, std::int64_t atMs,
                         std::map<std::string, QString>& known) {
  // A zone the database lacks has no abbreviation to find it by.
  if (!entity.knowsZone()) return {};
  // Only entities whose location is a TimezoneModel use the cache, since there the location's name
  // is the zone's name and can serve as the key. Others read the abbreviation from their resolved
  // zone.
  const auto* byName = dynamic_cast<const TimezoneModel*>(entity.userLocation().get());
  if (!byName) return QString::fromStdString(entity.location()->periodAt(atMs).abbreviation);
  const std::string zone = byName->name();
  const auto found = known.find(zone);
  if (found != known.end()) return found->second;
  QString abbreviation = QString::fromStdString(entity.location()->periodAt(atMs).abbreviation);
  known.emplace(zone, abbreviation);
  return abbreviation;
}

// Every word of a long query, sought literally.
bool containsAnyWord(const QString& text, const QStringList& words) {
  return std::any_of(words.begin(), words.end(),
                     [&](const QString& word) { return text.contains(word); });
}

}  // namespace

// The constructor and the queries must both go through this function, or equal texts would stop
// comparing as equal.
QString foldForSearch(const QString& text) {
  return QString::fromStdString(normalizePlaceName(text.toStdString()));
}

EntitySearch::EntitySearch(QList<Entity> entities, std::int64_t atMs)
    : m_entities(std::move(entities)) {
  // From here on the list is read through the member, as the parameter has been moved from.
  m_keys.reserve(static_cast<std::size_t>(m_entities.size()));
  // Keyed by zone name alone, so it holds for one instant only and must not outlive this
  // constructor with its fixed atMs.
  std::map<std::string, QString> abbreviations;
  // Places and abbreviations repeat across entities: each distinct text is folded and kept
  // once, by its text before and after folding.
  QHash<QString, std::uint32_t> byText, byFolded;
  // Returns the index of the folded text, adding it if new. The index is the table's size before
  // the push, so the insert has to come first.
  const auto keep = [&](const QString& folded) {
    auto found = byFolded.constFind(folded);
    if (found == byFolded.constEnd()) {
      found = byFolded.insert(folded, std::uint32_t(m_texts.size()));
      m_texts.push_back(folded);
    }
    return *found;
  };
  // Skips the folding itself for a text seen before. Two spellings that fold alike still share one
  // table entry, because keep looks them up by the folded form.
  const auto fold = [&](const QString& text) {
    auto found = byText.constFind(text);
    if (found == byText.constEnd()) found = byText.insert(text, keep(foldForSearch(text)));
    return *found;
  };
  for (const Entity& entity : m_entities) {
    // The order here fixes which weight applies: name, location name, abbreviation, as in
    // kWeights. Names bypass the lookup by unfolded text but still share entries by folded text.
    m_keys.push_back({keep(foldForSearch(QString::fromStdString(nameOrLocationName(entity)))),
                      fold(QString::fromStdString(entity.userLocation()->name())),
                      fold(zoneAbbreviation(entity, atMs, abbreviations))});
  }
}

QList<Entity> EntitySearch::filteredEntities(const QString& query) const {
  std::vector<Entity> found;
  const std::vector<qsizetype> indices = filteredIndices(query);
  found.reserve(indices.size());
  for (const qsizetype index : indices) found.push_back(m_entities.at(index));
  return toEntityList(found);
}

std::vector<qsizetype> EntitySearch::filteredIndices(const QString& query) const {
  const QString folded = foldForSearch(query.trimmed());
  if (folded.isEmpty()) {
    std::vector<qsizetype> all(static_cast<std::size_t>(m_entities.size()));
    std::iota(all.begin(), all.end(), qsizetype(0));
    return all;
  }

  // Measured after folding, since the folded pattern is what the matcher receives. The matcher
  // exists only for queries within its limit, so the scorer must return from the literal branch
  // before it dereferences the matcher.
  const bool literal = folded.size() > BitapMatcher::kMaxPatternLength;
  const QStringList words = literal ? folded.split(' ', Qt::SkipEmptyParts) : QStringList();
  const std::optional<BitapMatcher> matcher =
      literal ? std::nullopt : std::optional<BitapMatcher>(BitapMatcher(folded));

  const auto keyScore = [&](const QString& text) -> std::optional<double> {
    if (text == folded) return kExactScore;
    if (literal) return containsAnyWord(text, words) ? std::optional(kWordHitScore) : std::nullopt;
    const auto score = matcher->score(text);
    if (!score) return std::nullopt;
    return std::max(*score, kPartialFloor);
  };

  // Parallel to m_texts, so the indices in m_keys address it directly. An empty optional means
  // that the text did not match.
  std::vector<std::optional<double>> scores;
  scores.reserve(m_texts.size());
  for (const QString& text : m_texts) scores.push_back(keyScore(text));

  std::vector<std::pair<double, qsizetype>> ranked;
  for (qsizetype i = 0; i < m_entities.size(); ++i) {
    double total = 1.0;
    bool matched = false;
    for (int k = 0; k < kKeyCount; ++k) {
      const std::optional<double>& score = scores[m_keys[static_cast<std::size_t>(i)][k]];
      if (!score) continue;
      matched = true;
      // Scores are below 1 for exact and literal hits, so each such key lowers the total and
      // improves the rank. An exact name alone gives 0.001^(100/280), about 0.085; an exact
      // location name alone gives 0.001^(90/280), about 0.109, and ranks lower; both together give
      // about 0.009.
      total *= std::pow(*score, kWeights[k]);
    }
    if (matched) ranked.emplace_back(total, i);
  }
  // Compares the score only and relies on stability to keep equal totals in account order.
  std::stable_sort(ranked.begin(), ranked.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });

  std::vector<qsizetype> found;
  found.reserve(ranked.size());
  for (const auto& [score, index] : ranked) found.push_back(index);
  return found;
}

TextSet matchingTags(const TextSet& liveTags, const QString& query) {
  // Tags are not run through foldForSearch: the query is only trimmed and lower-cased, then sought
  // as UTF-8 bytes anywhere in the tag, so "ork" finds "work".
  const std::string wanted = query.trimmed().toLower().toStdString();
  if (wanted.empty()) return liveTags;
  TextSet found;
  for (const std::string& tag : liveTags)
    if (tag.find(wanted) != std::string::npos) found.push_back(tag);
  return found;
}

}  // namespace meridale
