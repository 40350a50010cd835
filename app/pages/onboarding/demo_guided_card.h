#pragma once

#include <QWidget>
#include <functional>
#include <optional>

#include "packages/core/entity.h"

namespace meridale {

class Box;
class ClockTapHint;
class EntityCard;
class Nudge;
class SliderDragHint;
class TimeControlsStore;

/// A compact entity card of the demo with its guidance: a hand sweeping over the slider, a hand
/// pulsing over the clock and a gentle pulse of the whole card. While a pointer is down on the
/// card all guidance is off; a disabled card ignores the pointer and the keys.
class DemoGuidedCard : public QWidget {
  Q_OBJECT
 public:
  struct Guidance {
    bool dragHint = false;
    bool clockHint = false;
    bool pulse = false;
    bool enabled = true;
    friend bool operator==(const Guidance&, const Guidance&) = default;
  };

  struct Params {
    TimeControlsStore* store = nullptr;
    /// After each slide (a drag, arrow keys or a time picked on the clock), the store already
    /// holding the new moment.
    std::function<void()> onSlid;
    /// When the time picker of the card's clock has closed, picked or not.
    std::function<void()> onPickerClosed;
    std::optional<QString> title;
  };

  /// `settings` is the open box "settings". Make it inside its window (the hints look up their
  /// animation clock when made).
  DemoGuidedCard(Entity entity, Params params, Box& settings, QWidget* parent = nullptr);
  ~DemoGuidedCard() override;

  void setGuidance(Guidance guidance);
  const Guidance& guidance() const { return m_guidance; }
  /// Takes pointer input.
  bool isInteractive() const { return m_guidance.enabled; }
  bool pointerDown() const { return m_pointerDown; }

  EntityCard* card() const { return m_card; }
  SliderDragHint* dragHint() const { return m_drag; }
  ClockTapHint* clockHint() const { return m_clock; }
  Nudge* nudge() const { return m_nudge; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  void watchPointer();
  void setPointerDown(bool down);
  void apply();

  EntityCard* m_card;
  SliderDragHint* m_drag;
  ClockTapHint* m_clock;
  Nudge* m_nudge;
  Guidance m_guidance;
  bool m_pointerDown = false;
};

}  // namespace meridale
