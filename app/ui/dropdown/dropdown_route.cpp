#include "app/ui/dropdown/dropdown_route.h"

#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegion>
#include <cmath>

#include "app/ui/dropdown/dropdown_menu.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/animation_controller.h"

namespace meridale {

namespace {

using C = DropdownMenuConfig;

// Above sheets and dialogs, so a dropdown inside one opens over it.
constexpr int kDropdownZ = 200;
// Room around the menu for its shadows.
constexpr int kShadowMargin = 8;

// The toolkit's elevation-2 shadows, used when the decoration has none.
QList<Decoration::Shadow> elevation2Shadows() {
  return {{QColor(0, 0, 0, 0x33), {0, 3}, 1, -2},
          {QColor(0, 0, 0, 0x24), {0, 2}, 2, 0},
          {QColor(0, 0, 0, 0x1F), {0, 1}, 5, 0}};
}

}  // namespace

DropdownRoute::DropdownRoute(DropdownRouteOptions options, QWidget* button)
    : m_options(std::move(options)),
      m_button(button),
      m_itemHeights(m_options.items.size(), C::kItemHeight) {
  setObjectName(QStringLiteral("dropdownRoute"));
  setAccessibleName(m_options.barrierLabel);
  setFocusPolicy(Qt::StrongFocus);
  OverlayHost* host = OverlayHost::of(button);
  setGeometry(host->rect());
  host->insert(this, {.logicalParent = button, .captureInput = false, .z = kDropdownZ});
  host->installEventFilter(this);
  if (m_options.menuDecoration.color.alpha() == 0 && !m_options.menuDecoration.gradient)
    m_options.menuDecoration.color = ThemeProvider::themeOf(button).canvas;
  if (m_options.menuDecoration.shadows.isEmpty())
    m_options.menuDecoration.shadows = elevation2Shadows();
  m_background.emplace(m_options.menuDecoration, kShadowMargin);

  m_menu = new DropdownMenu(this);
  m_menu->show();
  connect(m_menu, &DropdownMenu::rowsChanged, this, [this] {
    const bool first = !m_scrollPlaced;
    place();
    if (first) {
      m_scrollPlaced = true;
      const MenuLimits limits =
          getMenuLimits(rows(), m_options.buttonRect, m_options.selectedIndex, availableHeight());
      m_menu->setScrollOffset(limits.scrollOffset);
      for (DropdownMenuItemButton* row : m_menu->visibleRows())
        if (row->isMarked()) {
          m_menu->revealRow(row);
          row->setFocus(Qt::OtherFocusReason);
        }
    }
  });
  m_animation = std::make_unique<AnimationController>(AnimationClock::of(button), C::kAnimationMs);
  connect(m_animation.get(), &AnimationController::valueChanged, this, [this](double t) {
    m_menu->applyAnimation(t, m_closed);
    update();
  });
  connect(m_animation.get(), &AnimationController::runCompleted, this, [this] {
    if (m_closed) OverlayHost::of(this)->remove(this);
  });
  m_menu->applyAnimation(0, false);
  place();
  if (m_menu->hasRows() && !m_scrollPlaced) emit m_menu->rowsChanged();
  m_animation->forward(0.0);
}

DropdownRoute::~DropdownRoute() {
  // The search field belongs to the button; it waits there, hidden, for the next opening.
  if (QWidget* field = m_options.searchField) {
    field->hide();
    field->setParent(m_button);
  }
  finish(std::nullopt);
}

DropdownRows DropdownRoute::rows() const {
  return {m_itemHeights, m_options.selectedIndex, m_menu ? m_menu->searchFieldHeight() : 0.0};
}

void DropdownRoute::pop(std::optional<QString> value) {
  if (m_closed) return;
  finish(std::move(value));
  m_animation->reverse();
}

void DropdownRoute::remove() {
  finish(std::nullopt);
  OverlayHost::of(this)->remove(this);
}

void DropdownRoute::finish(std::optional<QString> value) {
  if (m_closed) return;
  m_closed = true;
  // While it animates out the barrier is gone: the layer shrinks to the menu and its
  // shadow, and taps there reach nothing.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  if (m_menu && isVisible()) {
    const QRect area = m_menu->geometry()
                           .adjusted(-kShadowMargin, -kShadowMargin, kShadowMargin, kShadowMargin)
                           .intersected(rect());
    const QPoint menuAt = m_menu->pos() - area.topLeft();
    setGeometry(area.translated(pos()));
    m_menu->move(menuAt);
  }
  emit closed(std::move(value));
}

