#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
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

struct GeneratorRun {
  int exitCode;
  QString errors;
};

GeneratorRun generate(const std::map<QString, QByteArray>& changes) {
  QTemporaryDir dir(meridale::test::tempRoot() + "/l10n-XXXXXX");
  std::map<QString, QByteArray> files = kBase;
  for (const auto& [name, content] : changes) files[name] = content;
  QDir(dir.path()).mkdir("in");
  for (const auto& [name, content] : files) {
    QFile file(dir.path() + "/in/" + name);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  QProcess process;
  process.start(MERIDALE_L10N_GENERATOR,
                {"--resources", dir.path() + "/in", "--output", dir.path() + "/out"});
  EXPECT_TRUE(process.waitForFinished(30000));
  return {process.exitCode(), QString::fromUtf8(process.readAllStandardError())};
}

TEST(GeneratorTest, AConsistentCatalogueGenerates) {
  const GeneratorRun run = generate({});
  EXPECT_EQ(run.exitCode, 0) << run.errors.toStdString();
}

TEST(GeneratorTest, RefusesAnInconsistentCatalogueNamingFileAndKey) {
  struct Case {
    const char* what;
    std::map<QString, QByteArray> changes;
    QString expected;
  };
  const Case cases[] = {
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
  for (const Case& c : cases) {
    const GeneratorRun run = generate(c.changes);
    EXPECT_EQ(run.exitCode, 1) << c.what;
    EXPECT_TRUE(run.errors.contains(c.expected))
        << c.what << "\n  expected: " << c.expected.toStdString()
        << "\n  got: " << run.errors.toStdString();
  }
}

}  // namespace
