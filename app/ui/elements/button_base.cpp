/*
 * Runs a push button's action and lays out and paints its row of spinner or icon, label and end
 * icon. Clicks and simulated taps end in handlePress(), which ignores them while busy and holds
 * the busy state until the action's task ends. Whatever changes options or loading calls
 * refresh(), which brings cursor, focus, opacity, accessible name and child widgets in line with
 * the new state. Painting and child placement both take their boxes from layoutRow(), so painted
 * parts and child widgets share one geometry.
 */
#include "app/ui/elements/button_base.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <exception>

#include "app/ui/elements/focus_ring.h"
#include "app/ui/elements/focus_visibility.h"
#include "app/ui/kit/decoration.h"
#include "app/ui/kit/pressable.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/transform_effect.h"

namespace meridale {

namespace {

// The label is painted, so screen readers get it as the name, unless the owner gave one.
void nameForScreenReaders(QWidget& button, const QString& label) {
  static constexpr const char* kLabelAsName = "meridaleLabelAsName";
  const QString name = button.accessibleName();
  // The property remembers the last label set as the name. With both at "Save", a new label
  // "Saved" replaces the name; a name of "Store file" differs from the property, so it came from
  // the owner and stays.
  if (!name.isEmpty() && name != button.property(kLabelAsName).toString()) return;
  button.setProperty(kLabelAsName, label);
  if (name != label) button.setAccessibleName(label);
}

}  // namespace

ButtonBase::ButtonBase(QWidget* parent) : QAbstractButton(parent) {
  installKitButtonAccessibility();
  (void)FocusVisibility::instance();
  // The kit's push buttons are pills.
  FocusRing::setRadius(this, -1);
  m_pressable = new Pressable(this, true, kPressScale);
  connect(this, &QAbstractButton::clicked, this, [this] { startDetached(handlePress()); });
}

ButtonBase::~ButtonBase() = default;

void ButtonBase::setCommonOptions(ButtonOptions options) {
  m_common = std::move(options);
  if (m_common.fixedSize) setFixedSize(*m_common.fixedSize);
  // The opacity animation does not exist before the first show; showEvent() then reads the
  // duration from m_common.
  if (m_opacity) m_opacity->setDurationMs(m_common.animationDurationMs);
  refresh();
}

// Replaces the label widget, deleting the previous one unless the same widget is passed again. The
// new one becomes a child of the button, lets the mouse through so that clicks land on the button,
// and has to be shown explicitly because setParent() hides a widget.
void ButtonBase::adoptRichLabel(QWidget* previous, QWidget* next) {
  if (previous && previous != next) delete previous;
  if (!next) return;
  next->setParent(this);
  next->setAttribute(Qt::WA_TransparentForMouseEvents);
  next->show();
}

// A value set by the owner wins in both directions: an explicit false keeps the spinner away even
// while the action's task runs, though isBusy() still blocks a second press.
bool ButtonBase::isLoading() const { return m_common.isLoading.value_or(m_internalLoading); }

bool ButtonBase::isBusy() const { return isLoading() || m_running; }

// Goes straight to handlePress() without emitting clicked, so other listeners of that signal do
// not hear this tap.
void ButtonBase::simulateTap() {
  if (hasAction()) startDetached(handlePress());
}

// Before the animation exists this is the target value, which showEvent() uses as the starting
// value: a button first shown while loading appears dimmed at once instead of fading.
double ButtonBase::contentOpacity() const {
  if (m_opacity) return m_opacity->value();
  return dimsWhileLoading() && isLoading() ? 0.5 : 1.0;
}

ButtonBase::States ButtonBase::states() const {
  return {.disabled = !hasAction(),
          .pressed = hasAction() && isDown(),
          .hovered = hasAction() && m_hovered,
          .loading = isLoading()};
}

QFont ButtonBase::labelFont(const std::optional<ButtonTextStyle>& style) const {
  QFont font(ThemeProvider::themeOf(this).fontFamily);
  font.setPixelSize(qRound(style && style->size ? *style->size : metrics().fontSize));
  font.setWeight(fontWeightForAxis(style && style->weight ? *style->weight : 500));
  return font;
}

// The press: busy from here until the action's task ends; the loading look waits
// 100 ms so that quick actions never flash a spinner.
QCoro::Task<> ButtonBase::handlePress() {
  if (isBusy()) co_return;
  if (m_common.hapticFeedback) feedback(HapticFeedbackType::click);
  std::optional<QCoro::Task<>> task = m_common.onPressed();
  // A plain function has finished by now, so the button does not become busy.
  if (!task) co_return;
  // The button may be destroyed while the task runs, so members are touched after the await only
  // through this pointer.
  QPointer<ButtonBase> self(this);
  m_running = true;
  // The number ties the delayed callback to its own press. If press 1 ends at 40 ms and press 2
  // starts at 60 ms, the callback at 100 ms finds m_running true but press 1 is not 2, so it does
  // nothing; press 2 shows its spinner at 160 ms.
  const quint64 press = ++m_pressCount;
  AnimationClock::of(this)->callAfter(kLoadingDelayMs, this, [this, press] {
    if (!m_running || press != m_pressCount) return;
    m_internalLoading = true;
    refresh();
  });
  // The failure is held back so that the flags are reset and the spinner removed whether the task
  // succeeded or threw.
  std::exception_ptr failure;
  try {
    co_await std::move(*task);
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    self->m_running = false;
    self->m_internalLoading = false;
    self->refresh();
  }
  // Nobody awaits the press, so a failure ends up logged as unhandled.
  if (failure) std::rethrow_exception(failure);
}

// Safe to repeat: it derives everything from the current options and flags. The flags must be set
// before the call, since content, opacity and spinner all depend on isLoading().
void ButtonBase::refresh() {
  const bool action = hasAction();
  setCursor(action ? Qt::PointingHandCursor : Qt::ArrowCursor);
  setFocusPolicy(action ? Qt::TabFocus : Qt::NoFocus);
  // Changing the focus policy does not take away focus the button already has.
  if (!action && hasFocus()) clearFocus();
  // The press scaling follows loading only: a disabled pill still shrinks.
  m_pressable->setEnabled(!isLoading());
  const double opacity = dimsWhileLoading() && isLoading() ? 0.5 : 1.0;
  if (m_opacity) {
    m_opacity->animateTo(opacity);
  } else {
    applyOpacity(opacity);
  }
  const Content c = content();
  nameForScreenReaders(*this, c.label);
  setSizePolicy(c.fillWidth ? QSizePolicy::Expanding : QSizePolicy::Preferred, QSizePolicy::Fixed);
  placeChildren(c);
  updateGeometry();
  update();
}

void ButtonBase::applyOpacity(double opacity) {
  // A fully opaque button without an effect gets none. Once an effect exists, 1.0 has to be
  // written too, or the button would stay dimmed after loading.
  if (opacity == 1.0 && !graphicsEffect()) return;
  TransformEffect* effect = TransformEffect::of(this);
  if (!effect) return;
  // Reads the current values first so that changing the opacity keeps the effect's other values.
  TransformEffect::Values values = effect->values();
  values.opacity = opacity;
  effect->setValues(values);
}

void ButtonBase::showEvent(QShowEvent* event) {
  QAbstractButton::showEvent(event);
  if (!m_opacity) {
    // Built once, at the first show; later shows keep it and just refresh.
    m_opacity = std::make_unique<AnimatedValue<double>>(
        AnimationClock::of(this), contentOpacity(),
        [](const double& a, const double& b, double t) { return a + (b - a) * t; },
        m_common.animationDurationMs, Curves::easeOutQuart());
    m_opacity->onChanged([this](const double& v) { applyOpacity(v); });
  }
  refresh();
}

void ButtonBase::resizeEvent(QResizeEvent* event) {
  QAbstractButton::resizeEvent(event);
  placeChildren(content());
}

void ButtonBase::changeEvent(QEvent* event) {
  QAbstractButton::changeEvent(event);
  // layoutRow() mirrors the boxes for right-to-left, so child widgets need placing again.
  if (event->type() == QEvent::LayoutDirectionChange) refresh();
}

// Input.

void ButtonBase::mousePressEvent(QMouseEvent* event) {
  // Without an action the press is not the button's; the press scaling saw it already.
  if (!hasAction()) {
    // An ignored press travels on to the parent widget.
    event->ignore();
    return;
  }
  QAbstractButton::mousePressEvent(event);
  update();
}

void ButtonBase::keyPressEvent(QKeyEvent* event) {
  // Auto-repeat is left out so that holding Enter does not click again from here.
  if (hasAction() && !event->isAutoRepeat() &&
      (event->key() == Qt::Key_Enter || event->key() == Qt::Key_Return)) {
    click();
    return;
  }
  QAbstractButton::keyPressEvent(event);
}

void ButtonBase::enterEvent(QEnterEvent* event) {
  QAbstractButton::enterEvent(event);
  // Tracked without an action too; states() filters it. A button that gains an action under the
  // pointer therefore shows as hovered straight away.
  m_hovered = true;
  update();
}

void ButtonBase::leaveEvent(QEvent* event) {
  QAbstractButton::leaveEvent(event);
  m_hovered = false;
  update();
}

// Layout of the content row.

QSizeF ButtonBase::rowSize(const Content& c) const {
  const bool loading = isLoading();
  QList<QSizeF> items;
  if (loading) items << QSizeF(c.spinnerBox, c.spinnerBox);
  if (!c.icon.isEmpty() && !c.iconAtEnd && !loading) items << QSizeF(c.iconSize, c.iconSize);
  if (c.richLabel) {
    items << QSizeF(c.richLabel->sizeHint());
  } else if (!c.label.isEmpty()) {
    const QFontMetricsF fm(c.font);
    items << QSizeF(fm.horizontalAdvance(c.label), fm.height());
  }
  if (!c.icon.isEmpty() && c.iconAtEnd) items << QSizeF(c.iconSize, c.iconSize);
  QSizeF size(0, 0);
  for (const QSizeF& item : items) {
    size.rwidth() += item.width();
    size.rheight() = std::max(size.height(), item.height());
  }
  if (items.size() > 1) size.rwidth() += kGap * (items.size() - 1);
  return size;
}

ButtonBase::Row ButtonBase::layoutRow(const Content& c) const {
  const bool loading = isLoading();
  const QRectF area = QRectF(rect()).marginsRemoved(c.padding.toMarginsF());
  Row row;
  double startWidth = 0, endWidth = 0;
  if (loading) {
    row.hasStart = true;
    startWidth = c.spinnerBox;
  } else if (!c.icon.isEmpty() && !c.iconAtEnd) {
    row.hasStart = true;
    startWidth = c.iconSize;
  }
  if (!c.icon.isEmpty() && c.iconAtEnd) {
    row.hasEnd = true;
    endWidth = c.iconSize;
  }
  const bool hasLabel = c.richLabel || !c.label.isEmpty();
  QSizeF labelSize(0, 0);
  if (c.richLabel) {
    labelSize = c.richLabel->sizeHint();
  } else if (hasLabel) {
    const QFontMetricsF fm(c.font);
    labelSize = {fm.horizontalAdvance(c.label), fm.height()};
  }
  // Gaps lie between items, so one item has none. With a gap of 8, a start icon of 20 and a label
  // of 90, an area 100 wide leaves the label 72; an area 200 wide gives it the full 90, and the
  // row of 118 starts 41 in.
  const int items = int(row.hasStart) + int(hasLabel) + int(row.hasEnd);
  const double gaps = items > 1 ? kGap * (items - 1) : 0;
  // The label gives way when the row does not fit.
  const double labelWidth =
      std::clamp(area.width() - startWidth - endWidth - gaps, 0.0, labelSize.width());
  const double rowWidth = startWidth + labelWidth + endWidth + gaps;
  double x = area.left() + (area.width() - rowWidth) / 2;
  // Alignment counts only for a button that fills its width; others centre the row. Left and right
  // are meant before mirroring, so in a right-to-left layout AlignLeft ends up on the right.
  if (c.fillWidth && c.alignment & Qt::AlignLeft) x = area.left();
  if (c.fillWidth && c.alignment & Qt::AlignRight) x = area.right() - rowWidth;
  const double cy = area.center().y();
  // Each call moves x past the box it returns, so the calls below must stay in the order start,
  // label, end.
  auto box = [&](double w, double h) {
    QRectF r(x, cy - h / 2, w, h);
    x += w + kGap;
    return r;
  };
  if (row.hasStart) row.start = box(startWidth, startWidth);
  if (hasLabel) row.label = box(labelWidth, labelSize.height());
  if (row.hasEnd) row.end = box(endWidth, endWidth);
  if (layoutDirection() == Qt::RightToLeft) {
    // Mirrors across the whole button, which swaps the side paddings as well. In a button 200
    // wide, a box from 10 to 30 moves to 170 to 190.
    const double w = width();
    for (QRectF* r : {&row.start, &row.label, &row.end})
      if (!r->isNull()) r->moveLeft(w - r->right());
  }
  return row;
}

void ButtonBase::placeChildren(const Content& c) {
  const Row row = layoutRow(c);
  if (isLoading()) {
    if (!m_spinner) {
      m_spinner = new Spinner(c.spinnerColor, this);
      m_spinner->show();
    }
    m_spinner->setColor(c.spinnerColor);
    // The inset is the total for both sides: a box of 20 with an inset of 4 leaves a spinner of
    // 16.
    const double inset = c.spinnerInset / 2;
    m_spinner->setGeometry(row.start.adjusted(inset, inset, -inset, -inset).toRect());
  } else if (m_spinner) {
    // Deleted, not hidden, so a spinner exists only while the button is loading.
    delete m_spinner.data();
  }
  if (c.richLabel) c.richLabel->setGeometry(row.label.toRect());
}

QSize ButtonBase::sizeHint() const {
  const Content c = content();
  const QSizeF row = rowSize(c);
  // Rounded up so that a fraction of a pixel does not cut the label short.
  const QSize size(qCeil(row.width()) + c.padding.left() + c.padding.right(),
                   qCeil(row.height()) + c.padding.top() + c.padding.bottom());
  return size.expandedTo(c.minimumSize);
}

QSize ButtonBase::minimumSizeHint() const {
  const Content c = content();
  QSize size = sizeHint();
  // A painted label can be elided, so its width is not required. A rich label's width stays in the
  // minimum.
  if (!c.richLabel && !c.label.isEmpty())
    size.rwidth() -= qCeil(QFontMetricsF(c.font).horizontalAdvance(c.label));
  return size.expandedTo(c.minimumSize);
}

void ButtonBase::paintVertical(QPainter& painter, const QRectF& rect,
                               const std::optional<CornerRadii>& radii, QList<QColor> colors,
                               QList<double> stops) {
  Decoration d;
  const double half = rect.height() / 2;
  // Without given radii, half the height makes the ends round: 20 for a rect 40 tall.
  d.radii = radii.value_or(CornerRadii{half, half, half, half});
  d.gradient = Decoration::Gradient{.colors = std::move(colors), .stops = std::move(stops)};
  d.paint(painter, rect);
}

void ButtonBase::paintEvent(QPaintEvent*) {
  const States st = states();
  const Content c = content();
  const Row row = layoutRow(c);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  const QRectF pill(rect());
  // The surface goes first and the sheen last, over icon and text. Spinner and rich label are
  // child widgets, which Qt paints after this, on top of the sheen.
  paintSurface(painter, pill, st);
  if (!c.icon.isEmpty()) {
    const QColor color = iconColor(st);
    if (c.iconAtEnd) {
      MaterialIcon::paint(painter, c.icon, row.end, color);
    } else if (!st.loading) {
      MaterialIcon::paint(painter, c.icon, row.start, color);
    }
  }
  if (!c.richLabel && !c.label.isEmpty()) {
    painter.setFont(c.font);
    painter.setPen(labelColor(st));
    // The extra half pixel keeps rounding from eliding a label that just fits.
    const QString text =
        QFontMetricsF(c.font).elidedText(c.label, Qt::ElideRight, row.label.width() + 0.5);
    painter.drawText(row.label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, text);
  }
  paintSheen(painter, pill, st);
}

}  // namespace meridale
