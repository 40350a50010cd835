#pragma once

#include <QColor>
#include <QString>

class QLabel;
class QWidget;

namespace meridale {

class DecoratedBox;

/// A wrapping label in the theme's font at `context`, `pixelSize` and `weight`, in `color`.
QLabel* profileText(const QWidget* context, const QString& text, double pixelSize, int weight,
                    const QColor& color);

/// A box filled with `color` with corners of `radius`, its children 16 in from every side.
DecoratedBox* profileCard(const QColor& color, double radius);

}  // namespace meridale

#include <QCoro/QCoroTask>
#include <optional>

namespace meridale {

/// An alert over `context`'s window with `title`, `message` and text buttons in this order:
/// `confirmLabel` (in the error colours when `destructive`), then `cancelLabel` when given.
/// True only when the confirm button closed it; a click outside closes it with false.
QCoro::Task<bool> showProfileAlert(QWidget* context, QString title, QString message,
                                   QString confirmLabel, std::optional<QString> cancelLabel,
                                   bool destructive);

}  // namespace meridale
