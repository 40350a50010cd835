#include "app/ui/location_selector/location_selector_field.h"

#include <QEvent>
#include <QFocusEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenuBar>
#include <QPainter>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/well_decoration.h"
#include "app/ui/kit/field_names.h"
#include "app/ui/kit/shapes.h"
#include "app/ui/location_selector/local_location_search.h"
#include "app/ui/location_selector/location_field_style.h"
#include "app/ui/overlay/focus_trap.h"
#include "app/ui/overlay/overlay_host.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/animation_clock.h"

namespace meridale {

namespace {

constexpr int kPinSize = 20;
constexpr int kPinInset = 10;
constexpr int kSelectorFieldHeight = 48;

double lerp(double a, double b, double t) { return a + (b - a) * t; }

QRectF lerpRect(const QRectF& a, const QRectF& b, double t) {
  return {lerp(a.x(), b.x(), t), lerp(a.y(), b.y(), t), lerp(a.width(), b.width(), t),
          lerp(a.height(), b.height(), t)};
}

bool sameLocation(const LocationModelPtr& a, const LocationModelPtr& b) {
  if (!a || !b) return !a && !b;
  return *a == *b;
}

// Where the window's own menu bar ends in `host`: the search leaves it in sight and in use,
// as every page does. Zero without one in the window (a global bar or none at all).
int menuBarBottom(const QWidget& host) {
  for (const QMenuBar* bar : host.window()->findChildren<QMenuBar*>())
    if (bar->isVisible() && bar->height() > 0)
      return bar->mapTo(host.window(), QPoint(0, bar->height())).y() -
             host.mapTo(host.window(), QPoint(0, 0)).y();
  return 0;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

LocationSearchContainer::LocationSearchContainer(LocationSelectorField& field,
                                                 LocationSearchView* search, QWidget* parent)
    : QWidget(parent),
      m_field(&field),
      m_search(search),
      m_closedColor(field.closedColor()),
      m_progress(
          AnimationClock::of(&field), 0.0,
          [](const double& a, const double& b, double t) { return lerp(a, b, t); }, kTransitionMs,
          Curves::easeInOut()) {
  setObjectName("locationSearchContainer");
  search->setParent(this);
  m_fade = new QGraphicsOpacityEffect(search);
  search->setGraphicsEffect(m_fade);
  m_progress.onChanged([this](const double& shown) {
    place(shown);
    if (m_closing && shown <= 0.0) {
      if (m_field) m_field->onContainerGone();
      deleteLater();
    }
  });
  place(0.0);
  m_progress.animateTo(1.0);
}

void LocationSearchContainer::close() {
  if (m_closing) return;
  m_closing = true;
  m_progress.animateTo(0.0);
}

void LocationSearchContainer::place(double progress) {
  QRectF window = parentWidget() ? QRectF(parentWidget()->rect()) : QRectF();
  if (parentWidget()) window.setTop(std::max(0, menuBarBottom(*parentWidget())));
  QRectF from = window;
  if (m_field && parentWidget())
    from = QRectF(m_field->mapTo(parentWidget()->window(), QPoint(0, 0)), m_field->size());
  const QRect at = lerpRect(from, window, progress).toAlignedRect();
  setGeometry(at);
  m_search->setGeometry(rect());
  // The search fades in over the first part, while the closed field fades out.
  const double shown = std::clamp(progress, 0.0, 1.0);
  if (m_fade) {
    m_fade->setOpacity(shown);
    // The effect costs a repaint through an image: only while it fades.
    m_fade->setEnabled(shown < 1.0);
  }
  m_search->setVisible(shown > 0.05);
  update();
}

bool LocationSearchContainer::focusNextPrevChild(bool next) {
  // Closing, it has handed the focus back to the field.
  if (m_closing) return QWidget::focusNextPrevChild(next);
  return moveFocusWithin(this, next);
}

void LocationSearchContainer::paintEvent(QPaintEvent*) {
  const double shown = std::clamp(progress(), 0.0, 1.0);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const double radius = lerp(kClosedRadius, 0, shown);
  const double elevation = lerp(0, kOpenElevation, shown);
  const QRectF box = QRectF(rect()).adjusted(0, 0, 0, -elevation);
  if (elevation > 0) {
    QColor shadow = theme.colors.shadow.isValid() ? theme.colors.shadow : QColor(Qt::black);
    // Grows with the elevation, so the closed field does not darken at once.
    shadow.setAlphaF(0.12 * shown);
    painter.fillPath(Shapes::roundedRect(box.translated(0, elevation), allCorners(radius)), shadow);
  }
  QColor open = theme.colors.surfaceContainerLow.isValid() ? theme.colors.surfaceContainerLow
                                                           : theme.colors.surface;
  // Alpha too: a clear closed field must not flash up as a black box.
  QColor fill;
  fill.setRgbF(lerp(m_closedColor.redF(), open.redF(), shown),
               lerp(m_closedColor.greenF(), open.greenF(), shown),
               lerp(m_closedColor.blueF(), open.blueF(), shown),
               lerp(m_closedColor.alphaF(), open.alphaF(), shown));
  painter.fillPath(Shapes::roundedRect(box, allCorners(radius)), fill);
}

// ---------------------------------------------------------------------------------------------

LocationSelectorField::LocationSelectorField(Box& settings, Params params,
                                             LocationSearchView::Options searchOptions,
                                             QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_params(std::move(params)),
      m_searchOptions(std::move(searchOptions)) {
  auto* fill = new QVBoxLayout(this);
  fill->setContentsMargins(0, 0, 0, 0);
  m_edit = new QLineEdit(this);
  m_edit->setObjectName("LocationSelectorField Focus");
  m_edit->setReadOnly(true);
  m_edit->setPlaceholderText(AppLocalizations::of(this).entityUiSelectLocation());
  nameFieldByHint(m_edit);
  m_edit->setMinimumHeight(kSelectorFieldHeight);
  applyLocationFieldStyle(m_edit, ThemeProvider::themeOf(parent ? parent : this),
                          LocationSearchContainer::kClosedRadius, closedColor());
  m_edit->setText(textFor(m_params));
  m_edit->installEventFilter(this);
  fill->addWidget(m_edit);
  m_pin =
      new KitIcon("place", kPinSize,
                  ThemeProvider::colorSchemeOf(parent ? parent : this).onSurfaceVariant, m_edit);
  m_pin->setAttribute(Qt::WA_TransparentForMouseEvents);
  placePin();
  applyEnabled();
}

void LocationSelectorField::placePin() {
  // The pin leads the text: neither text margins nor child positions are mirrored for us.
  const bool rtl = m_edit->isRightToLeft();
  const int room = kPinInset + kPinSize;
  m_edit->setTextMargins(rtl ? 0 : room, 0, rtl ? room : 0, 0);
  // A Latin name would otherwise start at the left of a right-to-left field.
  m_edit->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter |
                       (rtl ? Qt::AlignRight : Qt::AlignLeft));
  const int x = rtl ? m_edit->width() - (kPinInset - 2) - kPinSize : kPinInset - 2;
  m_pin->move(x, (m_edit->height() - kPinSize) / 2);
}

LocationSelectorField::~LocationSelectorField() {
  // Deleting the open search moves the focus into the line edit: no request to open may follow,
  // and the pointer must not be read while the container is half destroyed.
  m_edit->removeEventFilter(this);
  delete std::exchange(m_container, nullptr).data();
}

QString LocationSelectorField::textFor(const Params& params) const {
  return params.query ? *params.query : getSearchTextForLocation(params.location.get());
}

QColor LocationSelectorField::closedColor() const {
  if (m_params.closedColor) return *m_params.closedColor;
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(this);
  return colors.surfaceContainerLow.isValid() ? colors.surfaceContainerLow : colors.surface;
}

void LocationSelectorField::setParams(Params params) {
  const bool moved = !sameLocation(params.location, m_params.location);
  m_params = std::move(params);
  if (moved) m_edit->setText(textFor(m_params));
  applyEnabled();
}

void LocationSelectorField::applyEnabled() {
  m_edit->setEnabled(m_params.enabled);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  m_pin->setColor(m_params.enabled ? theme.colors.onSurfaceVariant : theme.disabled);
  setAttribute(Qt::WA_TransparentForMouseEvents, !m_params.enabled);
}

std::optional<QString> LocationSelectorField::validate() const {
  // The text alone is not enough: a query may show without any location chosen.
  if (!m_params.location || m_edit->text().trimmed().isEmpty())
    return AppLocalizations::of(this).entityUiLocationRequired();
  return std::nullopt;
}

void LocationSelectorField::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  placePin();
  if (m_params.autoOpen && !m_autoOpened) {
    m_autoOpened = true;
    openSearch();
  }
}

bool LocationSelectorField::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_edit) {
    switch (event->type()) {
      case QEvent::MouseButtonRelease:
        openSearch();
        break;
      case QEvent::FocusIn: {
        const auto reason = static_cast<QFocusEvent*>(event)->reason();
        // Focus given back on close, or by the window coming forward, is no request to open.
        if (!m_returningFocus && reason != Qt::ActiveWindowFocusReason &&
            reason != Qt::PopupFocusReason && reason != Qt::MouseFocusReason)
          openSearch();
        break;
      }
      case QEvent::Resize:
      case QEvent::LayoutDirectionChange:
        placePin();
        break;
      default:
        break;
    }
  }
  return QWidget::eventFilter(watched, event);
}

