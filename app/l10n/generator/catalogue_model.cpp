/*
 * Loads a directory of JSON message files into one Catalogue and checks it. Reader takes the
 * template first, then the manifest, then each listed locale's file, and only then replaces "@key"
 * references by the texts they name; the later steps look up keys and locales stored by the
 * earlier ones. Problems are collected as lines of text instead of stopping at the first, so one
 * run reports many. completenessErrors and missingTranslations work afterwards on the loaded
 * result and compare what a locale gives with what it must give.
 */
#include "app/l10n/generator/catalogue_model.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <fstream>
#include <regex>

namespace l10n {

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

const char* const kManifestName = "locales.json";
const char* const kAliasesName = "aliases.json";
const char* const kToolkitName = "toolkit.json";

// Names the generated code uses itself, or C++ keywords a placeholder would collide with.
const std::set<std::string> kReservedKeys = {"localeName", "text", "format", "plural", "of"};
const std::set<std::string> kKeywords = {
    "and",      "auto",    "bool",      "break",   "case",      "char",   "class",   "const",
    "continue", "default", "delete",    "do",      "double",    "else",   "enum",    "explicit",
    "export",   "extern",  "false",     "float",   "for",       "friend", "goto",    "if",
    "inline",   "int",     "long",      "mutable", "namespace", "new",    "not",     "operator",
    "or",       "private", "protected", "public",  "register",  "return", "short",   "signed",
    "sizeof",   "static",  "struct",    "switch",  "template",  "this",   "throw",   "true",
    "try",      "typedef", "typename",  "union",   "unsigned",  "using",  "virtual", "void",
    "volatile", "while",   "xor"};

// The limit is inclusive: 40 placeholders pass and the 41st fails the key.
constexpr std::size_t kMaxPlaceholders = 40;

// These patterns are used with regex_match, so the whole string has to fit: "@ok" is a reference,
// while "see @ok" and "@ok!" are ordinary texts.
const std::regex kIdentifier("[a-z][A-Za-z0-9]*");
const std::regex kReference("@([a-z][A-Za-z0-9]*)");
// Language, then an optional four-letter script, then an optional region of two capitals or three
// digits: "pt_BR", "zh_Hant" and "es_419" fit, "pt-BR" does not.
const std::regex kLocaleName("[a-z]{2,3}(_[A-Z][a-z]{3})?(_[A-Z]{2}|_[0-9]{3})?");

// Builds one Catalogue and is used once, since read moves the result out. It keeps a reference to
// the caller's error list, which must outlive it. Methods hold pointers and references into the
// vectors of keys and locales, so neither vector may grow once its reading step is over.
class Reader {
 public:
  Reader(const fs::path& resources, std::vector<std::string>& errors)
      : m_dir(resources), m_errors(errors) {}

  // The order matters. The manifest's key lists are checked against the template's keys, exceptIn
  // against the manifest's locales, and locale files against the keys each locale may give. Only
  // an unreadable manifest or template ends the load early, with an empty catalogue; other errors
  // are noted and reading goes on.
  Catalogue read() {
    const auto manifest = parse(m_dir / kManifestName);
    if (!manifest) return {};
    // A manifest without "template" means "en", so the keys come from en.json.
    const std::string templateName = manifest->value("template", "en");
    const auto templateJson = parse(m_dir / (templateName + ".json"));
    if (!templateJson) return {};
    readTemplate(templateName + ".json", *templateJson);
    readManifest(*manifest, templateName);
    checkExceptions(templateName + ".json");
    readLocaleFiles(templateName);
    // The template is resolved before the locales because a locale's reference can fall back to an
    // English text, which by then is no longer a reference itself.
    resolveTemplateReferences(templateName + ".json");
    for (Locale& locale : m_catalogue.locales) resolveLocaleReferences(locale);
    // Runs after both resolving steps, so the copied texts are the final ones and not "@key"
    // references.
    for (Key& key : m_catalogue.keys)
      if (!key.exceptIn.empty()) fillSameAsWithExceptions(key);
    // Aliases and toolkit texts are optional: a missing file is no error, but one that exists and
    // cannot be parsed is.
    if (fs::exists(m_dir / kAliasesName)) {
      if (const auto aliases = parse(m_dir / kAliasesName)) readAliases(*aliases);
    }
    if (fs::exists(m_dir / kToolkitName)) {
      if (const auto toolkit = parse(m_dir / kToolkitName)) readToolkit(*toolkit, templateName);
    }
    // A member is not moved implicitly on return; without std::move the whole catalogue would be
    // copied.
    return std::move(m_catalogue);
  }

