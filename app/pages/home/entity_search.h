#pragma once

#include <QList>
#include <QString>
#include <array>
#include <cstdint>
#include <vector>

#include "packages/core/entity.h"
#include "packages/core/insertion_ordered.h"

namespace meridale {

/// The text as search compares it: case folded, letters with diacritics reduced to their base
/// letters (canonical decomposition with the combining marks dropped).
QString foldForSearch(const QString& text);

/// Searches the user's entities by three weighted keys: "Name" (own name, else the location's
/// name; weight 100), "abbr" (the location's name; 90) and "offset" (the zone's abbreviation in
/// force at the given instant; 90). Key texts are folded once, when the search is made.
///
/// Scoring: each key scores from 0.001 (the key's text equals the query) upwards; a query of at
/// most 32 units is matched approximately (BitapMatcher, threshold 0.3, location 0, distance
/// 100) and a match that is not the whole text scores at least 0.01, so an exact key ranks
/// above a partial one; a longer query is sought word by word literally, any hit scoring 0.5.
/// An entity's score is the product over its matching keys of the key's score raised to the
/// key's weight over the sum of weights (100/280, 90/280, 90/280). Lower is better; equal scores
/// keep the account order; field lengths play no part.
class EntitySearch {
 public:
  /// `atMs`: the instant, ms since the epoch, whose zone abbreviations the "offset" key reads.
  EntitySearch(QList<Entity> entities, std::int64_t atMs);

  /// The entities the query finds, best first. The query is trimmed; a blank one gives every
  /// entity in account order.
  QList<Entity> filteredEntities(const QString& query) const;
  /// The same as indices into `entities()`, copying no entity.
  std::vector<qsizetype> filteredIndices(const QString& query) const;

  const QList<Entity>& entities() const { return m_entities; }

 private:
  static constexpr int kKeyCount = 3;
  // Indices into m_texts: entities share places and abbreviations, each scored once a query.
  using Keys = std::array<std::uint32_t, kKeyCount>;

  QList<Entity> m_entities;
  std::vector<QString> m_texts;  // folded, each distinct text once
  std::vector<Keys> m_keys;      // one entry per entity
};

/// The live tags, in their order, whose names contain the trimmed, lower-cased query as a plain
/// substring; a blank query keeps them all.
TextSet matchingTags(const TextSet& liveTags, const QString& query);

}  // namespace meridale
