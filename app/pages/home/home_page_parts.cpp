/*
 * Holds the home page's animated containers and its scroll bar style. The containers share one
 * pattern: an AnimatedValue runs from 0 to 1, its callback sets geometry and effects for the
 * current fraction, and a resize applies that same fraction again, so resizing in mid-animation
 * does not disturb it. The toolbar slot and the switch keep the outgoing view beside the incoming
 * one until the fraction reaches 1 and then let it go. The tag group card instead grows and
 * shrinks in place, driven by the store's selected tags.
 */
#include "app/pages/home/home_page_parts.h"

#include <QAbstractScrollArea>
#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>
#include <cmath>

#include "app/pages/home/home_store.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/curves.h"
#include "packages/tamsel_ui/transform_effect.h"
#include "packages/tamsel_ui/widget_observer.h"

namespace meridale {
namespace {

double homePartLerp(const double& a, const double& b, double t) { return a + (b - a) * t; }

// Sets an opacity effect on `widget`, off when opaque: an offscreen pass for nothing costs
// the cards' skies their own layers.
void homePartOpacity(QWidget* widget, double opacity) {
  auto* effect = qobject_cast<QGraphicsOpacityEffect*>(widget->graphicsEffect());
  if (opacity >= 1.0) {
    if (effect) effect->setEnabled(false);
    return;
  }
  if (!effect) {
    effect = new QGraphicsOpacityEffect(widget);
    // The widget owns its effect, and setting one deletes a different effect it had before. A view
    // shown in the switch should therefore carry no graphics effect of its own.
    widget->setGraphicsEffect(effect);
  }
  effect->setOpacity(std::max(0.0, opacity));
  effect->setEnabled(true);
}

}  // namespace

void styleHomeScrollBar(QAbstractScrollArea* area, bool always) {
  // Styled on the bar alone: a style sheet higher up would restyle every control below it.
  QScrollBar* bar = area->verticalScrollBar();
  if (!always) {
    area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    bar->setStyleSheet(QString());
    return;
  }
  area->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  bar->setStyleSheet(QStringLiteral(
      "QScrollBar:vertical { width: 5px; background: transparent; margin: 0; }"
      "QScrollBar::handle:vertical { background: rgba(255, 255, 255, 90); border-radius: 2px;"
      " min-height: 24px; }"
      "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"
      "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: none; }"));
}

HomeToolbarSlot::HomeToolbarSlot(QWidget* parent) : QWidget(parent) {}

void HomeToolbarSlot::setView(QWidget* view, bool fromRight, bool animate) {
  if (m_leaving) m_leaving->deleteLater();
  // With `animate` the old view stays as the leaving one; without it the old view goes right away.
  // `deleteLater` is used because the old view may be the very button whose press led here.
  m_leaving = animate ? m_view.data() : nullptr;
  if (!animate && m_view) m_view->deleteLater();
  m_view = view;
  m_fromRight = fromRight;
  view->setParent(this);
  view->show();
  // A fresh value for each view: replacing the old one drops its callback too, so an unfinished
  // roll cannot touch the new pair.
  m_progress = std::make_unique<AnimatedValue<double>>(AnimationClock::of(this), 0.0, homePartLerp,
                                                       kRollMs, Curves::easeOutQuart());
  m_progress->onChanged([this](double t) {
    place();
    if (t >= 1.0 && m_leaving) {
      m_leaving->deleteLater();
      m_leaving = nullptr;
    }
  });
  if (animate && m_leaving) {
    m_progress->animateTo(1.0);
  } else {
    m_progress->jumpTo(1.0);
  }
  updateGeometry();
  place();
}

QSize HomeToolbarSlot::sizeHint() const {
  if (!m_view) return {0, 0};
  // Held within the minimum and maximum, since a fixed size does not show in the size hint: a
  // button hinting 90 x 40 with its height fixed at 48 counts as 90 x 48. `place` uses the same
  // formula, and the two must agree.
  return m_view->sizeHint().expandedTo(m_view->minimumSize()).boundedTo(m_view->maximumSize());
}

bool HomeToolbarSlot::event(QEvent* event) {
  // The view's size changed (the reorder switch came or went): without a layout of its own the
  // slot places it again, or the buttons left would stretch over the old width.
  if (event->type() == QEvent::LayoutRequest) {
    updateGeometry();
    place();
  }
  return QWidget::event(event);
}

void HomeToolbarSlot::resizeEvent(QResizeEvent*) { place(); }

void HomeToolbarSlot::place() {
  const double t = m_progress ? m_progress->value() : 1.0;
  const int w = width();
  const int side = m_fromRight ? 1 : -1;
  if (m_view) {
    const QSize hint =
        m_view->sizeHint().expandedTo(m_view->minimumSize()).boundedTo(m_view->maximumSize());
    // Right-aligned at rest and shifted by up to one slot width. With w = 200, a hint of 80,
    // `fromRight` and t = 0.25, x is 120 + 150 = 270, still outside on the right, while a leaving
    // view 200 wide stands at -50.
    const int x = w - hint.width() + int(std::lround(side * (1.0 - t) * w));
    m_view->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
  }
  if (m_leaving) {
    const QSize hint = m_leaving->sizeHint()
                           .expandedTo(m_leaving->minimumSize())
                           .boundedTo(m_leaving->maximumSize());
    const int x = w - hint.width() - int(std::lround(side * t * w));
    m_leaving->setGeometry(x, (height() - hint.height()) / 2, hint.width(), hint.height());
  }
}

HomePageSwitch::HomePageSwitch(QWidget* parent) : QWidget(parent) {}

bool HomePageSwitch::isSwitching() const { return m_previous != nullptr; }

void HomePageSwitch::show(QWidget* view, bool animate, std::function<void(QWidget*)> onHidden) {
  // Keeps repeated calls for the same view from restarting a running switch.
  if (view == m_current) return;
  if (m_previous) {
    homePartOpacity(m_previous, 1.0);
    m_previous->hide();
    if (m_onHidden) m_onHidden(m_previous);
  }
  m_previous = animate ? m_current.data() : nullptr;
  if (!animate && m_current) {
    m_current->hide();
    if (onHidden) onHidden(m_current);
  }
  // Kept for the end of the animation. Without one, the callback has already run above, and since
  // `m_previous` is null it does not run a second time.
  m_onHidden = std::move(onHidden);
  m_current = view;
  view->setParent(this);
  view->show();
  view->raise();
  m_progress = std::make_unique<AnimatedValue<double>>(AnimationClock::of(this), 0.0, homePartLerp,
                                                       kSwitchMs, Curves::easeInOut());
  m_progress->onChanged([this](double t) {
    place(t);
    if (t < 1.0 || !m_previous) return;
    // The effect is switched off again, so the view is opaque if it is shown later.
    homePartOpacity(m_previous, 1.0);
    m_previous->hide();
    QWidget* gone = m_previous;
    // Cleared before the callback runs, so that `isSwitching` is already false inside it.
    m_previous = nullptr;
    if (m_onHidden) m_onHidden(gone);
  });
  if (m_previous) {
    // Puts both views at their starting positions at once; otherwise the new one could be drawn in
    // the wrong place before the first tick.
    place(0.0);
    m_progress->animateTo(1.0);
  } else {
    m_progress->jumpTo(1.0);
    place(1.0);
  }
}

void HomePageSwitch::resizeEvent(QResizeEvent*) { place(m_progress ? m_progress->value() : 1.0); }

void HomePageSwitch::place(double t) {
  // The incoming view is at full opacity from the middle on, the outgoing one gone by then.
  if (m_current) {
    // At t = 0.25 the incoming view is 23 px too low and the outgoing one 8 px up, both at opacity
    // 0.5; at t = 0.5 the offsets are 15 px and only the incoming view is still visible.
    m_current->setGeometry(rect().translated(0, int(std::lround((1.0 - t) * kTravel))));
    homePartOpacity(m_current, m_previous ? std::clamp(t * 2.0 - 0.0, 0.0, 1.0) : 1.0);
  }
  if (m_previous) {
    m_previous->setGeometry(rect().translated(0, -int(std::lround(t * kTravel))));
    homePartOpacity(m_previous, std::clamp(1.0 - t * 2.0, 0.0, 1.0));
  }
}

TagGroupCardSlot::TagGroupCardSlot(HomeStore& store, TagGroupCardMaker maker, QWidget* parent)
    : QWidget(parent),
      m_store(store),
      m_maker(std::move(maker)),
      m_holder(new QWidget(this)),
      m_shown(AnimationClock::of(parent), 0.0, homePartLerp, kChangeMs, Curves::easeInOutQuart()) {
  auto* column = new QVBoxLayout(m_holder);
  column->setContentsMargins(0, kMarginTop, 0, 0);
  column->setSpacing(0);
  // Set before `refresh`, which then sees no change of the filter and builds a needed card without
  // starting the animation.
  m_filtering = !store.selectedTags().empty();
  // The first build stands still in the state that matches the filter.
  m_shown.jumpTo(m_filtering ? 1.0 : 0.0);
  m_shown.onChanged([this](double t) { apply(t); });
  refresh();
  apply(m_shown.value());
  m_observer = new WidgetObserver(
      this, [this] { (void)m_store.selectedTags(); }, [this] { refresh(); });
}

TagGroupCardSlot::~TagGroupCardSlot() = default;

void TagGroupCardSlot::refresh() {
  // A change from one set of tags to another swaps the card without animation, because the filter
  // stays on. Going back to the tags of a card that was shrinking away reuses that card.
  const TextSet tags = m_store.selectedTags();
  const bool filtering = !tags.empty();
  // While it shrinks away the card keeps the tags it had.
  if (filtering && tags != m_tags) {
    m_tags = tags;
    delete m_card;
    m_card = m_maker(m_store, tags, m_holder);
    m_holder->layout()->addWidget(m_card);
    m_card->show();
  }
  if (filtering != m_filtering) {
    m_filtering = filtering;
    m_shown.animateTo(filtering ? 1.0 : 0.0);
  }
  updateGeometry();
}

QSize TagGroupCardSlot::sizeHint() const {
  const QSize full = m_holder->sizeHint();
  // The layout around the slot follows this height: a holder of 120 px at a fraction of 0.25 asks
  // for 30 px.
  return {full.width(), int(std::lround(full.height() * m_shown.value()))};
}

void TagGroupCardSlot::resizeEvent(QResizeEvent*) { apply(m_shown.value()); }

void TagGroupCardSlot::paintEvent(QPaintEvent*) {
  // The rows pass under the pinned card: its slot hides them.
  QPainter painter(this);
  painter.fillRect(rect(), ThemeProvider::colorSchemeOf(this).surface);
}

void TagGroupCardSlot::apply(double t) {
  // Top-centre aligned and clipped by this slot's shrinking height.
  m_holder->setGeometry(0, 0, width(), m_holder->sizeHint().height());
  auto* effect = qobject_cast<TransformEffect*>(m_holder->graphicsEffect());
  // The effect is fetched only while t is below 1, so a card at rest is drawn without it. At t =
  // 0.5 the card has opacity 0.5 and scale 0.95 and sits 16 px low.
  if (t < 1.0 && (effect = TransformEffect::of(m_holder))) {
    TransformEffect::Values values;
    values.opacity = t;
    values.scale = 0.9 + 0.1 * t;
    values.scaleOrigin = QPointF(width() / 2.0, m_holder->height() / 2.0);
    values.translation = QPointF(0, kRise * (1.0 - t));
    effect->setValues(values);
    effect->setEnabled(true);
  } else if (effect) {
    effect->setEnabled(false);
  }
  m_holder->setVisible(t > 0.0);
  // The size hint depends on the fraction, so the parent has to be told at each step or the slot
  // would keep its old height.
  updateGeometry();
}

}  // namespace meridale