 private:
  // Gives "file: key: what", or "file: what" when key is empty.
  void fail(const std::string& file, const std::string& key, const std::string& what) {
    m_errors.push_back(file + ": " + (key.empty() ? "" : key + ": ") + what);
  }

  // Reports the failure itself and returns nullopt, so callers only have to skip the file. The
  // "not a JSON object" error is thrown inside the try to share the handler for syntax errors.
  std::optional<ordered_json> parse(const fs::path& path) {
    std::ifstream in(path);
    if (!in) {
      fail(path.filename().string(), "", "cannot be read");
      return std::nullopt;
    }
    try {
      ordered_json json = ordered_json::parse(in);
      if (!json.is_object()) throw std::runtime_error("not a JSON object");
      return json;
    } catch (const std::exception& e) {
      fail(path.filename().string(), "", std::string("is not a valid catalogue file: ") + e.what());
      return std::nullopt;
    }
  }

  // --- template ---

  void readTemplate(const std::string& file, const ordered_json& json) {
    // A rejected key is left out of keys and keyIndex, so later mentions of it are reported as
    // unknown too.
    for (const auto& [name, value] : json.items()) {
      if (!std::regex_match(name, kIdentifier) || kReservedKeys.count(name)) {
        fail(file, name, "is not a usable key name (lower camel case, not a reserved name)");
        continue;
      }
      Key key;
      key.name = name;
      if (value.is_string()) {
        key.english[kOther] = value.get<std::string>();
      } else if (value.is_object()) {
        if (!readTemplateEntry(file, value, key)) continue;
      } else {
        fail(file, name, "must be a text or an object");
        continue;
      }
      // The index is the key's position in keys, so it has to be taken before the push_back.
      m_catalogue.keyIndex[name] = static_cast<int>(m_catalogue.keys.size());
      m_catalogue.keys.push_back(std::move(key));
    }
    // A second pass, because sameAs may name a key that stands further down in the file.
    // References are not checked as texts here; resolve compares their placeholders and forms
    // later.
    for (const Key& key : m_catalogue.keys) {
      if (!key.sameAs.empty())
        checkSameAs(file, key);
      else if (!isReference(key.english))
        checkTexts(file, key, key.english);
    }
  }

  // Fills key from the object form of an entry and returns false after reporting the first
  // problem, in which case the caller drops the key. A key takes its texts either from another key
  // through sameAs or from exactly one of "text" and "plural".
  bool readTemplateEntry(const std::string& file, const ordered_json& value, Key& key) {
    static const std::set<std::string> kFields = {"text",   "plural",   "placeholders", "neutral",
                                                  "sameAs", "exceptIn", "description"};
    // Unknown fields are errors so that a misspelt "placeholder" does not pass as a message
    // without placeholders.
    for (const auto& [field, _] : value.items()) {
      if (!kFields.count(field)) {
        fail(file, key.name, "unknown field \"" + field + "\"");
        return false;
      }
    }
    key.description = value.value("description", "");
    key.neutral = value.value("neutral", false);
    if (value.contains("sameAs")) {
      key.sameAs = value["sameAs"].is_string() ? value["sameAs"].get<std::string>() : "";
      if (value.contains("text") || value.contains("plural") || value.contains("placeholders") ||
          key.neutral) {
        fail(file, key.name, "a sameAs key has no texts, placeholders or marks of its own");
        return false;
      }
      for (const auto& locale : value.value("exceptIn", ordered_json::array())) {
        if (!locale.is_string()) {
          fail(file, key.name, "\"exceptIn\" must list locale names");
          return false;
        }
        key.exceptIn.push_back(locale.get<std::string>());
      }
      return true;
    }
    if (value.contains("exceptIn")) {
      fail(file, key.name, "\"exceptIn\" belongs to a sameAs key");
      return false;
    }
    // Equal answers mean both fields are present or neither is; both cases are errors.
    if (value.contains("text") == value.contains("plural")) {
      fail(file, key.name, "needs exactly one of \"text\" and \"plural\"");
      return false;
    }
    if (!readPlaceholders(file, value.value("placeholders", ordered_json::array()), key))
      return false;
    if (value.contains("text")) {
      if (!value["text"].is_string()) {
        fail(file, key.name, "\"text\" must be a text");
        return false;
      }
      key.english[kOther] = value["text"].get<std::string>();
    } else {
      key.plural = true;
      if (!readForms(file, key.name, value["plural"], key.english)) return false;
    }
    // Counted after the placeholders are read. The int placeholder is the quantity that selects
    // the plural form, so a plural needs one and only one: with two ints the choice would be
    // ambiguous, and a plain text has no forms to choose from.
    const auto counts = std::count_if(key.placeholders.begin(), key.placeholders.end(),
                                      [](const Placeholder& p) { return p.type == "int"; });
    if (key.plural ? counts != 1 : counts != 0) {
      fail(file, key.name, "a plural takes exactly one int placeholder, other messages none");
      return false;
    }
    return true;
  }

