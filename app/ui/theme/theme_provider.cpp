/*
 * Holds one replaceable theme and finds the one that applies to a widget by searching its
 * ancestors.
 */
#include "app/ui/theme/theme_provider.h"

#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

ThemeProvider::ThemeProvider(AppTheme theme, QObject* parent)
    : QObject(parent), m_theme(std::move(theme)) {}

void ThemeProvider::setTheme(AppTheme theme) {
  m_theme = std::move(theme);
  emit changed();
}

const AppTheme& ThemeProvider::themeOf(const QWidget* widget) {
  if (auto* provider = AncestorLookup::find<ThemeProvider>(widget)) return provider->theme();
  // Static, so that the returned reference stays valid after the call.
  static const AppTheme fallback = getDarkTheme(0);
  return fallback;
}

}  // namespace meridale
