#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

#include "meridale_export.h"

namespace meridale {

/// Keeps the keyboard focus of a window on something shown. Two ways it was lost:
/// - A change of window flags (tray mode on or off) makes a new native window. Qt keeps the
///   window as its focus window throughout, while the widgets drop their active window with the
///   old native one; the new one's focus then changes nothing, so no widget ever had the focus
///   again and Tab moved it nowhere. The keeper makes the window active again.
/// - The focused control went (a deleted card, a page taken down) and left the focus nowhere,
///   or on a control now hidden: it goes to the first control Tab reaches on what shows.
class MERIDALE_EXPORT WindowFocusKeeper : public QObject {
  Q_OBJECT
 public:
  /// Watches `window`, which owns the keeper.
  explicit WindowFocusKeeper(QWidget* window);

  /// Both repairs, at once.
  void repair();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // On the next turn of the event loop, when what caused it has settled.
  void repairSoon();
  bool windowHasFocus() const;

  QPointer<QWidget> m_window;
  bool m_pending = false;
};

}  // namespace meridale