  // Keeps the order of the list, which matters later: resolve accepts a reference only if both
  // keys have the same names and types in the same order. An item that is not an object gets an
  // empty name and fails the identifier test.
  bool readPlaceholders(const std::string& file, const ordered_json& list, Key& key) {
    if (!list.is_array()) {
      fail(file, key.name, "\"placeholders\" must be a list");
      return false;
    }
    std::set<std::string> seen;
    for (const auto& item : list) {
      const std::string name = item.is_object() ? item.value("name", "") : "";
      // A placeholder without a type counts as "String".
      const std::string type = item.is_object() ? item.value("type", "String") : "";
      if (!std::regex_match(name, kIdentifier) || kKeywords.count(name)) {
        fail(file, key.name, "placeholder \"" + name + "\" is not a usable name");
        return false;
      }
      if (type != "String" && type != "int") {
        fail(file, key.name, "placeholder {" + name + "} has unknown type \"" + type + "\"");
        return false;
      }
      if (!seen.insert(name).second) {
        fail(file, key.name, "placeholder {" + name + "} repeated");
        return false;
      }
      key.placeholders.push_back({name, type});
      // The tables mark a placeholder by one index character after U+0001.
      if (key.placeholders.size() > kMaxPlaceholders) {
        fail(file, key.name, "more than " + std::to_string(kMaxPlaceholders) + " placeholders");
        return false;
      }
    }
    return true;
  }

  // Stores each form under its position in kFormNames, the numbering used for Texts throughout.
  // The form "other" is required; which further forms a language needs is decided in
  // completenessErrors, not here.
  bool readForms(const std::string& file, const std::string& key, const ordered_json& value,
                 Texts& texts) {
    if (!value.is_object()) {
      fail(file, key, "plural forms must be an object");
      return false;
    }
    for (const auto& [form, text] : value.items()) {
      const auto it = std::find(kFormNames.begin(), kFormNames.end(), form);
      if (it == kFormNames.end() || !text.is_string()) {
        fail(file, key, "unknown plural form \"" + form + "\" or a form that is not a text");
        return false;
      }
      texts[static_cast<int>(it - kFormNames.begin())] = text.get<std::string>();
    }
    if (!texts.count(kOther)) {
      fail(file, key, "a plural without the form \"other\"");
      return false;
    }
    return true;
  }

  // Allows one step only: if b is sameAs a, then c may name a but not b. A key naming itself is
  // caught by the same test. resolve relies on this when it looks just one sameAs ahead.
  void checkSameAs(const std::string& file, const Key& key) {
    const auto target = m_catalogue.keyIndex.find(key.sameAs);
    if (target == m_catalogue.keyIndex.end())
      fail(file, key.name, "sameAs names unknown key \"" + key.sameAs + "\"");
    else if (!m_catalogue.keys[target->second].sameAs.empty())
      fail(file, key.name, "sameAs names \"" + key.sameAs + "\", itself a sameAs key");
  }

