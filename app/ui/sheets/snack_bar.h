#pragma once

#include <QLabel>
#include <QString>

namespace meridale {

// A short message at the bottom of the window's overlay that goes by itself after
// four seconds. A new one replaces the one shown.
class SnackBar : public QLabel {
  Q_OBJECT
 public:
  static constexpr qint64 kDisplayMs = 4000;

  // Shows `text` over `context`'s window; returns the snack bar (owned by the overlay).
  static SnackBar* show(QWidget* context, const QString& text);

 private:
  explicit SnackBar(const QString& text);
  void place();
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace meridale
