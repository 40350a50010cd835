#pragma once

#include <QCoro/QCoroTask>

#include "app/ui/sheets/modal_entry.h"

namespace meridale {

// A modal sheet that slides up from the bottom of the window over a barrier and can
// be dragged down to dismiss it (unless it is not dismissible).
class BottomSheet : public ModalEntry {
  Q_OBJECT
 public:
  // Opens `content` in a sheet over `context`'s window and returns the result it
  // closes with (invalid when dismissed).
  static QCoro::Task<QVariant> show(QWidget* context, QWidget* content, Options options);
  static QCoro::Task<QVariant> show(QWidget* context, QWidget* content);
  // The sheet is at most this share of the window's height and this wide.
  static constexpr double kMaxHeightFactor = 9.0 / 16.0;
  static constexpr int kMaxWidth = 640;

 protected:
  void layoutPanel(double t) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  BottomSheet(QWidget* content, Options options);
  static Options withDefaults(Options options);

  double m_dragStartY = -1;
  double m_dragStartValue = 1;
};

}  // namespace meridale
