#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <string>
#include <vector>

#include "app/l10n/generator/catalogue_model.h"

namespace meridale::test {

/// The real catalogue as the generator reads it, loaded once.
inline const l10n::Catalogue& loadedCatalogue() {
  static const l10n::Catalogue catalogue = [] {
    std::vector<std::string> errors;
    l10n::Catalogue loaded = l10n::loadCatalogue(MERIDALE_L10N_RESOURCES, errors);
    EXPECT_TRUE(errors.empty()) << errors.front();
    return loaded;
  }();
  return catalogue;
}

/// One text a locale gives itself: a catalogue form or a toolkit text ("toolkit.<name>").
struct TranslatedText {
  std::string locale;
  std::string key;
  std::string form;
  QString text;
};

/// Every text of every locale but the template, references resolved, and the toolkit texts of
/// every language but the template's.
inline const std::vector<TranslatedText>& translatedTexts() {
  static const std::vector<TranslatedText> texts = [] {
    const l10n::Catalogue& catalogue = loadedCatalogue();
    std::vector<TranslatedText> all;
    for (const l10n::Locale& locale : catalogue.locales) {
      for (const auto& [key, forms] : locale.texts)
        for (const auto& [form, text] : forms)
          all.push_back({locale.name, key, l10n::kFormNames[form], QString::fromStdString(text)});
    }
    const std::string& templateName = catalogue.locales.front().name;
    for (const auto& [language, named] : catalogue.toolkit) {
      if (language == templateName) continue;
      for (const auto& [name, text] : named)
        all.push_back({language, "toolkit." + name, "other", QString::fromStdString(text)});
    }
    return all;
  }();
  return texts;
}

/// The locale's entry, or nullptr when the catalogue has no such locale.
inline const l10n::Locale* catalogueLocale(const std::string& name) {
  for (const l10n::Locale& locale : loadedCatalogue().locales)
    if (locale.name == name) return &locale;
  return nullptr;
}

}  // namespace meridale::test
