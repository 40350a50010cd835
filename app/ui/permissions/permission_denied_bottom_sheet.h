#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

namespace meridale {

/// Explains a refused permission: a header with the icon, "Permission Required" and a close
/// button, the message, and one full-width button that runs the action and closes the sheet.
class PermissionDeniedBottomSheet : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    QString actionLabel;
    std::function<void()> action;
    QString icon;  // Material glyph name
    QColor iconColor;
    QString message;
  };

  /// `context` gives the theme and the language.
  PermissionDeniedBottomSheet(QWidget* context, Options options);

  /// Shows the sheet over `context` as the shared bottom sheet with its defaults; completes
  /// when it closes.
  static QCoro::Task<> show(QWidget* context, Options options);

 protected:
  void mousePressEvent(QMouseEvent* event) override;
};

}  // namespace meridale