void LocationSelectorField::openSearch() {
  if (m_openPending || m_container || !m_params.enabled) return;
  m_openPending = true;
  QTimer::singleShot(0, this, [this] {
    m_openPending = false;
    if (isVisible() && !m_container && m_params.enabled) open();
  });
}

void LocationSelectorField::open() {
  OverlayHost* host = OverlayHost::of(this);
  auto* search = new LocationSearchView(
      m_settings,
      {.initialLocation = m_params.location,
       .onLocationSelected = [this](LocationModelPtr location) { onSearchReturned(location); },
       .initialQuery = m_params.query},
      m_searchOptions, this);
  m_container = new LocationSearchContainer(*this, search, host);
  // It takes the page, not the window: the menu bar above it keeps the pointer.
  host->insert(m_container, {.logicalParent = this, .captureInput = false, .z = 10});
  m_container->show();
  search->show();
}

void LocationSelectorField::onSearchReturned(LocationModelPtr location) {
  if (!m_container || m_container->isClosing()) return;
  m_container->close();
  // The search that shrinks away is no place for the keys.
  returnFocus();
  if (m_params.onChanged) m_params.onChanged(std::move(location));
}

void LocationSelectorField::onContainerGone() {
  if (OverlayHost* host = OverlayHost::of(this); host && m_container) host->remove(m_container);
  m_container = nullptr;
  returnFocus();
}

void LocationSelectorField::returnFocus() {
  m_returningFocus = true;
  if (m_params.enabled) m_edit->setFocus(Qt::OtherFocusReason);
  m_returningFocus = false;
}

}  // namespace meridale
