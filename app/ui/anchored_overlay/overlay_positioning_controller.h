#pragma once

#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

namespace meridale {

class AnimationClock;

// Where a pop-over body sits relative to the view it points at.
enum class AnchoredSide { top, bottom, start, end };
// An AnchoredSide with start and end resolved by the text direction.
enum class ResolvedAnchoredSide { top, bottom, left, right };

ResolvedAnchoredSide resolveAnchoredSide(AnchoredSide side, Qt::LayoutDirection direction);
AnchoredSide oppositeSide(AnchoredSide side);

// Names the widget whose window rectangle is a pop-over's spawn box.
struct WidgetKey {
  QString label;
  QPointer<QWidget> widget;
};

// What a placement pass reads from the widgets, so the rules run without any.
struct PlacementInput {
  std::optional<QRectF> spawnBox;
  QRectF windowSafeArea;
  // The laid-out pop-over body with its margin; absent before it is laid out.
  std::optional<QSizeF> bodySize;
  Qt::LayoutDirection direction = Qt::LeftToRight;
};

// Decides where a pop-over body goes and whether its entry exists. Views listen to
// `changed` (rebuild), `viewStateChanged` (create or remove the entry) and
// `repositionRequestChanged` (ask for a placement).
class AbstractOverlayPositioningController : public QObject {
  Q_OBJECT
 public:
  using SpawnBoxBuilder = std::function<std::optional<QRectF>(QWidget* context)>;
  using WindowSafeAreaBuilder = std::function<std::optional<QRectF>(std::optional<QRectF>)>;

  bool repositionRequest() const { return m_repositionRequest; }
  bool viewState() const { return m_viewState; }
  const std::shared_ptr<WidgetKey>& spawnBoxKey() const { return m_spawnBoxKey; }
  std::optional<QPointF> overlayPosition() const { return m_overlayPosition; }
  std::optional<QSizeF> overlaySize() const { return m_overlaySize; }
  std::optional<double> desiredOverlayWidth() const { return m_desiredOverlayWidth; }
  void setDesiredOverlayWidth(std::optional<double> width) { m_desiredOverlayWidth = width; }
  bool isDisposed() const { return m_isDisposed; }

  // Asks for the entry to exist. Always true.
  virtual bool show();
  // Asks the entry for a new placement after the current frame.
  void recalculatePosition();
  // The spawn box in window coordinates: the builder's answer, else the keyed widget's box.
  std::optional<QRectF> getSpawnBoxSafeArea(QWidget* context) const;
  // The builder's rectangle for the spawn box, else the whole window from (0, 0).
  QRectF getWindowSafeArea(QWidget* context, const std::optional<QRectF>& spawnBox) const;
  // Stops every later placement and timed step. The owner deletes the object.
  void dispose();

 signals:
  void changed();
  void viewStateChanged(bool shown);
  void repositionRequestChanged(bool value);

 protected:
  AbstractOverlayPositioningController(SpawnBoxBuilder spawnBoxBuilder,
                                       WindowSafeAreaBuilder windowSafeAreaBuilder,
                                       std::optional<double> desiredOverlayWidth,
                                       std::shared_ptr<WidgetKey> spawnBoxKey, QObject* parent);
  void setViewState(bool shown);

  std::optional<QPointF> m_overlayPosition;
  std::optional<QSizeF> m_overlaySize;
  std::optional<double> m_desiredOverlayWidth;
  bool m_isDisposed = false;

 private:
  bool m_repositionRequest = false;
  bool m_viewState = false;
  std::shared_ptr<WidgetKey> m_spawnBoxKey;
  SpawnBoxBuilder m_spawnBoxBuilder;
  WindowSafeAreaBuilder m_windowSafeAreaBuilder;
};

// The kit's pop-over placement: beside the spawn box, inside the safe area, flipped
// once when it would cover the box, moved out by the arrow, with the arrow's offset.
class AnchoredOverlayController : public AbstractOverlayPositioningController {
  Q_OBJECT
 public:
  static constexpr QSizeF kAnchorSize{11, 7};
  static constexpr const char* kFlippedMessage =
      "AnchoredOverlay positioned flipped to other side.";

  struct Options {
    std::optional<QMarginsF> margin;
    SpawnBoxBuilder spawnBoxBuilder;
    WindowSafeAreaBuilder windowSafeAreaBuilder;
    qint64 closeDurationMs = 100;
    std::optional<double> desiredOverlayWidth;
    std::shared_ptr<WidgetKey> spawnBoxKey;
    // Times the close; the system clock when absent.
    AnimationClock* clock = nullptr;
  };
  // Runs a step after the frame that shows the placement.
  using FrameScheduler = std::function<void(std::function<void()>)>;

  explicit AnchoredOverlayController(QObject* parent = nullptr);
  explicit AnchoredOverlayController(Options options, QObject* parent = nullptr);

  AnchoredSide anchorSide() const { return m_anchorSide; }
  AnchoredSide originalAnchorSide() const { return m_originalAnchorSide; }
  void setOriginalAnchorSide(AnchoredSide side) { m_anchorSide = m_originalAnchorSide = side; }
  bool isVisible() const { return m_isVisible; }
  bool animate() const { return m_animate; }
  bool isClosing() const { return m_isClosing; }
  std::optional<double> anchorOffset() const { return m_anchorOffset; }
  std::optional<QMarginsF> margin() const { return m_margin; }
  qint64 closeDurationMs() const { return m_closeDurationMs; }
  Qt::LayoutDirection textDirection() const { return m_textDirection; }
  ResolvedAnchoredSide resolvedSide() const;
  // The safe area of the last placement; empty before the first.
  QRectF lastSafeArea() const { return m_safeArea; }

  // Shows the entry; during a close it cancels the close and opens again.
  bool show() override;
  // A full placement pass for the body measured by the entry in `context`.
  void updateOverlayPosition(QWidget* context, std::optional<QSizeF> bodySize);
  // The same pass on given inputs; `afterFrame` runs its last step.
  void place(const PlacementInput& input, const FrameScheduler& afterFrame);
  // Fades and slides the body back, then after the close duration removes the entry
  // and runs `postClose`. Does nothing while a close is under way.
  void animateClose(std::function<void()> postClose = {});

 private:
  void calculateOverlayPosition(const QRectF& spawnBox);
  void clampOverlayInsideSafeArea();
  void flipPositionIfNecessaryAndPossible(const QRectF& spawnBox);
  void shiftOverlayByAnchorAmount(bool reversed = false);
  void alignAnchor(const QRectF& spawnBox);

  AnchoredSide m_anchorSide = AnchoredSide::bottom;
  AnchoredSide m_originalAnchorSide = AnchoredSide::bottom;
  bool m_isVisible = false;
  bool m_animate = false;
  bool m_isClosing = false;
  std::optional<double> m_anchorOffset;
  std::optional<QMarginsF> m_margin;
  qint64 m_closeDurationMs;
  Qt::LayoutDirection m_textDirection = Qt::LeftToRight;
  QRectF m_safeArea;
  QPointer<AnimationClock> m_clock;
  // Identifies the pending end of a close, so a reopening can cancel it.
  quint64 m_closeGeneration = 0;
};

}  // namespace meridale