  // Unknown, repeated and missing placeholders; control characters but line breaks and tabs.
  void checkTexts(const std::string& file, const Key& key, const Texts& texts) {
    // Each problem is reported and checking goes on, so one text can yield several errors.
    for (const auto& [form, text] : texts) {
      // The tables hold a text's length in 16 bits; a UTF-8 byte count bounds its UTF-16 length.
      if (text.size() > 60000) fail(file, key.name, "a text longer than 60000 bytes");
      // The byte must be unsigned: as a signed char, the bytes of non-ASCII UTF-8 would be
      // negative and count as control characters.
      for (unsigned char c : text) {
        if (c < 0x20 && c != '\n' && c != '\t') {
          fail(file, key.name, "contains a control character");
          break;
        }
      }
      // A new set for each form, so a placeholder may appear once in "one" and once more in
      // "other", but not twice within either.
      std::set<std::string> used;
      for (const TextPart& part : splitText(text)) {
        if (!part.placeholder) continue;
        const std::string& name = *part.placeholder;
        const bool known = std::any_of(key.placeholders.begin(), key.placeholders.end(),
                                       [&](const Placeholder& p) { return p.name == name; });
        if (!known)
          fail(file, key.name, "unknown placeholder {" + name + "}");
        else if (!used.insert(name).second)
          fail(file, key.name, "placeholder {" + name + "} repeated");
      }
      if (form != kOther) continue;
      // Plural forms other than "other" may name the quantity in words instead.
      for (const Placeholder& p : key.placeholders) {
        // Only String placeholders are required. The int may be left out even in "other", though
        // if used it must still be spelt right and appear once.
        if (p.type == "String" && !used.count(p.name))
          fail(file, key.name, "placeholder {" + p.name + "} missing");
      }
    }
  }

  // --- manifest ---

  void readManifest(const ordered_json& manifest, const std::string& templateName) {
    const std::string file = kManifestName;
    std::map<std::string, std::set<std::string>> sets;
    const ordered_json setLists = manifest.value("sets", ordered_json::object());
    for (const auto& [name, keys] : setLists.items()) sets[name] = keyList(file, keys);
    const std::set<std::string> everyLocale =
        keyList(file, manifest.value("everyLocale", ordered_json::array()));

    std::set<std::string> known;
    for (const auto& entry : manifest.value("locales", ordered_json::array())) {
      Locale locale;
      locale.name = entry.value("name", "");
      locale.parent = entry.value("parent", "");
      if (!std::regex_match(locale.name, kLocaleName) || known.count(locale.name)) {
        fail(file, locale.name, "is not a locale name or is listed twice");
        continue;
      }
      if (m_catalogue.locales.empty() && locale.name != templateName) {
        fail(file, locale.name, "the template's locale \"" + templateName + "\" must come first");
      }
      // known holds only the entries above this one, so a parent has to be listed before its
      // variants, and a locale cannot pass as its own parent.
      if (!locale.parent.empty() && !known.count(locale.parent))
        fail(file, locale.name, "parent \"" + locale.parent + "\" is not listed before it");
      if (locale.name != templateName) {
        // Neutral and sameAs keys are left out, as a locale may not give a text for them.
        if (entry.value("translatesAll", false)) {
          for (const Key& key : m_catalogue.keys)
            if (translatable(key)) locale.may.insert(key.name);
        }
        for (const auto& set : entry.value("sets", ordered_json::array())) {
          const std::string name = set.is_string() ? set.get<std::string>() : "";
          if (!sets.count(name))
            fail(file, locale.name, "unknown set \"" + name + "\"");
          else
            locale.may.insert(sets[name].begin(), sets[name].end());
        }
        const auto own = keyList(file, entry.value("keys", ordered_json::array()));
        locale.may.insert(own.begin(), own.end());
        // A variant falls back to its language for the keys every locale may give.
        if (locale.parent.empty()) locale.may.insert(everyLocale.begin(), everyLocale.end());
        // must is copied between the two inserts of everyLocale. With everyLocale {a} and own keys
        // {b}, a language without a parent gets must {a, b}; its variant gets must {b} but may {a,
        // b}, so it can give a without being reported when it does not.
        locale.must = locale.may;
        locale.may.insert(everyLocale.begin(), everyLocale.end());
      }
      known.insert(locale.name);
      m_catalogue.locales.push_back(std::move(locale));
    }
    if (m_catalogue.locales.empty()) fail(file, "", "lists no locales");
  }

