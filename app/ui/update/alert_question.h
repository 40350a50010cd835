#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <vector>

class QWidget;

namespace meridale {

/// A question asked in an alert panel, each text button closing it with its own answer.
struct AlertQuestion {
  struct Answer {
    QString label;
    bool answer = false;
  };
  QString objectName;
  QString title;
  QString message;
  std::vector<Answer> answers;  // in the order shown
  // The first button answering true stands out in the error colours.
  bool destructive = false;
};

/// Asks `question` in a modal dialog over `context`. True only when a button answering true
/// closed it; a click outside closes it with false.
QCoro::Task<bool> askInAlert(QWidget* context, AlertQuestion question);

}  // namespace meridale
