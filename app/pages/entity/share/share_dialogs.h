#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

class QWidget;

namespace meridale {

/// "Copied to Clipboard" with the copied message in a scrolling box at most 240 high; a tap
/// outside closes it. Completes when it is closed.
QCoro::Task<> showCopiedTextDialog(QWidget* context, QString message);
/// "Copied to Clipboard" with the copied picture at 128 by 128 in a bordered box.
QCoro::Task<> showCopiedImageDialog(QWidget* context, QByteArray png);
/// The error of a card that could not be rendered; only its button closes it.
QCoro::Task<> showShareCardErrorDialog(QWidget* context);

}  // namespace meridale
