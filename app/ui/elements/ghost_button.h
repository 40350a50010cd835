#pragma once

#include "app/ui/elements/button_base.h"

namespace meridale {

// A button with no surface of its own until the pointer hovers or presses it.
class GhostButton : public ButtonBase {
  Q_OBJECT
 public:
  struct Options : ButtonOptions {
    QString label;  // empty = icon-only
    QString icon;
    bool iconAtEnd = false;
    Qt::Alignment mainAxisAlignment = Qt::AlignHCenter;
    bool fillWidth = false;
    std::optional<CornerRadii> shape;  // none = stadium
    std::optional<QColor> color;       // in every state; none = on-surface, grey disabled
  };

  explicit GhostButton(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);

 protected:
  Content content() const override;
  void paintSurface(QPainter& painter, const QRectF& rect, const States& states) const override;
  void paintSheen(QPainter& painter, const QRectF& rect, const States& states) const override;
  QColor labelColor(const States& states) const override;

 private:
  Options m_options;
};

}  // namespace meridale