  static bool translatable(const Key& key) { return !key.neutral && key.sameAs.empty(); }

  // Returns only the usable names and reports the others under file; an item that is not a string
  // is reported with an empty name. Since it looks names up in keyIndex, it is of no use before
  // readTemplate has run.
  std::set<std::string> keyList(const std::string& file, const ordered_json& list) {
    std::set<std::string> keys;
    for (const auto& item : list) {
      const std::string name = item.is_string() ? item.get<std::string>() : "";
      const auto it = m_catalogue.keyIndex.find(name);
      if (it == m_catalogue.keyIndex.end())
        fail(file, name, "not in the template");
      else if (!translatable(m_catalogue.keys[it->second]))
        fail(file, name, "a neutral or sameAs key cannot be given by a locale");
      else
        keys.insert(name);
    }
    return keys;
  }

  // Separate from readTemplate because the locales are not known until the manifest is read. The
  // template is refused as an exception since it has no parent to fall back to.
  void checkExceptions(const std::string& file) {
    for (const Key& key : m_catalogue.keys) {
      for (const std::string& name : key.exceptIn) {
        const Locale* locale = localeNamed(name);
        if (!locale || locale == &m_catalogue.locales.front())
          fail(file, key.name,
               "exceptIn names \"" + name + "\", not a locale other than the template");
      }
    }
  }

  // A sameAs key with exceptions gets texts of its own: the other key's, in the template and in
  // every locale that gives that key, except the listed locales, which fall back to their parent.
  void fillSameAsWithExceptions(Key& key) {
    // An unknown sameAs was reported by checkSameAs; there is nothing to copy from.
    if (!m_catalogue.keyIndex.count(key.sameAs)) return;
    const Key& source = m_catalogue.key(key.sameAs);
    key.placeholders = source.placeholders;
    key.plural = source.plural;
    key.english = source.english;
    for (Locale& locale : m_catalogue.locales) {
      const auto it = locale.texts.find(source.name);
      const bool excepted =
          std::find(key.exceptIn.begin(), key.exceptIn.end(), locale.name) != key.exceptIn.end();
      // An excepted locale gets no entry, which is what makes it fall back. With b sameAs a,
      // exceptIn ["de"] and a given by both fr and de, fr receives its own text of a under b and
      // de receives nothing. Inserting into the map does not invalidate it.
      if (it != locale.texts.end() && !excepted) locale.texts[key.name] = it->second;
    }
  }

  // --- aliases ---

  void readAliases(const ordered_json& json) {
    // Aliases do not enter keyIndex, so an alias cannot name another alias, only a key of the
    // template.
    for (const auto& [name, target] : json.items()) {
      if (!std::regex_match(name, kIdentifier) || kReservedKeys.count(name) ||
          m_catalogue.keyIndex.count(name)) {
        fail(kAliasesName, name, "is not a usable alias name (a new lower camel case name)");
        continue;
      }
      const std::string targetName = target.is_string() ? target.get<std::string>() : "";
      if (!m_catalogue.keyIndex.count(targetName)) {
        fail(kAliasesName, name, "names unknown key \"" + targetName + "\"");
        continue;
      }
      m_catalogue.aliases.push_back({name, targetName});
    }
  }

  // --- toolkit texts ---

