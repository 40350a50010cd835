#pragma once

#include <QLayout>
#include <QList>

namespace meridale {

/// Lays its items out in rows from the start edge (mirrored right to left), wrapping to a new
/// row when the next item does not fit; `spacing` pixels between items and `runSpacing` between
/// rows, each row as high as its tallest item.
class FlowLayout : public QLayout {
 public:
  FlowLayout(int spacing, int runSpacing, QWidget* parent = nullptr);
  ~FlowLayout() override;

  void addItem(QLayoutItem* item) override;
  int count() const override { return int(m_items.size()); }
  QLayoutItem* itemAt(int index) const override { return m_items.value(index); }
  QLayoutItem* takeAt(int index) override;

  Qt::Orientations expandingDirections() const override { return {}; }
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
  QSize sizeHint() const override;
  QSize minimumSize() const override;
  void setGeometry(const QRect& rect) override;

 private:
  // Places the items in `rect` (when `apply`) and answers the height they take.
  int arrange(const QRect& rect, bool apply) const;

  QList<QLayoutItem*> m_items;
  int m_spacing;
  int m_runSpacing;
};

}  // namespace meridale
