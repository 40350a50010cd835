#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <array>

#include "app/ui/theme/theme_mode_controller.h"

namespace meridale {

class Box;

/// One of the joined brightness buttons: an 18-px icon in a segment at least 48 by 40; the
/// outer ends of the group are rounded by 6.
class BrightnessToggle : public QAbstractButton {
  Q_OBJECT
 public:
  enum class Edge { start, middle, end };
  BrightnessToggle(ThemeMode mode, QString icon, Edge edge, QWidget* parent = nullptr);
  ThemeMode mode() const { return m_mode; }
  QSize sizeHint() const override { return {48, 40}; }
  QSize minimumSizeHint() const override { return {48, 40}; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  ThemeMode m_mode;
  QString m_icon;
  Edge m_edge;
  bool m_hovered = false;
};

/// The appearance settings page: light, dark or the system's brightness, on the theme store
/// above it. It gives no window title of its own.
class AppearanceSettingsPage : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open box "settings".
  explicit AppearanceSettingsPage(Box& settings, QWidget* parent = nullptr);

  /// The buttons in order: light, dark, system.
  const std::array<BrightnessToggle*, 3>& toggles() const { return m_toggles; }
  /// The mode whose button is selected.
  std::optional<ThemeMode> selectedMode() const;

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void select();

  Box& m_settings;
  QPointer<ThemeModeController> m_themeMode;
  QWidget* m_content = nullptr;
  std::array<BrightnessToggle*, 3> m_toggles{};
  bool m_logged = false;
};

}  // namespace meridale
