#pragma once

#include <QList>
#include <QStringList>
#include <memory>
#include <optional>

#include "app/l10n/app_locale.h"

namespace meridale {

class AppLocalizations;

/// The 52 supported locales, plain English first; the selection rule falls back to the first.
const QList<AppLocale>& appSupportedLocales();

/// The 43 supported language codes.
const QStringList& appSupportedLanguageCodes();

/// A new catalogue of the class that serves locale: zh with script Hant, then language and
/// country (en_GB, es_MX, pt_PT ...), then the language alone. Throws std::invalid_argument
/// naming the locale when its language has no catalogue.
std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const AppLocale& locale);

/// The selection rule: the supported locale that best fits the preferred locales, in order
/// (exact match, script, country within the language, language, then country alone); the first
/// supported locale when nothing fits.
AppLocale selectAppLocale(const QList<AppLocale>& preferred, const QList<AppLocale>& supported);

/// The supported locale for locale (when given) followed by the platform's preferred locales.
AppLocale resolveAppLocale(const std::optional<AppLocale>& locale);

/// The catalogue for code outside the view tree: lookupAppLocalizations of resolveAppLocale.
/// Callers pass LocaleController::persistedLocale.
std::shared_ptr<const AppLocalizations> lookupAppLocalizationsFor(
    const std::optional<AppLocale>& locale);

/// The platform's preferred locales in its order, from QLocale::system().uiLanguages() (which
/// follows LANGUAGE, LC_ALL, LC_MESSAGES and LANG); entries that are no locale are skipped.
QList<AppLocale> platformPreferredLocales();

/// Stands in for the platform's preferred locales while it lives (tests, benchmarks).
class ScopedPreferredLocales {
 public:
  explicit ScopedPreferredLocales(QList<AppLocale> locales);
  ~ScopedPreferredLocales();
  ScopedPreferredLocales(const ScopedPreferredLocales&) = delete;
  ScopedPreferredLocales& operator=(const ScopedPreferredLocales&) = delete;

 private:
  std::optional<QList<AppLocale>> m_previous;
};

}  // namespace meridale
