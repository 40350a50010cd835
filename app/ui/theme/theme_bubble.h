#pragma once

#include <QAbstractButton>

namespace meridale {

class ThemeModeController;

/// The floating theme button of the root view: a small round button showing the current
/// mode's icon; a click moves on to the next mode (light, dark, system, then light again).
class ThemeBubble : public QAbstractButton {
  Q_OBJECT
 public:
  /// The circle's diameter and the room around it for the shadow.
  static constexpr int kDiameter = 44;
  static constexpr int kShadowMargin = 8;
  static constexpr int kIconSize = 22;

  explicit ThemeBubble(ThemeModeController& themeMode, QWidget* parent = nullptr);

  /// The glyph of the current mode.
  QString glyph() const;
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void refreshLabel();

  ThemeModeController& m_themeMode;
};

}  // namespace meridale