  void readToolkit(const ordered_json& json, const std::string& templateName) {
    // Besides reporting a missing template language, this guards the const operator[] below, which
    // must not be used with an absent name.
    if (!json.contains(templateName)) {
      fail(kToolkitName, templateName, "the template's language gives no toolkit texts");
      return;
    }
    for (const auto& [language, texts] : json.items()) {
      const Locale* locale = localeNamed(language);
      // Toolkit texts are given per language, so a locale with a parent is refused.
      if (!locale || !locale->parent.empty()) {
        fail(kToolkitName, language, "not a language of " + std::string(kManifestName));
        continue;
      }
      if (!texts.is_object()) {
        fail(kToolkitName, language, "must map text names to texts");
        continue;
      }
      auto& given = m_catalogue.toolkit[language];
      for (const auto& [name, text] : texts.items()) {
        // The template's language defines the names, and the others may use only those. The test
        // reads the parsed JSON, not the texts stored so far, so the order of languages in the
        // file does not matter.
        const bool known = language == templateName ? std::regex_match(name, kIdentifier)
                                                    : json[templateName].contains(name);
        const std::string value = text.is_string() ? text.get<std::string>() : "";
        if (!known) {
          fail(kToolkitName, language + ": " + name, "not a toolkit text of the template");
        } else if (value.empty() || std::any_of(value.begin(), value.end(), [](unsigned char c) {
                     return c < 0x20 || c == '{';
                   })) {
          fail(kToolkitName, language + ": " + name,
               "must be a text without control characters or placeholders");
        } else {
          given[name] = value;
        }
      }
    }
  }

  // --- locale files ---

