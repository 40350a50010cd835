#pragma once

#include <filesystem>
#include <string>

#include "app/l10n/generator/catalogue_model.h"

namespace l10n {

struct WriterOptions {
  std::string cppNamespace = "meridale";
  std::string includePrefix = "app/l10n";  // where the generated headers are included from
  bool scopeAccess = false;                // declare AppLocalizations::of(widget)
};

/// Writes the catalogue classes into output: app_localizations.h (the abstract class),
/// app_localizations_locales.h (one class per locale and the factory), app_localizations.cpp and
/// one app_localizations_<locale>.cpp table per locale. Files whose content is unchanged are not
/// touched, so their dependants do not rebuild.
void writeCatalogue(const Catalogue& catalogue, const std::filesystem::path& output,
                    const WriterOptions& options);

/// The class of a locale: "en_GB" -> "AppLocalizationsEnGb".
std::string className(const std::string& localeName);

}  // namespace l10n
