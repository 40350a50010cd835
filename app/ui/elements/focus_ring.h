#pragma once

#include <QColor>
#include <QMargins>
#include <QObject>
#include <QPointer>

class QWidget;

namespace meridale {

class FocusRingView;
class FocusVisibility;

// Draws the keyboard focus ring on whichever widget has the focus, while the focus
// highlight is shown (keyboard mode, see FocusVisibility). The ring is a small view laid
// over the focused widget, inside its rectangle, so every control of the application
// shows it without code of its own; a mouse press hides it until the focus moves again.
class FocusRing : public QObject {
 public:
  static constexpr double kWidth = 2;
  static constexpr double kDefaultRadius = 8;

  // The application's ring; made with the focus tracker (FocusVisibility::instance).
  static FocusRing& instance();

  // The widget the ring is drawn on now, or null.
  QWidget* target() const;

  // The corner radius of the ring on `widget`; a negative radius makes a pill (half the
  // height). Without one the ring takes kDefaultRadius.
  static void setRadius(QWidget* widget, double radius);
  static double radiusFor(const QWidget* widget);
  // Keeps the ring on `widget` inside its rectangle less `insets`, clear of what lies over
  // the widget's edge (a card's header over its slider).
  static void setInsets(QWidget* widget, QMargins insets);
  static QMargins insetsFor(const QWidget* widget);
  // Draws the ring on `widget` in `color` instead of the theme's, where the theme's colour
  // already means something else there (the ring of a chosen colour).
  static void setColor(QWidget* widget, const QColor& color);
  // Marks `widget` as taking the focus only to pass keys on (a modal's barrier over the whole
  // window): no ring is drawn on it, whichever way the focus comes to it.
  static void setKeysOnly(QWidget* widget);

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  friend class FocusVisibility;
  explicit FocusRing(FocusVisibility& visibility);
  void onFocusChanged(QWidget* now);
  void hide();
  void showOn(QWidget* widget);

  QPointer<FocusRingView> m_view;
};

}  // namespace meridale
