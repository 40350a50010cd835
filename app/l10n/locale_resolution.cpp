/*
 * Turns language wishes into a catalogue in two steps: selectAppLocale picks one supported locale
 * from an ordered preference list, then lookupAppLocalizations makes the class for it. The list is
 * the platform's, with an explicit choice put in front when there is one. The supported locales
 * are derived once from the generated locale names, and a process-wide override replaces the
 * platform's list while a ScopedPreferredLocales lives.
 */
#include "app/l10n/locale_resolution.h"

#include <QLocale>
#include <array>
#include <stdexcept>

#include "app/l10n/app_localizations_locales.h"

namespace meridale {

namespace {

// Set only by ScopedPreferredLocales; everything runs on the UI thread.
std::optional<QList<AppLocale>> g_preferredOverride;

QList<AppLocale> makeSupportedLocales() {
  QList<AppLocale> locales;
  // Each name must parse, since the result is dereferenced without a test. The order is kept
  // because the first locale is the final fallback.
  for (std::string_view name : appLocalizationsLocaleNames())
    locales.append(*AppLocale::parse(QString::fromLatin1(name.data(), qsizetype(name.size()))));
  return locales;
}

// The first supported locale for which same(supported) holds.
template <class Same>
const AppLocale* firstWhere(const QList<AppLocale>& supported, Same same) {
  for (const AppLocale& locale : supported)
    if (same(locale)) return &locale;
  return nullptr;
}

}  // namespace

const QList<AppLocale>& appSupportedLocales() {
  static const QList<AppLocale> locales = makeSupportedLocales();
  return locales;
}

const QStringList& appSupportedLanguageCodes() {
  static const QStringList codes = [] {
    QStringList out;
    for (const AppLocale& locale : appSupportedLocales())
      if (!out.contains(locale.language())) out.append(locale.language());
    out.sort();
    return out;
  }();
  return codes;
}

std::shared_ptr<const AppLocalizations> lookupAppLocalizations(const AppLocale& locale) {
  const std::string language = locale.language().toStdString();
  // Goes from the narrower name to the wider: de_AT asks for "de_AT", then "de". The script is
  // tried before the country, so zh_Hant_HK gets "zh_Hant".
  if (locale.hasScript()) {
    if (auto found = makeAppLocalizations(language + "_" + locale.script().toStdString()))
      return found;
  }
  if (locale.hasCountry()) {
    if (auto found = makeAppLocalizations(language + "_" + locale.country().toStdString()))
      return found;
  }
  if (auto found = makeAppLocalizations(language)) return found;
  throw std::invalid_argument("AppLocalizations.delegate failed to load unsupported locale \"" +
                              locale.toString().toStdString() + "\".");
}

AppLocale selectAppLocale(const QList<AppLocale>& preferred, const QList<AppLocale>& supported) {
  // supported must not be empty: its first entry is the answer here and at the end.
  if (preferred.isEmpty()) return supported.first();
  const AppLocale* languageMatch = nullptr;
  const AppLocale* countryMatch = nullptr;
  for (qsizetype i = 0; i < preferred.size(); ++i) {
    const AppLocale& user = preferred[i];
    if (const AppLocale* exact =
            firstWhere(supported, [&](const AppLocale& s) { return s == user; }))
      return *exact;
    if (user.hasScript()) {
      if (const AppLocale* match = firstWhere(supported, [&](const AppLocale& s) {
            return s.languageCode() == user.languageCode() && s.scriptCode() == user.scriptCode();
          }))
        return *match;
    }
    if (user.hasCountry()) {
      if (const AppLocale* match = firstWhere(supported, [&](const AppLocale& s) {
            return s.languageCode() == user.languageCode() && s.countryCode() == user.countryCode();
          }))
        return *match;
    }
    // An earlier entry's language match beats a language-only match of this one, but this entry's
    // exact, script and country matches were tried first and win.
    if (languageMatch) return *languageMatch;
    if (const AppLocale* match = firstWhere(supported, [&](const AppLocale& s) {
          return s.languageCode() == user.languageCode();
        })) {
      languageMatch = match;
      // A next preference in the same language may still name a closer variant.
      const bool nextSameLanguage =
          i + 1 < preferred.size() && preferred[i + 1].languageCode() == user.languageCode();
      // With de but not de_AT supported, [de_AT, en_GB] returns de at once, whereas [pt_AO, pt_PT]
      // goes on to the exact pt_PT.
      if (i == 0 && !nextSameLanguage) return *languageMatch;
    }
    // The first country hit is kept, and it counts only when no preference matches by language.
    if (!countryMatch && user.hasCountry()) {
      countryMatch = firstWhere(
          supported, [&](const AppLocale& s) { return s.countryCode() == user.countryCode(); });
    }
  }
  if (languageMatch) return *languageMatch;
  if (countryMatch) return *countryMatch;
  return supported.first();
}

AppLocale resolveAppLocale(const std::optional<AppLocale>& locale) {
  QList<AppLocale> preferred = platformPreferredLocales();
  // In front, so a choice that is itself supported wins whatever the platform prefers.
  if (locale) preferred.prepend(*locale);
  return selectAppLocale(preferred, appSupportedLocales());
}

std::shared_ptr<const AppLocalizations> lookupAppLocalizationsFor(
    const std::optional<AppLocale>& locale) {
  return lookupAppLocalizations(resolveAppLocale(locale));
}

QList<AppLocale> platformPreferredLocales() {
  // An empty override counts too: it stands for a platform that names no languages.
  if (g_preferredOverride) return *g_preferredOverride;
  QList<AppLocale> locales;
  for (const QString& tag : QLocale::system().uiLanguages()) {
    if (const auto locale = AppLocale::parse(tag)) locales.append(*locale);
  }
  return locales;
}

// Keeps the earlier override so that scopes can nest; they must end in reverse order, or a stale
// list is put back.
ScopedPreferredLocales::ScopedPreferredLocales(QList<AppLocale> locales)
    : m_previous(std::move(g_preferredOverride)) {
  g_preferredOverride = std::move(locales);
}

ScopedPreferredLocales::~ScopedPreferredLocales() { g_preferredOverride = std::move(m_previous); }

}  // namespace meridale
