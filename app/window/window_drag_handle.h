#pragma once

#include <QPoint>
#include <QWidget>
#include <optional>

namespace meridale {

/// A strip that moves its window when the user drags inside it. It takes no pointer events
/// itself: whatever lies under it gets the press as usual, and a press that then moves past the
/// platform's drag distance starts the window system's own move of the window.
class WindowDragHandle : public QWidget {
  Q_OBJECT
 public:
  explicit WindowDragHandle(QWidget* parent = nullptr);
  ~WindowDragHandle() override;

  /// Whether a press at press that has moved to current starts a move (both global).
  static bool passesDragDistance(QPoint press, QPoint current);

 signals:
  /// A move of the window was asked of the window system.
  void dragStarted();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  std::optional<QPoint> m_press;
};

}  // namespace meridale
