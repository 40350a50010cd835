#pragma once

#include "app/ui/elements/button_base.h"

namespace meridale {

// The secondary action: a translucent pill tinted with the on-surface colour; with an
// icon and no label, the kit's round icon-only button. Hovering looks like idle; only a
// press changes the surface.
class SecondaryButton : public ButtonBase {
  Q_OBJECT
 public:
  struct Options : ButtonOptions {
    QString label;  // empty = icon-only
    QString icon;
    std::optional<QMargins> insets;  // none = platform padding with a label, zero without
    Qt::Alignment mainAxisAlignment = Qt::AlignHCenter;
    bool fillWidth = false;
    QString tooltip;
    std::optional<QColor> color;  // label and icon; none = on-surface
    std::optional<QSize> iconOnlySize;
    std::optional<ButtonTextStyle> textStyle;
    // Accepted for callers; no caller turns it on and nothing extra is painted.
    bool blur = false;
  };

  explicit SecondaryButton(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);

 protected:
  Content content() const override;
  void paintSurface(QPainter& painter, const QRectF& rect, const States& states) const override;
  QColor labelColor(const States& states) const override;

 private:
  Options m_options;
};

}  // namespace meridale
