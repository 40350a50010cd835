#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "app/ui/anchored_overlay/overlay_positioning_controller.h"
#include "app/ui/kit/decoration.h"

namespace meridale {

// One sign post as its manager knows it: the control it points at and what its pop-over
// shows. Fixed once registered, except for the entry it has on screen while current.
struct Sign {
  // Builds the pop-over content; `dismiss` and `next` close the sign post.
  using Builder = std::function<QWidget*(QWidget* context, std::function<void()> dismiss,
                                         std::function<void()> next)>;
  // Wraps the pop-over box (with its arrow) in an animation effect.
  using EffectBuilder = std::function<QWidget*(QWidget* context, QWidget* box)>;
  static constexpr int kPriority = 99999;

  QString id;
  // The target. The highlight follows this widget, so it is also the link between them.
  std::shared_ptr<WidgetKey> key;
  Builder builder;
  std::function<void()> onDismiss;
  std::function<void()> onNext;
  std::function<void()> onDiscontinue;
  AnchoredSide side = AnchoredSide::bottom;
  // Outline of the highlight; only its shape and corners are used. None: the standard
  // rounded superellipse.
  std::optional<Decoration> anchorShape;
  EffectBuilder overlayEffectBuilder;
  int priority = kPriority;
  // Carried over from the sign post; nothing reads it.
  bool nextSignIfExecutedHighlight = true;
  // The entry in the window's overlay layer while the sign is current.
  QPointer<QWidget> overlayEntry;
};

}  // namespace meridale
