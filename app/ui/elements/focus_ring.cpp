/*
 * Keeps one ring view on the focused widget as the focus moves through the application. A focus
 * change first removes the old view, then `showOn` makes a new one as a child of the newly focused
 * widget, if that widget qualifies and the mode is traditional. Settings for a widget live on it
 * as dynamic properties, so they can be set before it has a ring. While a ring is up, an event
 * filter on its target keeps it sized and on top.
 */
#include "app/ui/elements/focus_ring.h"

#include <QApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <algorithm>

#include "app/ui/elements/focus_visibility.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr char kRadiusProperty[] = "focusRingRadius";
constexpr char kInsetsProperty[] = "focusRingInsets";
constexpr char kColorProperty[] = "focusRingColor";
constexpr char kKeysOnlyProperty[] = "focusRingKeysOnly";

}  // namespace

// The ring itself: a child of the focused widget that takes no input and stays on top
// of the widget's own children.
class FocusRingView : public QWidget {
 public:
  explicit FocusRingView(QWidget* target) : QWidget(target) {
    setObjectName(QStringLiteral("focusRing"));
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setFocusPolicy(Qt::NoFocus);
    setGeometry(target->rect());
    raise();
    show();
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    const AppTheme& theme = ThemeProvider::themeOf(parentWidget());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double w = FocusRing::kWidth;
    const QRectF area = QRectF(rect()).marginsRemoved(FocusRing::insetsFor(parentWidget()));
    if (area.width() <= 2 * w || area.height() <= 2 * w) return;
    // Qt centres a pen on its line, so the line moves in by half the width. A 100 by 40 widget
    // without insets gets a 98 by 38 line at (1, 1), whose stroke ends at the widget's edge.
    const QRectF outer = area.adjusted(w / 2, w / 2, -w / 2, -w / 2);
    double radius = FocusRing::radiusFor(parentWidget());
    if (radius < 0) radius = outer.height() / 2;
    // Limits the radius to half the shorter side: in that example a pill gets 19, and a radius of
    // 30 also comes down to 19.
    radius = std::min({radius, outer.width() / 2, outer.height() / 2});
    painter.setBrush(Qt::NoBrush);
    const QVariant own = parentWidget()->property(kColorProperty);
    painter.setPen(QPen(own.isValid() ? own.value<QColor>() : theme.focusRing, w));
    painter.drawRoundedRect(outer, radius, radius);
    // Moves in by 1.5: the outer stroke covers 0 to 2 from the edge and this 1-wide one covers 2
    // to 3, so they meet without overlapping.
    const QRectF inner = outer.adjusted(w * 0.75, w * 0.75, -w * 0.75, -w * 0.75);
    const double innerRadius = std::max(0.0, radius - w * 0.75);
    painter.setPen(QPen(theme.focusRingHalo, 1));
    painter.drawRoundedRect(inner, innerRadius, innerRadius);
  }
};

FocusRing& FocusRing::instance() { return FocusVisibility::instance().ring(); }

FocusRing::FocusRing(FocusVisibility& visibility) : QObject(&visibility) {
  auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
  if (app)
    connect(app, &QApplication::focusChanged, this,
            [this](QWidget*, QWidget* now) { onFocusChanged(now); });
  // A switch to touch hides the ring; it comes back only with the next focus change.
  connect(&visibility, &FocusVisibility::modeChanged, this, [this](FocusVisibility::Mode mode) {
    if (mode == FocusVisibility::Mode::touch) hide();
  });
}

QWidget* FocusRing::target() const { return m_view ? m_view->parentWidget() : nullptr; }

void FocusRing::setRadius(QWidget* widget, double radius) {
  widget->setProperty(kRadiusProperty, radius);
}

double FocusRing::radiusFor(const QWidget* widget) {
  const QVariant radius = widget ? widget->property(kRadiusProperty) : QVariant();
  return radius.isValid() ? radius.toDouble() : kDefaultRadius;
}

void FocusRing::setInsets(QWidget* widget, QMargins insets) {
  if (insetsFor(widget) == insets) return;
  widget->setProperty(kInsetsProperty, QVariant::fromValue(insets));
  FocusRing& ring = instance();
  if (ring.m_view && ring.target() == widget) ring.m_view->update();
}

void FocusRing::setColor(QWidget* widget, const QColor& color) {
  widget->setProperty(kColorProperty, color);
  FocusRing& ring = instance();
  if (ring.m_view && ring.target() == widget) ring.m_view->update();
}

void FocusRing::setKeysOnly(QWidget* widget) { widget->setProperty(kKeysOnlyProperty, true); }

QMargins FocusRing::insetsFor(const QWidget* widget) {
  const QVariant insets = widget ? widget->property(kInsetsProperty) : QVariant();
  return insets.isValid() ? insets.value<QMargins>() : QMargins();
}

void FocusRing::onFocusChanged(QWidget* now) {
  // Comes before the early returns, so the widget losing the focus does not keep its ring.
  hide();
  if (!now || now->isWindow()) return;
  // A holder that takes the focus only to pass keys on (a pop-over's navigator) is no
  // control: a ring round it frames the whole pop-over.
  if (now->focusPolicy() == Qt::NoFocus || now->property(kKeysOnlyProperty).toBool()) return;
  // The tracker filters a key or mouse press before the widget receives it, so the mode is already
  // up to date when that press moves the focus.
  if (static_cast<FocusVisibility*>(parent())->mode() != FocusVisibility::Mode::traditional) return;
  showOn(now);
}

void FocusRing::hide() {
  // The filter must go first, as `target()` finds the widget through the view. If the widget was
  // destroyed, its child view went with it, the QPointer is null and both steps do nothing.
  if (QWidget* old = target()) old->removeEventFilter(this);
  delete m_view.data();
}

void FocusRing::showOn(QWidget* widget) {
  m_view = new FocusRingView(widget);
  widget->installEventFilter(this);
}

bool FocusRing::eventFilter(QObject* watched, QEvent* event) {
  if (m_view && watched == target()) {
    switch (event->type()) {
      case QEvent::Resize:
        m_view->setGeometry(target()->rect());
        break;
      // The raise is queued because this event can arrive while the child is still being
      // constructed; the call is dropped if the view is deleted first.
      case QEvent::ChildAdded:
        // A child added later would cover the ring.
        QMetaObject::invokeMethod(m_view.data(), &QWidget::raise, Qt::QueuedConnection);
        break;
      default:
        break;
    }
  }
  return false;
}

}  // namespace meridale
