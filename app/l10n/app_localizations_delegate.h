#pragma once

#include <memory>

#include "app/l10n/app_locale.h"

namespace meridale {

class AppLocalizations;

/// Loads the catalogue of a locale for a localization scope.
class AppLocalizationsDelegate {
 public:
  /// The one instance.
  static const AppLocalizationsDelegate& instance();

  /// Whether the locale's language is one of the supported language codes (deprecated codes
  /// already replaced); script and country are not looked at.
  bool isSupported(const AppLocale& locale) const;

  /// The catalogue of lookupAppLocalizations for locale, at once. Throws like it.
  std::shared_ptr<const AppLocalizations> load(const AppLocale& locale) const;

  /// Always false: a new delegate never forces a reload; a new locale loads its own catalogue.
  bool shouldReload(const AppLocalizationsDelegate& previous) const { return false; }
};

}  // namespace meridale
