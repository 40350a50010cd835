#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace l10n {

/// Plural forms in table order; a plain text is stored as the form other.
inline constexpr std::array<const char*, 6> kFormNames = {"zero", "one",  "two",
                                                          "few",  "many", "other"};
inline constexpr int kOther = 5;

struct Placeholder {
  std::string name;
  std::string type;  // "String", or "int" for the count that selects a plural form
};

/// The texts of one message in one locale: form index -> UTF-8 text.
using Texts = std::map<int, std::string>;

struct Key {
  std::string name;
  std::vector<Placeholder> placeholders;
  bool plural = false;
  bool neutral = false;
  std::string sameAs;
  std::vector<std::string> exceptIn;  // locales where a sameAs key keeps its parent's text
  std::string description;
  Texts english;
};

struct Locale {
  std::string name;
  std::string parent;          // empty: falls back to the template
  std::set<std::string> may;   // the keys the locale may give
  std::set<std::string> must;  // the keys a complete catalogue has it give
  std::string file;            // empty when the locale has no file
  std::map<std::string, Texts> texts;
};

/// Another name for a key: a getter returning that key's texts, not a key of its own.
struct Alias {
  std::string name;
  std::string target;
};

/// A checked catalogue: the template's keys in file order and the locales in manifest order
/// (the template first), each locale's texts with its references already resolved.
struct Catalogue {
  std::vector<Key> keys;
  std::map<std::string, int> keyIndex;
  std::vector<Locale> locales;
  std::vector<Alias> aliases;
  /// The toolkit's own texts (toolkit.json): language -> text name -> text. The template's
  /// language names the texts; empty without the file.
  std::map<std::string, std::map<std::string, std::string>> toolkit;
  const Key& key(const std::string& name) const { return keys[keyIndex.at(name)]; }
};

/// True when key's getter simply calls its sameAs key; a sameAs key with exceptions has texts.
inline bool delegates(const Key& key) { return !key.sameAs.empty() && key.exceptIn.empty(); }

/// Reads and checks the resources folder. Every refusal is appended to errors as
/// "file: key: what is wrong"; the result is only meaningful when errors stays empty.
Catalogue loadCatalogue(const std::filesystem::path& resources, std::vector<std::string>& errors);

/// The keys each locale must give but does not, per locale name (only locales missing some).
std::map<std::string, std::vector<std::string>> missingTranslations(const Catalogue& catalogue);

/// What a complete catalogue would have, as "file: key: what" lines: every key a locale must
/// give (a language every key it may give, a regional variant those of its sets and keys), every
/// plural category pluralCategories names for the locale, and every toolkit text in every
/// language.
std::vector<std::string> completenessErrors(
    const Catalogue& catalogue,
    const std::function<std::set<std::string>(const std::string& locale)>& pluralCategories);

/// A text split into literal pieces and placeholder names, in order.
struct TextPart {
  std::string literal;
  std::optional<std::string> placeholder;
};
std::vector<TextPart> splitText(const std::string& text);

}  // namespace l10n