  void readLocaleFiles(const std::string& templateName) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(m_dir))
      if (entry.path().extension() == ".json") files.push_back(entry.path());
    // Directory order is unspecified; sorting keeps the order of the errors the same from run to
    // run.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
      const std::string file = path.filename().string();
      const std::string stem = path.stem().string();
      if (file == kManifestName || file == kAliasesName || file == kToolkitName ||
          stem == templateName)
        continue;
      // The loop goes through the files, so a listed locale without a file raises no error here.
      // Its texts stay empty, and completenessErrors reports the keys it must give.
      const auto locale = std::find_if(m_catalogue.locales.begin(), m_catalogue.locales.end(),
                                       [&](const Locale& l) { return l.name == stem; });
      if (locale == m_catalogue.locales.end()) {
        fail(file, "", "unknown locale file (not listed in " + std::string(kManifestName) + ")");
        continue;
      }
      if (const auto json = parse(path)) readLocale(file, *json, *locale);
    }
  }

  void readLocale(const std::string& file, const ordered_json& json, Locale& locale) {
    // Kept for the errors found later, when references are resolved.
    locale.file = file;
    for (const auto& [name, value] : json.items()) {
      const auto index = m_catalogue.keyIndex.find(name);
      if (index == m_catalogue.keyIndex.end()) {
        fail(file, name, "not in the template");
        continue;
      }
      const Key& key = m_catalogue.keys[index->second];
      if (!translatable(key)) {
        fail(file, name, "a text for a neutral or sameAs key");
        continue;
      }
      if (!locale.may.count(name)) {
        fail(file, name, "not among the keys " + locale.name + " may give");
        continue;
      }
      Texts texts;
      if (value.is_string()) {
        texts[kOther] = value.get<std::string>();
        // A plural may be a bare string only if that is a reference such as "@days"; the forms
        // then come from the key it names. An ordinary string has no forms and is refused.
        if (key.plural && !isReference(texts)) {
          fail(file, name, "a plural needs its forms");
          continue;
        }
      } else if (value.is_object() && key.plural) {
        if (!readForms(file, name, value, texts)) continue;
      } else {
        fail(file, name, key.plural ? "a plural needs its forms" : "must be a text");
        continue;
      }
      if (!isReference(texts)) checkTexts(file, key, texts);
      locale.texts[name] = std::move(texts);
    }
  }

  // --- references ("@otherKey": that key's text in the same locale) ---

  static std::optional<std::string> referenceOf(const Texts& texts) {
    std::smatch match;
    // A reference is a lone "other" text, so forms cannot refer to other keys one by one: as soon
    // as a second form is given, "@key" is literal text.
    if (texts.size() != 1 || !texts.count(kOther)) return std::nullopt;
    const std::string& text = texts.at(kOther);
    if (!std::regex_match(text, match, kReference)) return std::nullopt;
    return match[1].str();
  }
  static bool isReference(const Texts& texts) { return referenceOf(texts).has_value(); }

  const Locale* localeNamed(const std::string& name) const {
    for (const Locale& l : m_catalogue.locales)
      if (l.name == name) return &l;
    return nullptr;
  }

  // The texts key has in locale (nullptr: the template), following references and sameAs.
  std::optional<Texts> textsIn(const Locale* locale, const std::string& keyName,
                               std::set<std::string>& visiting) {
    const Key& key = m_catalogue.key(keyName);
    if (!key.sameAs.empty()) return textsIn(locale, key.sameAs, visiting);
    // Goes from the locale up through its parents and takes the first text found. The template's
    // locale ends the walk, because its texts are kept in key.english and not in a locale's map.
    for (const Locale* l = locale; l; l = l->parent.empty() ? nullptr : localeNamed(l->parent)) {
      if (l == &m_catalogue.locales.front()) break;
      const auto it = l->texts.find(keyName);
      // Passes l, where the text was found, not the locale asked for. A reference inherited from
      // pt is thus followed in pt even for pt_BR, which gives the same result whether or not pt
      // has been resolved already.
      if (it != l->texts.end()) return follow(l, keyName, it->second, visiting);
    }
    return follow(nullptr, keyName, key.english, visiting);
  }

  std::optional<Texts> follow(const Locale* locale, const std::string& keyName, const Texts& texts,
                              std::set<std::string>& visiting) {
    const auto target = referenceOf(texts);
    if (!target) return texts;
    // The mark joins locale and key, with an empty locale for the template. Meeting a key again in
    // a parent is therefore no cycle: pt_BR/x "@y", pt/y "@x" and pt/x "Hi" end at "Hi".
    const std::string mark = (locale ? locale->name : std::string()) + "/" + keyName;
    if (!visiting.insert(mark).second) return std::nullopt;
    if (!m_catalogue.keyIndex.count(*target)) return std::nullopt;
    return textsIn(locale, *target, visiting);
  }

  // Replaces a reference by the texts it names, or reports why it cannot.
  void resolve(const std::string& file, const Locale* locale, const Key& key, Texts& texts) {
    // texts is changed only on success. Ordinary texts return at once, and a reference that fails
    // stays as it was, with an error reported.
    const auto target = referenceOf(texts);
    if (!target) return;
    if (!m_catalogue.keyIndex.count(*target)) {
      fail(file, key.name, "refers to unknown key \"" + *target + "\"");
      return;
    }
    const Key& other = m_catalogue.key(*target);
    // A sameAs key has no placeholders or plural mark of its own, so the comparison uses the key
    // it stands for.
    const Key& source = other.sameAs.empty() ? other : m_catalogue.key(other.sameAs);
    const bool samePlaceholders =
        source.placeholders.size() == key.placeholders.size() &&
        std::equal(key.placeholders.begin(), key.placeholders.end(), source.placeholders.begin(),
                   [](const Placeholder& a, const Placeholder& b) {
                     return a.name == b.name && a.type == b.type;
                   });
    if (!samePlaceholders || source.plural != key.plural) {
      fail(file, key.name, "refers to \"" + *target + "\", whose placeholders or forms differ");
      return;
    }
    // Starts with the key itself, so coming back to it counts as a cycle. For template keys a "@b"
    // and b "@a", resolving a visits "/a" and "/b", then meets "/a" again and gets nullopt.
    std::set<std::string> visiting{(locale ? locale->name : std::string()) + "/" + key.name};
    const auto resolved = textsIn(locale, *target, visiting);
    if (!resolved)
      fail(file, key.name, "references form a cycle");
    else
      texts = *resolved;
  }

  void resolveTemplateReferences(const std::string& file) {
    // Resolve against the unresolved template, then store, so chains resolve fully.
    std::vector<Texts> resolved;
    for (Key& key : m_catalogue.keys) {
      Texts texts = key.english;
      if (key.sameAs.empty()) resolve(file, nullptr, key, texts);
      resolved.push_back(std::move(texts));
    }
    // resolved has one entry for each key, sameAs keys included, so position i means the same key
    // in both vectors.
    for (std::size_t i = 0; i < resolved.size(); ++i) m_catalogue.keys[i].english = resolved[i];
  }

  void resolveLocaleReferences(Locale& locale) {
    // Works on a copy because textsIn reads locale.texts during the loop; the order of the names
    // then has no effect on the result.
    std::map<std::string, Texts> resolved = locale.texts;
    for (auto& [name, texts] : resolved)
      resolve(locale.file, &locale, m_catalogue.key(name), texts);
    locale.texts = std::move(resolved);
  }

  fs::path m_dir;
  std::vector<std::string>& m_errors;
  Catalogue m_catalogue;
};

}  // namespace

