#pragma once

#include <QString>
#include <QStringView>
#include <cstdint>
#include <initializer_list>

namespace meridale {

/// The plural forms a message may give; `other` is always given.
enum class PluralForm : std::uint8_t { zero, one, two, few, many, other };

/// One text of a locale's table. Placeholders are stored as U+0001 followed by the character
/// '0' + the placeholder's index, so the texts need no parsing at run time.
struct CatalogueEntry {
  std::uint16_t key;
  PluralForm form;
  std::uint16_t length;  // UTF-16 code units
  const char16_t* text;
};

/// The texts one locale gives itself, sorted by key and form, and the table it falls back to for
/// every other key. The template's table has no parent and gives every key.
struct CatalogueTable {
  const char* localeName;
  const CatalogueTable* parent;
  const CatalogueEntry* entries;
  std::uint32_t count;
};

/// What every generated catalogue class shares: the locale's table and the message lookup. The
/// generated subclass adds one method per key.
class CatalogueBase {
 public:
  virtual ~CatalogueBase() = default;

  /// The locale name of the concrete class: "de", "en_GB", "zh_Hant" ...
  QString localeName() const { return QString::fromLatin1(m_table->localeName); }

 protected:
  explicit CatalogueBase(const CatalogueTable& table) : m_table(&table) {}

  /// The text of key in this locale, falling back along the parent tables.
  QString text(std::uint16_t key) const;

  /// The text of key with args inserted in the order of the template's placeholders.
  QString format(std::uint16_t key, std::initializer_list<QStringView> args) const;

  /// The plural form of key that count selects (an exact 0, 1 or 2 form when given, else the
  /// locale's plural rule, else other), with args inserted.
  QString plural(std::uint16_t key, std::int64_t count,
                 std::initializer_list<QStringView> args) const;

 private:
  const CatalogueTable* m_table;
};

}  // namespace meridale
