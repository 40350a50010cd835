#pragma once

#include <QAbstractButton>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "app/ui/elements/button_accessibility.h"
#include "app/ui/elements/well_decoration.h"
#include "packages/tamsel_ui/animated_value.h"

class QAbstractScrollArea;

namespace meridale {

class WellForeground;

// The options of a well, fixed for one build.
struct WellOptions {
  enum class DecorationPosition { background, foreground };

  // The action; its result is not awaited. Empty = the well is disabled.
  std::function<void()> onTap;
  // Corners of the default shape, used only without `decoration`.
  CornerRadii borderRadius = allCorners(16);
  QString tooltip;
  // One choice of a group: whether it is the chosen one (screen readers read a radio button).
  std::optional<bool> selected;
  // An on/off row (a switch): whether it is on (screen readers read a check box).
  std::optional<bool> checked;
  // False where a control inside takes the keys itself: the row is then no Tab stop of its own.
  bool focusable = true;
  // Base colour; state colours are blended onto it at opacity 0.25.
  std::optional<QColor> color;
  std::optional<QColor> hoverColor, pressedColor, focusColor;
  // One colour for all three states, in place of the three above.
  std::optional<QColor> overlayColor;
  std::optional<WellDecoration> decoration;
  // Foreground lays the surface over the child, which then gets no mouse input.
  DecorationPosition decorationPosition = DecorationPosition::background;
};

// The kit's pressable surface around one child: it fills its shape with a pressed,
// focus or hover colour (in that priority, fading over 75 ms), keeps a press visible
// for at least 100 ms, and runs its action on a click, on Space, Enter or Return, and
// on an accessibility press. Without an action it is inert but stays an enabled
// widget, so hover tracking and press scaling around it keep working.
class VellWell : public QAbstractButton, public KitButtonTarget {
  Q_OBJECT
 public:
  static constexpr qint64 kMinimumPressMs = 100;
  static constexpr qint64 kFadeMs = 75;

  using Options = WellOptions;
  using DecorationPosition = WellOptions::DecorationPosition;

  // Takes ownership of `child` (may be null).
  explicit VellWell(QWidget* child, Options options = {}, QWidget* parent = nullptr);
  ~VellWell() override;

  QWidget* child() const { return m_child; }
  // Replaces the child (taking ownership of the new one; the old one is deleted).
  void setChild(QWidget* child);
  const Options& options() const { return m_options; }
  // A rebuild with new options: recomputes the focus highlight and the look.
  void setOptions(Options options);
  void setOnTap(std::function<void()> onTap);

  bool hasAction() const override { return bool(m_options.onTap); }
  void simulateTap() override { handleTap(); }
  std::optional<bool> selectedChoice() const override { return m_options.selected; }
  std::optional<bool> checkedState() const override { return m_options.checked; }

  bool isHovering() const { return m_hovering; }
  /// Takes the hover from where the pointer is now: content that scrolls under a still pointer
  /// gets no enter or leave.
  void syncHoverWithPointer();
  bool isPressed() const { return m_pressed; }
  bool isFocusShown() const { return m_focused; }
  // The decoration being moved towards, and the one painted now.
  const Decoration& targetDecoration() const { return m_target; }
  Decoration shownDecoration() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void paintEvent(QPaintEvent*) override;
  void showEvent(QShowEvent*) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void keyReleaseEvent(QKeyEvent* event) override;
  void enterEvent(QEnterEvent* event) override;
  void leaveEvent(QEvent* event) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class WellForeground;

  void doPress();
  void unPress();
  void handleTap();
  void activateOnIntent();
  void handleFocusUpdate(bool hasFocus);
  void updateFocusHighlights();
  bool shouldShowFocus() const;
  void applyInteractivity();
  void refresh();
  void paintSurface(QWidget* on);

  QPointer<QWidget> m_child;
  WellForeground* m_foreground = nullptr;
  Options m_options;
  bool m_hovering = false;
  bool m_pressed = false;
  bool m_focused = false;
  bool m_tracking = false;
  std::optional<qint64> m_pressedAtMs;
  // Bumped by every press so that a pending minimum-press release of an earlier
  // press cannot end this one.
  quint64 m_pressGeneration = 0;
  Decoration m_target;
  std::unique_ptr<AnimatedValue<Decoration>> m_shown;
};

/// Keeps the hover of the wells in `scroll` on the one under the pointer as it scrolls.
void followHoverWhileScrolling(QAbstractScrollArea* scroll);

}  // namespace meridale
