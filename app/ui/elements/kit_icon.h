#pragma once

#include <QColor>
#include <QWidget>

#include "meridale_export.h"

namespace meridale {

// A Material glyph drawn in a square of `size` in one colour; without a valid colour
// it takes the text colour of its palette, so the content style of a button reaches it.
class MERIDALE_EXPORT KitIcon : public QWidget {
  Q_OBJECT
 public:
  KitIcon(QString glyph, double size, QColor color = {}, QWidget* parent = nullptr);

  const QString& glyph() const { return m_glyph; }
  QColor color() const { return m_color; }
  void setGlyph(const QString& glyph);
  void setColor(const QColor& color);
  void setIconSize(double size);
  QSize sizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QString m_glyph;
  double m_size;
  QColor m_color;
};

}  // namespace meridale
