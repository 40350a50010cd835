#pragma once

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>

namespace meridale {

/// Text in one font and colour whose lines sit `lineHeight` × the font's pixel size apart,
/// wrapped at word boundaries to the widget's width and aligned as asked; a QLabel cannot
/// tighten lines below the font's own spacing.
class LineHeightText : public QWidget {
  Q_OBJECT
 public:
  LineHeightText(QString text, QFont font, QColor color, double lineHeight,
                 QWidget* parent = nullptr);

  const QString& text() const { return m_text; }
  void setAlignment(Qt::Alignment alignment);
  Qt::Alignment alignment() const { return m_alignment; }

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct Line {
    QString text;
    double width;
  };
  std::vector<Line> linesFor(double width) const;
  double lineStep() const;

  QString m_text;
  QFont m_font;
  QColor m_color;
  double m_lineHeight;
  Qt::Alignment m_alignment = Qt::AlignLeading;
};

}  // namespace meridale
