#pragma once

#include <QMarginsF>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/ui/anchored_overlay/anchor_painter.h"
#include "app/ui/anchored_overlay/overlay_positioning_controller.h"

namespace meridale {

template <class T>
class AnimatedValue;
class AnchoredContainer;
class ArrowKeyFocusNavigator;
class TransformEffect;

// What an entry takes over from its overlay.
struct AnchoredOverlayEntrySettings {
  // Builds the body's content; it gets the entry and the close callback.
  std::function<QWidget*(QWidget* context, std::function<void()> close)> overlayBuilder;
  double borderRadius = 8;
  std::optional<BorderSide> border;
  std::optional<QMarginsF> margin;
  std::optional<double> width;
  bool dismissOnTapOutside = true;
  bool scrollable = true;
  // Wraps the finished body, for an entrance effect.
  std::function<QWidget*(QWidget* context, QWidget* body)> overlayWrapperBuilder;
};

// The floating part of a pop-over: the body beside its spawn box, moved and faded as
// its controller says. Its geometry covers the body with its margin, arrow and shadow.
// Placement requests of one frame are merged into one placement after that frame.
class AnchoredOverlayEntry : public QWidget {
  Q_OBJECT
 public:
  // `logicalParent` (the opener) is where lookups from the body continue.
  AnchoredOverlayEntry(AnchoredOverlayController* controller, AnchoredOverlayEntrySettings settings,
                       QWidget* logicalParent, QWidget* parent = nullptr);
  ~AnchoredOverlayEntry() override;

  AnchoredContainer* container() const { return m_container; }
  // The body with its margin, in window coordinates.
  QRectF bodyRect() const;
  // Asks for a placement after this frame; later requests of the frame overtake it.
  void onRepositionRequest();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void build();
  void controllerListener();
  void applyPosition(const QPointF& windowPoint);
  void setDismissFilter(bool on);
  bool filterPointer(QObject* watched, QEvent* event);
  std::optional<QSizeF> measuredBody() const;

  QPointer<AnchoredOverlayController> m_controller;
  AnchoredOverlayEntrySettings m_settings;
  QPointer<QWidget> m_window;
  ArrowKeyFocusNavigator* m_navigator = nullptr;
  AnchoredContainer* m_container = nullptr;
  std::unique_ptr<AnimatedValue<QPointF>> m_position;
  std::unique_ptr<AnimatedValue<double>> m_opacity;
  bool m_active = false;
  int m_requests = 0;
  bool m_dismissFilter = false;
  bool m_swallowing = false;
};

}  // namespace meridale
