#pragma once

#include <QAbstractButton>
#include <QColor>
#include <functional>

namespace meridale {

// Stand-in for the kit's link button until it lands: text only, with the button's inner
// spacing, a haptic click before `onPressed`. Swap the one construction in
// tutorial_sign_post.cpp for the kit's button.
class LinkButtonStandIn : public QAbstractButton {
  Q_OBJECT
 public:
  LinkButtonStandIn(const QString& label, std::function<void()> onPressed, QColor color,
                    double fontSize, QWidget* parent = nullptr);

  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;

 private:
  QColor m_color;
  bool m_hovered = false;
};

}  // namespace meridale
