#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QVariant>
#include <functional>
#include <optional>
#include <vector>

#include "app/ui/kit/decoration.h"
#include "app/ui/sheets/modal_entry.h"

namespace meridale {

/// How the shared sheet looks and may be left.
struct StupidSheetOptions {
  std::optional<QColor> backgroundColor{};
  /// A tap on the barrier (or Escape) closes with no result.
  bool barrierDismissible = true;
  /// Dragging the sheet down past half its height closes it.
  bool draggable = true;
  bool originateAboveBottomViewInset = false;
  /// The sheet's outline; a rounded superellipse of radius 24 by default.
  std::optional<Decoration> shape{};
  /// Resting heights as shares of the available height (never taller than the content); the
  /// sheet opens at the lowest and a drag moves it to the next one up or down. Full height
  /// by default.
  std::vector<double> snappingPositions{};
};

/// The one modal bottom sheet under every sheet of the application: it rises with a 500 ms
/// spring over a barrier in the low surface container colour at 70 %, never higher than the
/// title-bar strip, and completes with the value it is closed with (invalid when dismissed).
QCoro::Task<QVariant> showStupidBottomSheet(std::function<QWidget*()> builder, QWidget* context,
                                            StupidSheetOptions options = {});

/// The strip at the top of the window a sheet never covers.
int sheetTopInset();

class StupidBottomSheet : public ModalEntry {
  Q_OBJECT
 public:
  static constexpr qint64 kEnterMs = 500;
  static constexpr double kCornerRadius = 24;

  static QCoro::Task<QVariant> show(QWidget* content, QWidget* context, StupidSheetOptions options);

 protected:
  void layoutPanel(double t) override;
  bool eventFilter(QObject* watched, QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  StupidBottomSheet(QWidget* content, Options options, StupidSheetOptions sheet);
  void updateMask();

  // The panel's height at snapping position `index`.
  int restingHeight(std::size_t index) const;

  StupidSheetOptions m_sheet;
  // Into the sorted snapping positions: where the sheet rests now.
  std::size_t m_snap = 0;
  double m_dragStartY = -1;
  double m_dragOffset = 0;
};

}  // namespace meridale
