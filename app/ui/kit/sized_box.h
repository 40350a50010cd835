#pragma once

#include <QSize>
#include <QWidget>

namespace meridale {

/// An empty widget that asks for a fixed size: a placeholder that holds a slot's place.
class SizedBox : public QWidget {
 public:
  explicit SizedBox(QSize size, QWidget* parent = nullptr) : QWidget(parent), m_size(size) {}
  QSize sizeHint() const override { return m_size; }

 private:
  QSize m_size;
};

}  // namespace meridale
