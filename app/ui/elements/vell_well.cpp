/*
 * Turns pointer, keyboard, focus and hover input into a few state flags and paints the surface
 * that follows from them. Handlers change a flag and call refresh, which computes the target
 * decoration; once the well has been shown, an animated value moves the painted decoration towards
 * it. The surface is drawn by the well itself or, in foreground mode, by an overlay above the
 * child. Mouse and key handlers bypass those of QAbstractButton, so the action runs from onTap and
 * not from the clicked signal.
 */
#include "app/ui/elements/vell_well.h"

#include <QAbstractScrollArea>
#include <QAccessible>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>

#include "app/ui/elements/focus_ring.h"
#include "app/ui/elements/focus_visibility.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

// The surface of a foreground well: painted over the child and taking its mouse
// input, which it leaves to the well.
class WellForeground : public QWidget {
 public:
  explicit WellForeground(VellWell* well) : QWidget(well), m_well(well) {}

 protected:
  void paintEvent(QPaintEvent*) override { m_well->paintSurface(this); }

 private:
  VellWell* m_well;
};

VellWell::VellWell(QWidget* child, Options options, QWidget* parent) : QAbstractButton(parent) {
  installKitButtonAccessibility();
  // A button's roles would hand its content the button-text colour, which the theme leaves
  // alone: text inside a well takes the window text colour, as it does beside the well.
  setBackgroundRole(QPalette::Window);
  setForegroundRole(QPalette::WindowText);
  auto* layout = new QStackedLayout(this);
  // Child and foreground must be visible together; the default mode would show just one of them.
  layout->setStackingMode(QStackedLayout::StackAll);
  layout->setContentsMargins(0, 0, 0, 0);
  setChild(child);
  connect(&FocusVisibility::instance(), &FocusVisibility::modeChanged, this, [this] {
    if (isVisible()) updateFocusHighlights();
  });
  setOptions(std::move(options));
}

VellWell::~VellWell() = default;

void VellWell::setChild(QWidget* child) {
  // Without this check, passing the current child again would delete the very widget that is to be
  // kept.
  if (child == m_child) return;
  delete m_child.data();
  m_child = child;
  if (!child) return;
  static_cast<QStackedLayout*>(layout())->insertWidget(0, child);
  // Layouts around the well then stretch or hold it as they would the child itself.
  setSizePolicy(child->sizePolicy());
  // The newly inserted child can land above the foreground, which has to stay on top to cover it.
  if (m_foreground) m_foreground->raise();
}

void VellWell::setOptions(Options options) {
  // Compared before the move below overwrites the old options. Both fields are announced as a
  // change of the checked state, after m_options holds the new values.
  const bool selectionChanged =
      options.selected != m_options.selected || options.checked != m_options.checked;
  m_options = std::move(options);
  if (selectionChanged && QAccessible::isActive()) {
    QAccessible::State changed;
    changed.checked = true;
    QAccessibleStateChangeEvent event(this, changed);
    QAccessible::updateAccessibility(&event);
  }
  const bool foreground = m_options.decorationPosition == DecorationPosition::foreground;
  if (foreground && !m_foreground) {
    m_foreground = new WellForeground(this);
    layout()->addWidget(m_foreground);
    m_foreground->raise();
  } else if (!foreground && m_foreground) {
    // Deleting the overlay also takes it out of the layout; with the pointer null, paintEvent
    // draws the surface on the well again.
    delete m_foreground;
    m_foreground = nullptr;
  }
  // Comes before the highlight update: it may clear the focus, which runs focusOutEvent and lowers
  // m_focused.
  applyInteractivity();
  updateFocusHighlights();
}

// Goes through setOptions with a copy of the rest, so cursor, focus policy and colours follow the
// gain or loss of an action.
void VellWell::setOnTap(std::function<void()> onTap) {
  Options options = m_options;
  options.onTap = std::move(onTap);
  setOptions(std::move(options));
}