void DropdownRoute::setButtonRect(const QRectF& rect) {
  if (rect == m_options.buttonRect) return;
  m_options.buttonRect = rect;
  place();
}

void DropdownRoute::place() {
  if (!m_menu || m_closed) return;
  const double H = availableHeight();
  const MenuLimits limits = getMenuLimits(rows(), m_options.buttonRect, m_options.selectedIndex, H);
  const double width = menuWidthFor(this->width());
  const double maxHeight = std::min(std::max(0.0, H - 2 * C::kItemHeight), C::kMaxMenuHeight);
  const double height = std::min(maxHeight, m_menu->contentHeight());
  const double left = menuLeftFor(m_options.buttonRect, width, this->width(), m_options.direction,
                                  m_options.reading);
  const QRect geometry = QRectF(left, limits.top, width, height).toAlignedRect();
  m_tallestMenuHeight = int(std::ceil(limits.height));
  const QRect before = m_menu->geometry();
  const bool moved = before != geometry;
  if (moved) m_menu->setGeometry(geometry);
  m_menu->layoutContent();
  // A keystroke that keeps the menu where it is changes only rows, which repaint themselves.
  const bool resized = m_maskSize != m_menu->size();
  if (resized) {
    m_maskSize = m_menu->size();
    if (!m_options.menuDecoration.radii.isZero()) {
      const QPainterPath outline = m_options.menuDecoration.outline(QRectF(m_menu->rect()));
      m_menu->setMask(QRegion(outline.toFillPolygon().toPolygon()));
    } else {
      m_menu->clearMask();
    }
  }
  // Only the menu's old and new places with their shadows: the barrier over the rest of the
  // page paints nothing.
  if (moved || resized) {
    const QMargins shadow(kShadowMargin, kShadowMargin, kShadowMargin, kShadowMargin);
    update(QRegion(before + shadow) + QRegion(geometry + shadow));
  }
}

void DropdownRoute::paintEvent(QPaintEvent*) {
  // The barrier is transparent; only the menu's background is painted, growing from one
  // row's height to the whole menu as it opens.
  if (!m_menu || m_menu->fadeOpacity() <= 0) return;
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setOpacity(m_menu->fadeOpacity());
  const QRectF menu = m_menu->geometry();
  // Open and at rest, the background is drawn from a picture of it: rows that change with a
  // keystroke repaint only their own part of it.
  if (m_menu->fadeOpacity() >= 1 && m_menu->backgroundGrowth() >= 1) {
    m_background->paint(painter, m_menu->geometry(), m_tallestMenuHeight);
    return;
  }
  const double first = std::min(C::kItemHeight, menu.height());
  const double bottom = first + (menu.height() - first) * m_menu->backgroundGrowth();
  m_options.menuDecoration.paint(painter, QRectF(menu.topLeft(), QSizeF(menu.width(), bottom)));
}

void DropdownRoute::mousePressEvent(QMouseEvent* event) {
  event->accept();
  pop(std::nullopt);
}

void DropdownRoute::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Escape) {
    pop(std::nullopt);
    return;
  }
  QWidget::keyPressEvent(event);
}

void DropdownRoute::resizeEvent(QResizeEvent*) { place(); }

bool DropdownRoute::eventFilter(QObject* watched, QEvent* event) {
  if (watched == parentWidget() && event->type() == QEvent::Resize && !m_closed)
    setGeometry(parentWidget()->rect());
  return QWidget::eventFilter(watched, event);
}

}  // namespace meridale
