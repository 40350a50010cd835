#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace meridale {

class SpringMotion;

// Press feedback for a widget: while a pointer is down on it the widget is drawn
// shrunk by `scaleFactor` and springs back on release. It watches the widget's
// events without consuming them, so the widget still handles its own clicks.
class Pressable : public QObject {
  Q_OBJECT
 public:
  static constexpr double kDefaultScaleFactor = 0.04;
  static constexpr double kSettlingMs = 350;

  // Attaches to `target` and lives as long as it does.
  explicit Pressable(QWidget* target, bool enabled = true,
                     double scaleFactor = kDefaultScaleFactor);

  bool isEnabled() const { return m_enabled; }
  // Disabling releases a press in progress at once.
  void setEnabled(bool enabled);
  // The scale drawn now.
  double scale() const;
  // The scale being moved towards: 1 released, 1 − scaleFactor pressed.
  double targetScale() const;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void setPressed(bool pressed);

  QPointer<QWidget> m_target;
  bool m_enabled;
  double m_scaleFactor;
  SpringMotion* m_motion;
};

}  // namespace meridale
