/*
 * Serves one shared, stateless delegate that judges support by language code alone and leaves
 * loading to lookupAppLocalizations; load does not call isSupported itself, so callers who care
 * ask first.
 */
#include "app/l10n/app_localizations_delegate.h"

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_resolution.h"

namespace meridale {

const AppLocalizationsDelegate& AppLocalizationsDelegate::instance() {
  static const AppLocalizationsDelegate delegate;
  return delegate;
}

bool AppLocalizationsDelegate::isSupported(const AppLocale& locale) const {
  return appSupportedLanguageCodes().contains(locale.language());
}

std::shared_ptr<const AppLocalizations> AppLocalizationsDelegate::load(
    const AppLocale& locale) const {
  return lookupAppLocalizations(locale);
}

}  // namespace meridale