void VellWell::applyInteractivity() {
  setCursor(hasAction() ? Qt::PointingHandCursor : Qt::ArrowCursor);
  const bool focusable = hasAction() && m_options.focusable;
  // Tab focus alone: a click does not move the keyboard focus to the well.
  setFocusPolicy(focusable ? Qt::TabFocus : Qt::NoFocus);
  // Changing the policy does not take away focus the well already has.
  if (!focusable && hasFocus()) clearFocus();
  setToolTip(m_options.tooltip);
  // The ring follows the surface's shape: a circle is a pill, else the top-left corner.
  const auto& decoration = m_options.decoration;
  if (decoration && decoration->shape == Decoration::Shape::circle)
    FocusRing::setRadius(this, -1);
  else if (decoration && decoration->radii)
    FocusRing::setRadius(this, decoration->radii->topLeft);
  else
    FocusRing::setRadius(this, m_options.borderRadius.topLeft);
}

// Until the first show there is no animated value, so the target itself is what would be painted.
Decoration VellWell::shownDecoration() const { return m_shown ? m_shown->value() : m_target; }

QSize VellWell::sizeHint() const { return m_child ? m_child->sizeHint() : QSize(0, 0); }

QSize VellWell::minimumSizeHint() const {
  return m_child ? m_child->minimumSizeHint() : QSize(0, 0);
}

void VellWell::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  if (!m_shown) {
    // Made when first shown, so it follows the clock of the tree the well sits in.
    m_shown = std::make_unique<AnimatedValue<Decoration>>(
        AnimationClock::of(this), m_target, &Decoration::lerp, kFadeMs, Curves::easeOutQuart());
    m_shown->onChanged([this](const Decoration&) {
      if (m_foreground) m_foreground->update();
      update();
    });
  }
  refresh();
}

void VellWell::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  if (m_foreground) m_foreground->raise();
}

// Safe to call after any flag change, as it derives the whole look from the current flags, options
// and theme. Before the first show it just stores the target, which showEvent then uses as the
// starting value of the fade.
void VellWell::refresh() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const WellStateColors colors{m_options.overlayColor, m_options.pressedColor, m_options.focusColor,
                               m_options.hoverColor};
  const QColor state = wellStateColor(hasAction(), m_pressed, shouldShowFocus(), m_hovering, colors,
                                      theme.splash, theme.focus, theme.hover);
  m_target = wellSurfaceDecoration(m_options.decoration, wellSurfaceColor(state, m_options.color),
                                   m_options.borderRadius);
  if (m_shown) m_shown->animateTo(m_target);
  if (m_foreground) m_foreground->update();
  update();
}

void VellWell::paintEvent(QPaintEvent*) {
  if (!m_foreground) paintSurface(this);
}

void VellWell::paintSurface(QWidget* on) {
  QPainter painter(on);
  painter.setRenderHint(QPainter::Antialiasing);
  shownDecoration().paint(painter, QRectF(on->rect()));
}

// Pointer taps.

