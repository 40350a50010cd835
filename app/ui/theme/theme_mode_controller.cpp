/*
 * Keeps the chosen theme mode, picks the light or dark theme for it and stores the choice as JSON
 * text in the preferences. setMode changes the mode, emits changed and then writes, even when the
 * mode is the same as before; reset goes through it too. The desktop's preference and the bubble
 * flag live in memory only, and their setters ignore an equal value.
 */
#include "app/ui/theme/theme_mode_controller.h"

#include <nlohmann/json.hpp>

#include "packages/vell_storage_shared_preferences/preferences_store.h"

namespace meridale {

namespace {

// These numbers must match the order of ThemeMode, because save writes the enum by a plain cast.
std::optional<ThemeMode> modeOfIndex(const nlohmann::ordered_json& index) {
  if (!index.is_number_integer()) return std::nullopt;
  switch (index.get<int>()) {
    case 0:
      return ThemeMode::light;
    case 1:
      return ThemeMode::dark;
    case 2:
      return ThemeMode::system;
    default:
      return std::nullopt;
  }
}

}  // namespace

std::optional<SavedThemeMode> ThemeModeController::readSaved(const PreferencesStore& preferences) {
  const auto stored = preferences.value(kPreferencesKey);
  if (!stored || !std::holds_alternative<QString>(*stored)) return std::nullopt;
  // With exceptions turned off, malformed text parses to a discarded value, which is no object and
  // so reads as nothing saved.
  const auto json =
      nlohmann::ordered_json::parse(std::get<QString>(*stored).toStdString(), nullptr, false);
  if (!json.is_object()) return std::nullopt;
  // For example {"theme_mode": 1} gives dark with dark as default, while {"theme_mode": 1,
  // "default_theme_mode": 7} gives nothing at all.
  std::optional<ThemeMode> mode = ThemeMode::light;
  if (json.contains("theme_mode")) mode = modeOfIndex(json["theme_mode"]);
  if (!mode) return std::nullopt;
  std::optional<ThemeMode> defaultMode = mode;
  if (json.contains("default_theme_mode")) defaultMode = modeOfIndex(json["default_theme_mode"]);
  if (!defaultMode) return std::nullopt;
  return SavedThemeMode{*mode, *defaultMode};
}

// Only the default is taken from the preferences here. A caller that wants the saved mode in
// effect must pass it as `initialMode`.
ThemeModeController::ThemeModeController(PreferencesStore& preferences, ThemeMode initialMode,
                                         AppTheme light, AppTheme dark, QObject* parent)
    : QObject(parent),
      m_preferences(preferences),
      m_mode(initialMode),
      m_defaultMode(
          readSaved(preferences).value_or(SavedThemeMode{initialMode, initialMode}).defaultMode),
      m_light(std::move(light)),
      m_dark(std::move(dark)) {}

void ThemeModeController::setMode(ThemeMode mode) {
  m_mode = mode;
  emit changed();
  save();
}

void ThemeModeController::reset() { setMode(m_defaultMode); }

void ThemeModeController::setThemes(AppTheme light, AppTheme dark) {
  m_light = std::move(light);
  m_dark = std::move(dark);
  emit changed();
}

const AppTheme& ThemeModeController::theme(const QPalette& desktop) const {
  switch (m_mode) {
    case ThemeMode::light:
      return m_light;
    case ThemeMode::dark:
      return m_dark;
    case ThemeMode::system:
      break;
  }
  // The palette is not kept, so a change of it emits nothing here; callers have to ask again.
  return m_systemPrefersDark.value_or(isDarkPalette(desktop)) ? m_dark : m_light;
}

// Stored in every mode, so that a later switch to system finds it. Under light and dark no signal
// is needed, as theme() does not read it there.
void ThemeModeController::setSystemPrefersDark(std::optional<bool> dark) {
  if (dark == m_systemPrefersDark) return;
  m_systemPrefersDark = dark;
  if (m_mode == ThemeMode::system) emit changed();
}

bool ThemeModeController::isDarkPalette(const QPalette& desktop) {
  return desktop.color(QPalette::Window).lightness() < 128;
}

void ThemeModeController::setBubbleShown(bool shown) {
  if (shown == m_bubbleShown) return;
  m_bubbleShown = shown;
  emit bubbleShownChanged(shown);
}

void ThemeModeController::save() const {
  const nlohmann::ordered_json json{{"theme_mode", static_cast<int>(m_mode)},
                                    {"default_theme_mode", static_cast<int>(m_defaultMode)}};
  m_preferences.setValue(kPreferencesKey, QString::fromStdString(json.dump()));
}

}  // namespace meridale
