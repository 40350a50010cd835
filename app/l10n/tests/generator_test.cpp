/*
 * Runs the catalogue generator as a separate process on small JSON catalogues and checks its exit
 * code and what it writes to standard error. Each case starts from a catalogue that passes,
 * replaces or drops whole files, and looks for the message that names the file and key at fault.
 * One base catalogue serves the consistency rules, a fuller one the completeness option and the
 * toolkit texts. The generated sources themselves are not inspected.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <map>

#include "tests/support/test_environment.h"

namespace {

// A small consistent catalogue; each case below changes one file to break one rule.
const std::map<QString, QByteArray> kBase = {
    {"en.json", R"({
      "greeting": "Hello",
      "farewell": "Bye",
      "named": {"text": "Hi {name}", "placeholders": [{"name": "name"}]},
      "count": {"plural": {"one": "{countText} item", "other": "{countText} items"},
                "placeholders": [{"name": "count", "type": "int"}, {"name": "countText"}]},
      "version": {"text": "v1", "neutral": true},
      "alias": {"sameAs": "greeting"}
    })"},
    {"locales.json", R"({"template": "en", "locales": [
      {"name": "en"}, {"name": "de", "keys": ["greeting", "named", "count"]}]})"},
    {"de.json", R"({"greeting": "Hallo", "named": "Hallo {name}",
                    "count": {"one": "{countText} Ding", "other": "{countText} Dinge"}})"},
};

// What remains of a run once its temporary directory is gone: the exit code and the standard error
// text, read as UTF-8 because messages may quote catalogue text.
struct GeneratorRun {
  int exitCode;
  QString errors;
};

// Writes the merged catalogue to "in", runs the generator on it and returns the outcome. A change
// replaces the whole file of that name, not single keys, or adds a file when the name is new; it
// cannot remove one. The checks inside are EXPECT because gtest's ASSERT macros need a function
// that returns void.
GeneratorRun generate(const std::map<QString, QByteArray>& changes,
                      const std::map<QString, QByteArray>& base = kBase,
                      const QStringList& flags = {}) {
  // Lives only for this call, so runs cannot see each other's files, and the output is deleted on
  // return.
  QTemporaryDir dir(meridale::test::tempRoot() + "/l10n-XXXXXX");
  std::map<QString, QByteArray> files = base;
  for (const auto& [name, content] : changes) files[name] = content;
  QDir(dir.path()).mkdir("in");
  for (const auto& [name, content] : files) {
    // Declared inside the loop so that its destructor flushes and closes each file before the
    // generator starts reading.
    QFile file(dir.path() + "/in/" + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QProcess process;
  // The macro must be supplied by the build as the path of the generator program. Arguments go as
  // a list without a shell, so a directory with spaces needs no quoting. Only "in" has been
  // created at this point, not "out".
  process.start(
      MERIDALE_L10N_GENERATOR,
      QStringList{"--resources", dir.path() + "/in", "--output", dir.path() + "/out"} + flags);
  // start() returns at once, so the exit code and the error text may only be read after this wait.
  // It also fails when the program could not be started or runs longer than 30 seconds.
  EXPECT_TRUE(process.waitForFinished(30000));
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

// A catalogue changed by `changes` that the generator must refuse with `expected`.
struct RefusalCase {
  // Names the case in failure messages; it takes no part in the check.
  const char* what;
  // File name to new content. The completeness test below also uses empty content, to mean that
  // the file is absent.
  std::map<QString, QByteArray> changes;
  // A fragment of the error text that must appear somewhere in the output, not the whole of it.
  QString expected;
};

// The exit code must be exactly 1, so a run that ends with another failure code is not taken for a
// refusal. Further messages beside the expected one are allowed.
void expectRefused(const GeneratorRun& run, const RefusalCase& c) {
  EXPECT_EQ(run.exitCode, 1) << c.what;
  EXPECT_TRUE(run.errors.contains(c.expected))
      << c.what << "\n  expected: " << c.expected.toStdString()
      << "\n  got: " << run.errors.toStdString();
}

// Shows that the base passes unchanged, so that a refusal in the next test comes from the files
// its case replaces.
TEST(GeneratorTest, AConsistentCatalogueGenerates) {
  const GeneratorRun run = generate({});
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
}

TEST(GeneratorTest, RefusesAnInconsistentCatalogueNamingFileAndKey) {
  // Cases that replace en.json also replace the other two files. The new template has fewer keys,
  // and the base locales.json would still list "greeting", "named" and "count" for de, so an
  // unknown key there could be reported instead of the rule under test. Cases that only touch
  // de.json keep the base template and manifest.
  const RefusalCase cases[] = {
      {"key not in the template",
       {{"de.json", R"({"nope": "x"})"}},
       "de.json: nope: not in the template"},
      {"key outside the locale's set",
       {{"de.json", R"({"farewell": "Tschüss"})"}},
       "de.json: farewell: not among the keys de may give"},
      {"text for a neutral key",
       {{"de.json", R"({"version": "v1"})"}},
       "de.json: version: a text for a neutral or sameAs key"},
      {"text for a sameAs key",
       {{"de.json", R"({"alias": "Hallo"})"}},
       "de.json: alias: a text for a neutral or sameAs key"},
      {"placeholder missing",
       {{"de.json", R"({"named": "Hallo"})"}},
       "de.json: named: placeholder {name} missing"},
      {"placeholder unknown",
       {{"de.json", R"({"named": "Hallo {name} {nom}"})"}},
       "de.json: named: unknown placeholder {nom}"},
      {"placeholder repeated",
       {{"de.json", R"({"named": "{name}, {name}"})"}},
       "de.json: named: placeholder {name} repeated"},
      {"plural without other",
       {{"de.json", R"({"count": {"one": "{countText} Ding"}})"}},
       "de.json: count: a plural without the form \"other\""},
      {"plural given as one text",
       {{"de.json", R"({"count": "{countText} Dinge"})"}},
       "de.json: count: a plural needs its forms"},
      {"unknown locale file", {{"xx.json", "{}"}}, "xx.json: unknown locale file"},
      {"unknown reference",
       {{"de.json", R"({"greeting": "@missingKey"})"}},
       "de.json: greeting: refers to unknown key \"missingKey\""},
      {"references in a cycle",
       {{"de.json", R"({"greeting": "@greeting"})"}},
       "de.json: greeting: references form a cycle"},
      {"reference to another signature",
       {{"de.json", R"({"greeting": "@named"})"}},
       "de.json: greeting: refers to \"named\", whose placeholders or forms differ"},
      {"template placeholder missing",
       {{"en.json", R"({"named": {"text": "Hi", "placeholders": [{"name": "name"}]}})"},
        {"locales.json", R"({"locales": [{"name": "en"}]})"},
        {"de.json", "{}"}},
       "en.json: named: placeholder {name} missing"},
      {"template plural without other",
       {{"en.json", R"({"count": {"plural": {"one": "{countText} item"},
           "placeholders": [{"name": "count", "type": "int"}, {"name": "countText"}]}})"},
        {"locales.json", R"({"locales": [{"name": "en"}]})"},
        {"de.json", "{}"}},
       "en.json: count: a plural without the form \"other\""},
      {"parent listed after its variant",
       {{"locales.json", R"({"locales": [{"name": "en"}, {"name": "de_AT", "parent": "de"},
                                        {"name": "de", "keys": ["greeting", "named", "count"]}]})"}},
       "locales.json: de_AT: parent \"de\" is not listed before it"},
      {"exception for an unknown locale",
       {{"en.json", R"({"greeting": "Hello", "hint": {"sameAs": "greeting", "exceptIn": ["xx"]}})"},
        {"locales.json", R"({"locales": [{"name": "en"}]})"},
        {"de.json", "{}"}},
       "en.json: hint: exceptIn names \"xx\""},
      {"exception on a key that is no sameAs",
       {{"en.json", R"({"greeting": {"text": "Hello", "exceptIn": ["de"]}})"},
        {"locales.json", R"({"locales": [{"name": "en"}]})"},
        {"de.json", "{}"}},
       "en.json: greeting: \"exceptIn\" belongs to a sameAs key"},
      {"alias that is a key already",
       {{"aliases.json", R"({"farewell": "greeting"})"}},
       "aliases.json: farewell: is not a usable alias name"},
      {"alias of an unknown key",
       {{"aliases.json", R"({"hello": "nope"})"}},
       "aliases.json: hello: names unknown key \"nope\""},
      {"manifest names an unknown key",
       {{"locales.json", R"({"locales": [{"name": "en"}, {"name": "de", "keys": ["nope"]}]})"}},
       "locales.json: nope: not in the template"},
  };
  for (const RefusalCase& c : cases) {
    // Every case is merged into a fresh copy of the base, so the order of the cases does not
    // matter.
    const GeneratorRun run = generate(c.changes);
    expectRefused(run, c);
  }
}

// A complete catalogue of every kind of locale: one translating everything (with Arabic's six
// plural categories), a language with a set and the word every locale gives, a variant with its
// own key, and the toolkit texts of each language.
const std::map<QString, QByteArray> kComplete = {
    {"en.json", R"({
      "greeting": "Hello",
      "farewell": "Bye",
      "share": "Share",
      "count": {"plural": {"one": "{countText} item", "other": "{countText} items"},
                "placeholders": [{"name": "count", "type": "int"}, {"name": "countText"}]},
      "version": {"text": "v1", "neutral": true}
    })"},
    {"locales.json", R"({"template": "en", "everyLocale": ["share"],
      "sets": {"common": ["greeting"]},
      "locales": [{"name": "en"}, {"name": "ar", "translatesAll": true},
                  {"name": "de", "sets": ["common"]},
                  {"name": "de_AT", "parent": "de", "keys": ["farewell"]}]})"},
    {"ar.json", R"({"greeting": "مرحبا", "farewell": "وداعا", "share": "مشاركة",
      "count": {"zero": "لا عناصر", "one": "عنصر واحد", "two": "عنصران",
                "few": "{countText} عناصر", "many": "{countText} عنصرًا",
                "other": "{countText} عنصر"}})"},
    {"de.json", R"({"greeting": "Hallo", "share": "Teilen"})"},
    {"de_AT.json", R"({"farewell": "Servus"})"},
    {"toolkit.json", R"({"en": {"back": "Back"}, "ar": {"back": "رجوع"},
                         "de": {"back": "Zurück"}})"},
};

// The same option that accepts the full catalogue here is left out for the emptied de.json, which
// shows that completeness is checked only on request.
TEST(GeneratorTest, CompletenessPassesACompleteCatalogueAndIsOffByDefault) {
  const GeneratorRun complete = generate({}, kComplete, {"--require-complete"});
  EXPECT_EQ(complete.exitCode, 0) << complete.errors.toStdString();
  // Without the option a missing text falls back to English.
  const GeneratorRun partial = generate({{"de.json", "{}"}}, kComplete);
  // With an empty de.json, "greeting" and "share" are both missing from German, and the run still
  // has to succeed.
  EXPECT_EQ(partial.exitCode, 0) << partial.errors.toStdString();
}

TEST(GeneratorTest, CompletenessNamesFileKeyAndLocaleOfWhatIsMissing) {
  // Each case removes one source of obligation: a named set, the everyLocale list, translatesAll,
  // a variant's own keys, the plural categories or the toolkit texts. Some lack more than the
  // message names: the Arabic file without "farewell" has no "count" either, and the plural with
  // only "one" and "other" lacks four categories, of which "few" is looked for.
  const RefusalCase cases[] = {
      {"a key of the language's set",
       {{"de.json", R"({"share": "Teilen"})"}},
       "de.json: greeting: missing in de"},
      {"the word every locale gives",
       {{"de.json", R"({"greeting": "Hallo"})"}},
       "de.json: share: missing in de"},
      {"a key of a language that translates everything",
       {{"ar.json", R"({"greeting": "مرحبا", "share": "مشاركة"})"}},
       "ar.json: farewell: missing in ar"},
      {"a variant's own key, with no file at all",
       {{"de_AT.json", ""}},
       "de_AT.json: farewell: missing in de_AT"},
      {"a plural category of the locale's rule",
       {{"ar.json", R"({"greeting": "مرحبا", "farewell": "وداعا", "share": "مشاركة",
           "count": {"one": "عنصر واحد", "other": "{countText} عنصر"}})"}},
       "ar.json: count: no plural form \"few\" for ar"},
      {"a toolkit text of a language",
       {{"toolkit.json", R"({"en": {"back": "Back"}, "ar": {"back": "رجوع"}})"}},
       "toolkit.json: de: back: missing"},
  };
  for (const RefusalCase& c : cases) {
    // Edited here rather than passed as changes, because generate() can only add or replace files
    // and the de_AT case needs its file gone.
    std::map<QString, QByteArray> base = kComplete;
    for (const auto& [name, content] : c.changes) {
      // Empty content marks a file to leave out; writing it would give the generator an empty file
      // instead of none.
      if (content.isEmpty())
        base.erase(name);
      else
        base[name] = content;
    }
    // The changes are already merged into base, so the first argument stays empty.
    const GeneratorRun run = generate({}, base, {"--require-complete"});
    expectRefused(run, c);
  }
}

// These rules hold without the completeness option, which is not passed here. The template's
// language defines which toolkit names exist, and other languages may only give texts for those.
TEST(GeneratorTest, RefusesToolkitTextsOutsideTheLanguagesAndTheTemplatesNames) {
  // de_AT is listed in locales.json but has a parent, so it counts as a variant and not as a
  // language with toolkit texts. Two of the expected fragments stop in mid-sentence on purpose:
  // only the beginning of the message is compared.
  const std::pair<QByteArray, QString> cases[] = {
      {R"({"de": {"back": "Zurück"}})", "toolkit.json: en: the template's language gives no"},
      {R"({"en": {"back": "Back"}, "de_AT": {"back": "Zurück"}})",
       "toolkit.json: de_AT: not a language of locales.json"},
      {R"({"en": {"back": "Back"}, "de": {"forward": "Vor"}})",
       "toolkit.json: de: forward: not a toolkit text of the template"},
      {R"({"en": {"back": "Back {x}"}})", "toolkit.json: en: back: must be a text without"},
  };
  for (const auto& [toolkit, expected] : cases) {
    // Only toolkit.json is replaced. The rest of the complete catalogue stays valid, so the
    // refusal can be put down to the toolkit texts.
    const GeneratorRun run = generate({{"toolkit.json", toolkit}}, kComplete);
    EXPECT_EQ(run.exitCode, 1) << toolkit.toStdString();
    EXPECT_TRUE(run.errors.contains(expected)) << run.errors.toStdString();
  }
}

}  // namespace
