// l10n_generator: checks one catalogue resources folder (the English template, locales.json and
// one file per locale) and writes its catalogue classes. Exits 1, printing "file: key: what" for
// each refusal, when the catalogue is inconsistent.
//
//   l10n_generator --resources DIR --output DIR [--namespace NS] [--include-prefix PATH]
//                  [--scope-access] [--require-complete]

#include <unicode/locid.h>
#include <unicode/plurrule.h>
#include <unicode/strenum.h>

#include <fstream>
#include <iostream>
#include <memory>
#include <string_view>

#include "app/l10n/generator/catalogue_model.h"
#include "app/l10n/generator/catalogue_writer.h"

namespace fs = std::filesystem;

namespace {

// The plural categories ICU's rules give the locale ("zh_Hant" -> other; "ar" -> all six).
std::set<std::string> icuPluralCategories(const std::string& locale) {
  UErrorCode status = U_ZERO_ERROR;
  const std::unique_ptr<icu::PluralRules> rules(
      icu::PluralRules::forLocale(icu::Locale::createFromName(locale.c_str()), status));
  std::set<std::string> categories;
  if (U_FAILURE(status)) return categories;
  const std::unique_ptr<icu::StringEnumeration> keywords(rules->getKeywords(status));
  while (U_SUCCESS(status) && keywords) {
    const char* keyword = keywords->next(nullptr, status);
    if (!keyword) break;
    categories.insert(keyword);
  }
  return categories;
}

}  // namespace

int main(int argc, char** argv) {
  fs::path resources, output;
  l10n::WriterOptions options;
  bool requireComplete = false;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--resources" && hasValue)
      resources = argv[++i];
    else if (arg == "--output" && hasValue)
      output = argv[++i];
    else if (arg == "--namespace" && hasValue)
      options.cppNamespace = argv[++i];
    else if (arg == "--include-prefix" && hasValue)
      options.includePrefix = argv[++i];
    else if (arg == "--scope-access")
      options.scopeAccess = true;
    else if (arg == "--require-complete")
      requireComplete = true;
    else {
      std::cerr << "l10n_generator: unknown argument " << arg << "\n";
      return 2;
    }
  }
  if (resources.empty() || output.empty()) {
    std::cerr << "l10n_generator: --resources and --output are required\n";
    return 2;
  }

  std::vector<std::string> errors;
  const l10n::Catalogue catalogue = l10n::loadCatalogue(resources, errors);
  const auto missing = errors.empty() ? l10n::missingTranslations(catalogue)
                                      : decltype(l10n::missingTranslations(catalogue)){};
  if (requireComplete && errors.empty())
    errors = l10n::completenessErrors(catalogue, icuPluralCategories);
  if (!errors.empty()) {
    for (const std::string& error : errors) std::cerr << resources.string() << "/" << error << "\n";
    return 1;
  }

  try {
    l10n::writeCatalogue(catalogue, output, options);
    // Missing translations fall back to English; count them so they stay visible.
    std::ofstream report(output / "missing_translations.txt", std::ios::trunc);
    for (const auto& [locale, keys] : missing) {
      report << locale << ":";
      for (const std::string& key : keys) report << " " << key;
      report << "\n";
    }
    if (!missing.empty()) {
      std::cout << "l10n: untranslated keys per locale:";
      for (const auto& [locale, keys] : missing) std::cout << " " << locale << " " << keys.size();
      std::cout << " (" << (output / "missing_translations.txt").string() << ")\n";
    }
  } catch (const std::exception& e) {
    std::cerr << "l10n_generator: " << e.what() << "\n";
    return 1;
  }
  return 0;
}
