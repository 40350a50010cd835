#pragma once

#include "app/ui/elements/button_base.h"

namespace meridale {

// The main action: a pill with a vertical gradient of the primary colour (lighter
// while idle, brighter with a sheen while hovered or pressed), label in on-primary.
class PrimaryButton : public ButtonBase {
  Q_OBJECT
 public:
  struct Options : ButtonOptions {
    QString label;
    // Shown in place of `label` when given; the button takes ownership.
    QWidget* richLabel = nullptr;
    QString icon;
    bool iconAtEnd = false;
    std::optional<QMargins> insets;  // none = the platform padding
    Qt::Alignment mainAxisAlignment = Qt::AlignHCenter;
    bool fillWidth = false;  // the row takes all the width offered
    std::optional<QColor> foregroundColor;
    QList<QColor> gradientColors;
    // Used only with as many `gradientColors`; else the colours are spread evenly.
    QList<double> gradientStops;
    std::optional<CornerRadii> shape;  // none = stadium
    std::optional<ButtonTextStyle> textStyle;
  };

  explicit PrimaryButton(Options options, QWidget* parent = nullptr);
  void setOptions(Options options);

  // The pill's gradient colours and stops for a shade level (300 idle, 400 active).
  std::pair<QList<QColor>, QList<double>> backgroundGradient(int shade) const;

 protected:
  Content content() const override;
  void paintSurface(QPainter& painter, const QRectF& rect, const States& states) const override;
  void paintSheen(QPainter& painter, const QRectF& rect, const States& states) const override;
  QColor labelColor(const States& states) const override;

 private:
  Options m_options;
};

}  // namespace meridale
