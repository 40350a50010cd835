#pragma once

#include <QLabel>

namespace meridale {

/// A one-line plain-text label that cuts its text with an ellipsis at the end when narrower
/// than it, so a long text never widens its layout. `text()` is what shows; `fullText()` the
/// whole, which is also its accessible name.
class ElidingLabel : public QLabel {
  Q_OBJECT
 public:
  explicit ElidingLabel(const QString& text = {}, QWidget* parent = nullptr);

  void setFullText(const QString& text);
  const QString& fullText() const { return m_full; }

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void elide();

  QString m_full;
};

}  // namespace meridale
