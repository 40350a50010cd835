/*
 * Finds message texts in static tables sorted by key and fills in their arguments. A lookup starts
 * at the catalogue's own table and climbs the parent chain until a table has the key. text returns
 * the entry as it is, format expands its placeholders, and plural first chooses among the entries
 * that share the key. A key found nowhere gives an empty string.
 */
#include "app/l10n/catalogue_base.h"

#include <unicode/locid.h>
#include <unicode/plurrule.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <span>

namespace meridale {

namespace {

constexpr char16_t kPlaceholderMark = u'\u0001';

// The entries of key in the nearest table of the chain that gives it; the template gives all.
std::span<const CatalogueEntry> entriesOf(const CatalogueTable* table, std::uint16_t key) {
  for (; table; table = table->parent) {
    const CatalogueEntry* begin = table->entries;
    const CatalogueEntry* end = begin + table->count;
    const auto less = [](const CatalogueEntry& e, std::uint16_t k) { return e.key < k; };
    // The binary search relies on the table being sorted by key. Entries with the same key are the
    // plural forms of one message and lie side by side.
    const CatalogueEntry* first = std::lower_bound(begin, end, key, less);
    const CatalogueEntry* last = first;
    while (last != end && last->key == key) ++last;
    // Fallback works on whole messages: a table that gives even one form of a key hides all the
    // parent's forms of it.
    if (first != last) return {first, last};
  }
  return {};
}

QString expand(const CatalogueEntry& entry, std::initializer_list<QStringView> args) {
  const QStringView text(entry.text, entry.length);
  QString out;
  out.reserve(text.size() + 16);
  for (qsizetype i = 0; i < text.size(); ++i) {
    if (text[i] == kPlaceholderMark && i + 1 < text.size()) {
      // The mark followed by '1' gives index 1, the second argument. An index without an argument
      // inserts nothing, and inserted text is not searched for marks.
      const auto index = static_cast<std::size_t>(text[i + 1].unicode() - u'0');
      if (index < args.size()) out += *(args.begin() + index);
      // Skips the index character, which would otherwise be copied into the text.
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

const CatalogueEntry* formOf(std::span<const CatalogueEntry> entries, PluralForm form) {
  for (const CatalogueEntry& entry : entries)
    if (entry.form == form) return &entry;
  return nullptr;
}

std::optional<PluralForm> formNamed(const icu::UnicodeString& keyword) {
  static constexpr std::pair<const char16_t*, PluralForm> kNames[] = {
      {u"zero", PluralForm::zero}, {u"one", PluralForm::one},   {u"two", PluralForm::two},
      {u"few", PluralForm::few},   {u"many", PluralForm::many}, {u"other", PluralForm::other}};
  for (const auto& [name, form] : kNames)
    if (keyword == icu::UnicodeString(name)) return form;
  return std::nullopt;
}

// The category the locale's plural rule gives count, or nullopt when ICU has no rules for it.
std::optional<PluralForm> ruleCategory(const char* localeName, std::int64_t count) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(icu::Locale(localeName), status));
  if (U_FAILURE(status) || !rules) return std::nullopt;
  return formNamed(rules->select(static_cast<double>(count)));
}

}  // namespace

QString CatalogueBase::text(std::uint16_t key) const {
  const auto entries = entriesOf(m_table, key);
  if (entries.empty()) return {};
  // The tables are static data of the library, so the text needs no copy.
  return QString::fromRawData(reinterpret_cast<const QChar*>(entries.front().text),
                              entries.front().length);
}

QString CatalogueBase::format(std::uint16_t key, std::initializer_list<QStringView> args) const {
  const auto entries = entriesOf(m_table, key);
  return entries.empty() ? QString() : expand(entries.front(), args);
}

QString CatalogueBase::plural(std::uint16_t key, std::int64_t count,
                              std::initializer_list<QStringView> args) const {
  const auto entries = entriesOf(m_table, key);
  if (entries.empty()) return {};
  const CatalogueEntry* chosen = nullptr;
  // The cast relies on zero, one and two being the first three enumerators, so reordering
  // PluralForm would break it.
  if (count >= 0 && count <= 2) chosen = formOf(entries, static_cast<PluralForm>(count));
  if (!chosen) {
    // Reached for other counts, or when the exact form is not given: in English, 0 without a zero
    // form falls under "other". The rule is that of this catalogue's locale, even when the entries
    // came from a parent.
    if (const auto category = ruleCategory(m_table->localeName, count))
      chosen = formOf(entries, *category);
  }
  if (!chosen) chosen = formOf(entries, PluralForm::other);
  return chosen ? expand(*chosen, args) : QString();
}

}  // namespace meridale
