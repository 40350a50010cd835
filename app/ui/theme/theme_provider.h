#pragma once

#include <QObject>
#include <QWidget>

#include "app/ui/theme/app_theme.h"

namespace meridale {

// Holds the theme in effect for the widgets below the one it is provided on; the
// root view provides one and replaces its theme when the mode or density changes.
class ThemeProvider : public QObject {
  Q_OBJECT
 public:
  explicit ThemeProvider(AppTheme theme, QObject* parent = nullptr);

  const AppTheme& theme() const { return m_theme; }
  // Emits changed when the theme is replaced.
  void setTheme(AppTheme theme);

  // The theme in effect at `widget`: the nearest provided one, else the dark theme
  // at density 0.
  static const AppTheme& themeOf(const QWidget* widget);
  static const ColorScheme& colorSchemeOf(const QWidget* widget) { return themeOf(widget).colors; }

 signals:
  void changed();

 private:
  AppTheme m_theme;
};

}  // namespace meridale