void VellWell::mousePressEvent(QMouseEvent* event) {
  // An ignored event travels on to the parent widget, so a well without an action does not swallow
  // clicks.
  if (!hasAction() || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  m_tracking = true;
  doPress();
}

void VellWell::mouseMoveEvent(QMouseEvent* event) {
  if (!m_tracking) {
    event->ignore();
    return;
  }
  // Leaving the well gives the tap up.
  if (!rect().contains(event->position().toPoint())) {
    // Only a new press sets this again: dragging back in does not revive the tap, and the release
    // is then ignored.
    m_tracking = false;
    unPress();
  }
}

void VellWell::mouseReleaseEvent(QMouseEvent* event) {
  if (!m_tracking || event->button() != Qt::LeftButton) {
    event->ignore();
    return;
  }
  // Press state is settled before the action runs, since the action may change the well's options.
  m_tracking = false;
  unPress();
  handleTap();
}

void VellWell::doPress() {
  m_pressed = true;
  m_pressedAtMs = AnimationClock::of(this)->nowMs();
  ++m_pressGeneration;
  refresh();
}

// Ends the pressed look, at once or after the rest of the minimum time. Pressed at 0 and released
// at 30, it waits 100 - 30 = 70 ms; released at 150, it clears immediately. If a second press
// comes at 60, the generation has moved on, so the callback due at 100 does nothing and the second
// release decides.
void VellWell::unPress() {
  AnimationClock* clock = AnimationClock::of(this);
  const qint64 elapsed = m_pressedAtMs ? clock->nowMs() - *m_pressedAtMs : kMinimumPressMs;
  if (elapsed < kMinimumPressMs) {
    const quint64 press = m_pressGeneration;
    clock->callAfter(kMinimumPressMs - elapsed, this, [this, press] {
      if (press != m_pressGeneration) return;
      m_pressed = false;
      refresh();
    });
    return;
  }
  m_pressed = false;
  refresh();
}

// Shared by a mouse release and simulateTap. The action does not wait for the minimum press time,
// so it can run while the pressed colour is still showing.
void VellWell::handleTap() {
  refresh();
  if (m_options.onTap) {
    // Copied: the action may give the well new options.
    const auto onTap = m_options.onTap;
    onTap();
  }
}

// Keyboard activation: no pressed colour.

void VellWell::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  if (hasAction() && (key == Qt::Key_Space || key == Qt::Key_Enter || key == Qt::Key_Return)) {
    // Holding the key down runs the action once; the repeats are still accepted so that they do
    // not reach the parent.
    if (!event->isAutoRepeat()) activateOnIntent();
    event->accept();
    return;
  }
  QWidget::keyPressEvent(event);
}

void VellWell::keyReleaseEvent(QKeyEvent* event) {
  const int key = event->key();
  if (hasAction() && (key == Qt::Key_Space || key == Qt::Key_Enter || key == Qt::Key_Return)) {
    event->accept();
    return;
  }
  QWidget::keyReleaseEvent(event);
}

void VellWell::activateOnIntent() {
  if (!m_options.onTap) return;
  const auto onTap = m_options.onTap;
  onTap();
}

// Hover and focus.

void VellWell::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  if (!hasAction()) return;
  m_hovering = true;
  refresh();
}

void VellWell::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  // Cleared even without an action, because the action may have been removed while the pointer was
  // inside.
  m_hovering = false;
  refresh();
}

void VellWell::syncHoverWithPointer() {
  const bool under = hasAction() && isVisible() && rect().contains(mapFromGlobal(QCursor::pos()));
  if (under == m_hovering) return;
  m_hovering = under;
  refresh();
}

void followHoverWhileScrolling(QAbstractScrollArea* scroll) {
  const auto sync = [scroll] {
    // Looked up anew on each scroll step, so wells added to the viewport later are covered too.
    for (VellWell* well : scroll->viewport()->findChildren<VellWell*>()) well->syncHoverWithPointer();
  };
  QObject::connect(scroll->verticalScrollBar(), &QScrollBar::valueChanged, scroll, sync);
  QObject::connect(scroll->horizontalScrollBar(), &QScrollBar::valueChanged, scroll, sync);
}

void VellWell::focusInEvent(QFocusEvent* event) {
  QAbstractButton::focusInEvent(event);
  handleFocusUpdate(true);
}

void VellWell::focusOutEvent(QFocusEvent* event) {
  QAbstractButton::focusOutEvent(event);
  handleFocusUpdate(false);
}

void VellWell::handleFocusUpdate(bool hasFocus) {
  // Stores the raw focus first; updateFocusHighlights then reads it back and keeps it only in
  // traditional mode and with an action. A focus gained in touch mode thus ends up false.
  m_focused = hasFocus;
  updateFocusHighlights();
}

bool VellWell::shouldShowFocus() const { return hasAction() && m_focused; }

void VellWell::updateFocusHighlights() {
  // The flag keeps the last decision: a switch to touch clears it until focus moves.
  m_focused =
      FocusVisibility::instance().mode() == FocusVisibility::Mode::traditional && shouldShowFocus();
  refresh();
}

}  // namespace meridale