// Literal text and placeholders alternate, and both ends are literal, possibly empty: "Hi {name}!"
// gives "Hi ", name, "!", and n placeholders give 2n + 1 parts. Braces around anything but a lower
// camel case name, such as "{1}", stay literal text.
std::vector<TextPart> splitText(const std::string& text) {
  static const std::regex kPlaceholder(R"(\{([a-z][A-Za-z0-9]*)\})");
  std::vector<TextPart> parts;
  auto begin = text.cbegin();
  for (std::sregex_iterator it(text.begin(), text.end(), kPlaceholder), end; it != end; ++it) {
    parts.push_back({std::string(begin, (*it)[0].first), std::nullopt});
    parts.push_back({"", (*it)[1].str()});
    begin = (*it)[0].second;
  }
  parts.push_back({std::string(begin, text.cend()), std::nullopt});
  return parts;
}

// Adds to errors without clearing it. After an error the catalogue can be empty or partial, so
// callers have to look at errors before using it.
Catalogue loadCatalogue(const fs::path& resources, std::vector<std::string>& errors) {
  return Reader(resources, errors).read();
}

// Expects a catalogue with at least one locale, the template's first, and references already
// resolved, so that a plural given as "@key" is judged by the forms it took over. pluralCategories
// names the forms a locale's language needs.
std::vector<std::string> completenessErrors(
    const Catalogue& catalogue,
    const std::function<std::set<std::string>(const std::string& locale)>& pluralCategories) {
  std::vector<std::string> errors;
  const std::string& templateName = catalogue.locales.front().name;
  const auto toolkitNames = catalogue.toolkit.find(templateName);
  for (const Locale& locale : catalogue.locales) {
    // A locale whose file was not there has no file name; the name expected for it is used
    // instead.
    const std::string file = locale.file.empty() ? locale.name + ".json" : locale.file;
    for (const std::string& key : locale.must)
      if (!locale.texts.count(key))
        errors.push_back(file + ": " + key + ": missing in " + locale.name);
    const std::set<std::string> categories = pluralCategories(locale.name);
    for (const Key& key : catalogue.keys) {
      if (!key.plural || delegates(key)) continue;
      const auto given = locale.texts.find(key.name);
      const Texts* texts = &locale == &catalogue.locales.front() ? &key.english
                           : given != locale.texts.end()         ? &given->second
                                                                 : nullptr;
      // No text means the locale falls back or was reported above; only forms actually given are
      // checked here. With the categories one, few and other, a text with just one and other is
      // reported for few.
      if (!texts) continue;
      for (const std::string& category : categories) {
        const auto form = std::find(kFormNames.begin(), kFormNames.end(), category);
        if (form != kFormNames.end() && !texts->count(static_cast<int>(form - kFormNames.begin())))
          errors.push_back(file + ": " + key.name + ": no plural form \"" + category + "\" for " +
                           locale.name);
      }
    }
    // Variants are skipped because toolkit texts belong to languages, and nothing is required if
    // the template has none.
    if (toolkitNames == catalogue.toolkit.end() || !locale.parent.empty()) continue;
    const auto own = catalogue.toolkit.find(locale.name);
    for (const auto& [name, text] : toolkitNames->second)
      if (own == catalogue.toolkit.end() || !own->second.count(name))
        errors.push_back(std::string(kToolkitName) + ": " + locale.name + ": " + name +
                         ": missing");
  }
  return errors;
}

// Locales that give all they must have no entry in the map, so an empty map means that nothing is
// missing.
std::map<std::string, std::vector<std::string>> missingTranslations(const Catalogue& catalogue) {
  std::map<std::string, std::vector<std::string>> missing;
  for (const Locale& locale : catalogue.locales) {
    for (const std::string& key : locale.must)
      if (!locale.texts.count(key)) missing[locale.name].push_back(key);
  }
  return missing;
}

}  // namespace l10n
