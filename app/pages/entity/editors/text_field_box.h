#pragma once

#include <QWidget>

namespace meridale {

/// The rounded fill of the theme's text fields, drawn behind a field and the controls beside it.
class TextFieldBox : public QWidget {
 public:
  explicit TextFieldBox(qreal radius, QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  qreal m_radius;
};

}  // namespace meridale
