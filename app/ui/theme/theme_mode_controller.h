#pragma once

#include <QObject>
#include <QPalette>
#include <optional>

#include "app/ui/theme/app_theme.h"

namespace meridale {

class PreferencesStore;

/// The theme mode of the root view.
enum class ThemeMode { light, dark, system };

/// A saved choice: the mode in effect and the mode a reset returns to.
struct SavedThemeMode {
  ThemeMode mode;
  ThemeMode defaultMode;
  friend bool operator==(const SavedThemeMode&, const SavedThemeMode&) = default;
};

/// Holds the light and dark themes and the chosen mode, and saves the choice in the platform
/// preferences as {"theme_mode": index, "default_theme_mode": index} (light 0, dark 1,
/// system 2). Under system the desktop palette decides between light and dark.
class ThemeModeController : public QObject {
  Q_OBJECT
 public:
  /// The one preferences key of the saved choice; it is a device setting, kept at sign-out.
  static constexpr const char* kPreferencesKey = "theme_mode";

  /// The saved choice: a missing "theme_mode" reads as light, a missing "default_theme_mode" as
  /// the mode; an unreadable value reads as nothing saved.
  static std::optional<SavedThemeMode> readSaved(const PreferencesStore& preferences);

  /// Starts in `initialMode`; a reset returns to the saved default, else to `initialMode`.
  ThemeModeController(PreferencesStore& preferences, ThemeMode initialMode, AppTheme light,
                      AppTheme dark, QObject* parent = nullptr);

  ThemeMode mode() const { return m_mode; }
  ThemeMode defaultMode() const { return m_defaultMode; }
  /// Applies `mode` at once, tells the listeners and saves it.
  void setMode(ThemeMode mode);
  /// Back to the default mode, told and saved.
  void reset();
  /// New themes (a density change); tells the listeners.
  void setThemes(AppTheme light, AppTheme dark);

  /// The theme for the current mode; under system, the desktop's stated preference, else dark
  /// when the desktop's window colour is.
  const AppTheme& theme(const QPalette& desktop) const;
  /// The desktop's light or dark preference (none when it states none); tells the listeners
  /// when it changes while the mode is system.
  void setSystemPrefersDark(std::optional<bool> dark);
  std::optional<bool> systemPrefersDark() const { return m_systemPrefersDark; }
  /// Whether the desktop palette reads as dark.
  static bool isDarkPalette(const QPalette& desktop);

  /// Whether the root view shows its floating theme button; off at start, a developer
  /// option that lasts while the app runs.
  bool bubbleShown() const { return m_bubbleShown; }
  void setBubbleShown(bool shown);

 signals:
  void changed();
  void bubbleShownChanged(bool shown);

 private:
  void save() const;

  PreferencesStore& m_preferences;
  ThemeMode m_mode;
  ThemeMode m_defaultMode;
  AppTheme m_light;
  AppTheme m_dark;
  std::optional<bool> m_systemPrefersDark;
  bool m_bubbleShown = false;
};

}  // namespace meridale
