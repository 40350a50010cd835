#pragma once

#include <QCoro/QCoroTask>

#include "app/ui/sheets/modal_entry.h"

namespace meridale {

class TransformEffect;

// A modal dialog centred over the window, fading and growing in over a barrier.
class ModalDialog : public ModalEntry {
  Q_OBJECT
 public:
  // Opens `content` in a dialog over `context`'s window and returns the result it
  // closes with (invalid when dismissed).
  static QCoro::Task<QVariant> show(QWidget* context, QWidget* content, Options options);
  static QCoro::Task<QVariant> show(QWidget* context, QWidget* content);

 protected:
  void layoutPanel(double t) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  ModalDialog(QWidget* content, Options options);
};

}  // namespace meridale
