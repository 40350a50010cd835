/*
 * Turns mouse and keyboard input into a picked time of day and leaves the drawing to a child
 * renderer. New parameters, settings, theme and language all end in rebuild(), which derives the
 * renderer's properties afresh from m_params. Input runs the other way: a press is only
 * remembered, a move starts a drag, each drag value passes through discretize(), and the owner
 * hears of it through callbacks. The picked time lives in m_value, apart from the owner's
 * m_params.value. A callback may destroy the slider, so code that touches members after one checks
 * a QPointer first.
 */
#include "app/ui/slider/sunlight_slider.h"

#include <QAccessibleWidget>
#include <QKeyEvent>
#include <QMouseEvent>
#include <cmath>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/elements/focus_ring.h"
#include "app/ui/slider/sun_altitudes.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "app/utils/feedback.h"
#include "app/utils/sfx_service.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

namespace {

constexpr QRgb kSunYellow = 0xFFFFFEB0;
constexpr QRgb kSunDark = 0xFF212121;
// How far the pointer must move from the press before the press becomes a drag.
constexpr double kDragStartDistance = 1;

std::optional<std::chrono::milliseconds> inMs(std::optional<std::chrono::seconds> duration) {
  if (!duration) return std::nullopt;
  return std::chrono::duration_cast<std::chrono::milliseconds>(*duration);
}

// The same time of day on another day: an owner that folds the picked time into one day
// passes it back this way.
bool sameTimeOnAnotherDay(double a, double b) {
  // Picked 1.25 and returned 0.25 differ by 1, whose fraction is 0, so they match. 0.25 and 0.255
  // also have a tiny fraction, but the 0.5 limit keeps such a small move on one day from matching.
  // The 0.99 side catches differences just short of a whole day.
  const double d = std::abs(a - b);
  const double fraction = d - std::floor(d);
  return d >= 0.5 && (fraction < 0.01 || fraction > 0.99);
}

constexpr double kMinutesPerDay = 24 * 60;

// Screen readers see the control as a slider named by its place, the time it shows as its
// value: spoken as the card shows it, as a number the minutes into that day. Readers step it
// with the arrow keys; a value set from outside is not taken.
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
 public:
  explicit SliderAccessible(SunlightSlider* slider)
      : QAccessibleWidget(slider, QAccessible::Slider), m_slider(slider) {}
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Value) return m_slider->params().spokenTime;
    // An accessible name set on the widget itself wins over the owner's spoken name.
    if (t == QAccessible::Name && widget()->accessibleName().isEmpty())
      return m_slider->params().spokenName;
    return QAccessibleWidget::text(t);
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    // The cast matters: the value interface is a second base at its own address, and a void
    // pointer to the whole object would be read wrongly.
    if (type == QAccessible::ValueInterface) return static_cast<QAccessibleValueInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
  }
  QVariant currentValue() const override {
    // Taking away the floor folds times on other days into this one: -0.25 becomes 0.75, which is
    // minute 1080.
    const double day = m_slider->internalValue().value_or(m_slider->params().fixedTime);
    return std::round((day - std::floor(day)) * kMinutesPerDay);
  }
  void setCurrentValue(const QVariant&) override {}
  QVariant maximumValue() const override { return kMinutesPerDay; }
  QVariant minimumValue() const override { return 0.0; }
  // With 96 steps a day this is 15 minutes.
  QVariant minimumStepSize() const override { return kMinutesPerDay / m_slider->steps(); }

 private:
  SunlightSlider* m_slider;
};

// Qt asks this factory by class name; null tells it to look elsewhere. The name check is what
// makes the static cast below valid.
QAccessibleInterface* sliderAccessible(const QString& className, QObject* object) {
  if (className == QLatin1String(SunlightSlider::staticMetaObject.className()) &&
      object->isWidgetType())
    return new SliderAccessible(static_cast<SunlightSlider*>(object));
  return nullptr;
}

}  // namespace

SunlightSliderDecoration SunlightSliderDecoration::forBrightness(bool dark) {
  const QColor yellow = QColor::fromRgba(kSunYellow);
  // Only the horizon and night lines depend on the brightness; the other four colours are the same
  // in both.
  return {
      .horizonLine = withOpacity(dark ? Qt::white : Qt::black, 0.065),
      .nightLine = dark ? withOpacity(yellow, 0.1) : withOpacity(Qt::black, 0.1),
      .dayLine = withOpacity(yellow, 0.45),
      .sunAboveHorizon = yellow,
      .sunBelowHorizon = QColor::fromRgba(kSunDark),
      .selector = Qt::white,
  };
}

// `params` is moved from first, so m_value has to be read from m_params, and m_params must stay
// declared before m_value.
SunlightSlider::SunlightSlider(SunlightSliderParams params, Box& settings, QWidget* parent,
                               SfxService* sfx)
    : QWidget(parent),
      SettingsBoxListenerMixin(this, settings),
      m_params(std::move(params)),
      m_sfx(sfx),
      m_renderer(new SunlightSliderRenderer({}, this)),
      m_value(m_params.value) {
  // A function-local static installs the factory once for the process, however many sliders are
  // made.
  static const bool accessibleRegistered = [] {
    QAccessible::installFactory(sliderAccessible);
    return true;
  }();
  (void)accessibleRegistered;
  setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  rebuild();
  initSettingsListener();
}

SunlightSlider::~SunlightSlider() { disposeSettingsListener(); }

SfxService& SunlightSlider::sfx() const { return m_sfx ? *m_sfx : SfxService::instance(); }

// Compares the owner's new value with the owner's previous one, not with m_value, so that a
// rebuild for some other reason leaves the time held here alone.
void SunlightSlider::setParams(SunlightSliderParams params) {
  const std::optional<double> previous = m_params.value;
  const bool spokenChanged =
      params.spokenName != m_params.spokenName || params.spokenTime != m_params.spokenTime;
  m_params = std::move(params);
  // Sent after m_params is replaced, because a reader that reacts to the event reads the text back
  // from there.
  if (spokenChanged && QAccessible::isActive()) {
    QAccessibleValueChangeEvent event(this, m_params.spokenTime);
    QAccessible::updateAccessibility(&event);
  }
  const std::optional<double>& next = m_params.value;
  // A drag in progress keeps its own value. So does a picked 1.25 that the owner returns as 0.25;
  // otherwise the selector would jump back a day. A cleared value does clear m_value.
  if (!m_dragging && next != previous &&
      !(m_value && next && sameTimeOnAnotherDay(*m_value, *next)))
    m_value = next;
  rebuild();
}

void SunlightSlider::onSettingsChanged() { rebuild(); }

int SunlightSlider::steps() const {
  const qint64 steps = settingsBox().get(SettingsBox::kSliderSteps, 96);
  // The count is used as a divisor, so zero or a negative setting falls back to the default.
  return steps > 0 ? int(steps) : 96;
}

bool SunlightSlider::showsSolarEvents() const {
  if (m_params.showSolarEvents) return *m_params.showSolarEvents;
  return settingsBox().get(SettingsBox::kShowSolarEvents, true);
}

// Safe to repeat at any time: it reads everything anew and changes neither m_value nor the
// callbacks. The drawn selector comes from m_params.value, so it moves once the owner has passed a
// time back.
void SunlightSlider::rebuild() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const SunlightSliderDecoration decoration =
      SunlightSliderDecoration::forBrightness(theme.colors.dark);
  SunlightSliderRendererProperties p;
  p.fixedTimes = m_params.fixedTimes.empty() ? std::vector<SunTime>{{m_params.fixedTime}}
                                             : m_params.fixedTimes;
  p.mobileTime = m_params.value;
  p.horizonLineColor = decoration.horizonLine;
  p.nightLineColor = decoration.nightLine;
  p.dayLineColor = decoration.dayLine;
  p.selectorColor = decoration.selector;
  // The renderer spans the overhang too: its wave starts that much lower, the line never
  // above the box.
  const double overhang = std::max(0.0, m_params.topOverhang);
  p.selectorLineTop = std::max(overhang, m_params.selectorLineTop);
  // The overhang is added both here and to forcedHeight, so the wave keeps its size and its place
  // in the box. With height 100, padding 24 and an overhang of 10, the renderer is 110 high and
  // its wave starts at 34, still 24 below the box's top.
  p.topWavePadding = m_params.topWavePadding + overhang;
  p.bottomWavePadding = m_params.bottomWavePadding;
  p.sunRadius = m_params.sunSize;
  p.curveStrokeWidth = m_params.lineThickness;
  p.showHorizonLine = m_params.showHorizonLine;
  p.extendOutsideEdges = m_params.extendOutsideEdges;
  p.visualDensity = m_params.visualDensity.value_or(
      VisualDensity{double(theme.horizontalDensity), double(theme.verticalDensity)});
  if (const LocationModelPtr& location = m_params.location) {
    p.sunrise = inMs(location->sunrise());
    p.noon = inMs(location->noon());
    p.sunset = inMs(location->sunset());
    p.dayAltitudes = dayAltitudesWithoutEvents(*location);
  }
  p.showSolarEvents = showsSolarEvents();
  p.forcedHeight = m_params.height + overhang;
  p.average = m_params.average;
  p.median = m_params.median;
  // Without a localization scope among the ancestors the labels keep their defaults; the rebuild
  // on a parent change or show fills them in later.
  if (const LocalizationScope* scope = LocalizationScope::find(this)) {
    const AppLocalizations& l10n = scope->localizations();
    p.sunriseLabel = l10n.entitySunriseLabel();
    p.highNoonLabel = l10n.entityHighNoonLabel();
    p.sunsetLabel = l10n.entitySunsetLabel();
  }
  m_renderer->setProperties(p);
  // The ring keeps to where the line runs, below text laid over the slider's top.
  FocusRing::setInsets(this, QMargins(0, int(std::ceil(p.selectorLineTop)), 0, 0));
  // The suns are handed over only when they differ from those the renderer has, since rebuilds
  // come at every step of a scrub.
  if (m_renderer->getChildrenAsList() != m_params.sunWidgets)
    m_renderer->setSunWidgets(m_params.sunWidgets);
  if (m_renderer->sunStack() != m_params.sunStack) m_renderer->setSunStack(m_params.sunStack);
  // Asks the layout for a new size only when the present height is not the one wanted.
  if (height() != int(std::ceil(p.forcedHeight))) updateGeometry();
  applyInputState();
}

// Being read-only follows from a missing onChanged, so this runs after every change of parameters.
void SunlightSlider::applyInputState() {
  const bool enabled = !isReadOnly();
  setFocusPolicy(enabled ? Qt::StrongFocus : Qt::NoFocus);
  // Only on a change: the same cursor set again still sends a cursor change event and updates
  // the window's cursor, and an owner rebuilds the slider on every step of a scrub.
  const Qt::CursorShape shape = enabled ? Qt::PointingHandCursor : Qt::ArrowCursor;
  if (!testAttribute(Qt::WA_SetCursor) || cursor().shape() != shape) setCursor(shape);
  // Losing onChanged in mid-drag drops the drag without a call to onChangeEnd; the later release
  // finds no drag to end.
  if (!enabled) {
    m_pressX.reset();
    m_dragging = false;
  }
}

QSize SunlightSlider::sizeHint() const { return m_renderer->sizeHint(); }

QRect SunlightSlider::boxGeometry() const {
  return geometry().adjusted(0, int(std::ceil(std::max(0.0, m_params.topOverhang))), 0, 0);
}

std::vector<QRectF> SunlightSlider::sunReaches() const {
  // The core and the brightest part of its glow; further out the glow is faint enough for
  // text over it to read.
  const double reach = m_params.sunSize + SunlightSliderRenderer::kGlowSigma / 2;
  std::vector<QRectF> reaches;
  for (const SunPosition& point : m_renderer->geometry().points()) {
    // The renderer's points are in its own coordinates; its position brings them into the
    // slider's. The display offset counts too, as a lowered sun covers a different spot.
    const QPointF centre = m_renderer->pos() + point.value + point.displayOffset;
    reaches.emplace_back(centre - QPointF(reach, reach), QSizeF(2 * reach, 2 * reach));
  }
  return reaches;
}

// Gives zero once the padding above the peak already has room for the sun and its glow.
double SunlightSlider::peakOverhang(double topWavePadding, double sunSize) {
  // The glow fades out about two of its sigmas beyond the sun's edge.
  return std::max(0.0,
                  std::ceil(sunSize + 2 * SunlightSliderRenderer::kGlowSigma - topWavePadding));
}

bool SunlightSlider::inOverhang(const QMouseEvent* event) const {
  return event->position().y() < std::max(0.0, m_params.topOverhang);
}

void SunlightSlider::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  m_renderer->setGeometry(rect());
}

void SunlightSlider::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Theme and localizations are found through the ancestors, so a new parent can change both.
  if (event->type() == QEvent::LanguageChange || event->type() == QEvent::ParentChange) rebuild();
}

void SunlightSlider::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The provider may not be among the ancestors until the slider is placed, so it is looked for on
  // show. The stored connection keeps a second show from connecting again.
  if (!m_themeConnection)
    if (auto* provider = AncestorLookup::find<ThemeProvider>(this))
      m_themeConnection =
          connect(provider, &ThemeProvider::changed, this, &SunlightSlider::rebuild);
  rebuild();
}

double SunlightSlider::discretize(double x) {
  const int stepCount = steps();
  // Rounding comes first and the solar events are measured from the rounded value. At 96 steps
  // 0.253 becomes 24/96 = 0.25; a sunrise at 0.256 is then 0.006 away and wins, so the result can
  // lie off the grid of steps.
  double v = roundToStep(x, stepCount);
  const LocationModelPtr& location = m_params.location;
  if (showsSolarEvents() && location && location->hasSolarEvents()) {
    using Geometry = SunlightSliderGeometry;
    v = snapToSolarEvent(v, {Geometry::fractionOfDay(*inMs(location->sunrise())),
                             Geometry::fractionOfDay(*inMs(location->noon())),
                             Geometry::fractionOfDay(*inMs(location->sunset()))});
  }
  // reached() also moves the mark, so it is called before the settings are looked at and keeps
  // counting steps while both kinds of feedback are off.
  if (m_feedbackMark.reached(v, stepCount)) {
    const SettingsBox& settings = settingsBox();
    if (settings.get(SettingsBox::kSliderHapticFeedback, true)) feedback(HapticFeedbackType::slide);
    if (settings.get(SettingsBox::kSliderSoundEffects, true))
      sfx().playTick(settings.get(SettingsBox::kSliderSoundVolume, 0.5));
  }
  return v;
}

void SunlightSlider::reportChanged(double value) {
  QPointer<SunlightSlider> alive(this);
  if (m_params.onChanged) m_params.onChanged(value);
  // The callback may have destroyed the slider or made it read-only; in either case it must not
  // take the focus.
  if (alive && focusPolicy() != Qt::NoFocus) setFocus(Qt::OtherFocusReason);
}

void SunlightSlider::dragStart(double x) {
  if (m_dragging || isReadOnly()) return;
  // Set before any callback runs, so that a value the owner passes back from within one does not
  // replace m_value.
  m_dragging = true;
  // With the mark clear, this first call only sets it, so starting a drag gives no tick.
  const double start = discretize(m_value.value_or(m_params.fixedTime));
  m_value = start;
  m_dragStartX = x;
  m_dragStartValue = start;
  QPointer<SunlightSlider> alive(this);
  reportChanged(start);
  // Here onChanged comes before onChangeStart, whereas adjust() calls onChangeStart first.
  if (alive && m_params.onChangeStart) m_params.onChangeStart(start);
}

void SunlightSlider::dragUpdate(double x) {
  if (!m_dragging || isReadOnly() || width() <= 0) return;
  // Measured from the drag's start and not from the last value, so rounding and snapping do not
  // add up. On a width of 400, 50 pixels right of a start at 0.5 gives 0.5 + 0.125 = 0.625.
  const double v = discretize(m_dragStartValue + (x - m_dragStartX) / width());
  m_value = v;
  reportChanged(v);
}

void SunlightSlider::dragEnd() {
  if (!m_dragging) return;
  // Cleared before onChangeEnd, so that setParams() called from it can take the owner's value
  // again.
  m_dragging = false;
  m_feedbackMark.clear();
  QPointer<SunlightSlider> alive(this);
  if (m_params.onChangeEnd) m_params.onChangeEnd(m_value);
  if (alive) rebuild();
}

// The owner learns of a reset through onChangeEnd alone; onChanged is not called, having no way to
// say "none".
void SunlightSlider::reset() {
  if (isReadOnly()) return;
  if (settingsBox().get(SettingsBox::kSliderHapticFeedback, true))
    feedback(HapticFeedbackType::click);
  m_dragging = false;
  m_value.reset();
  m_feedbackMark.clear();
  if (m_params.onChangeEnd) m_params.onChangeEnd(std::nullopt);
}

void SunlightSlider::adjust(AdjustSliderIntent intent) {
  if (isReadOnly()) return;
  using Kind = AdjustSliderIntent::Kind;
  const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
  // Down needs no case of its own: it leaves `increase` false. Only left and right follow the
  // layout direction.
  bool increase = intent.kind == Kind::up;
  if (intent.kind == Kind::right) increase = !rightToLeft;
  if (intent.kind == Kind::left) increase = rightToLeft;
  // Nothing picked yet: the keys step from the time the slider shows, on the grid of steps as
  // a drag starts, so that a time picked by keys alone is one a drag could pick.
  const double old = m_value.value_or(roundToStep(m_params.fixedTime, steps()));
  // Keys skip discretize(), so they neither snap nor tick. From a snapped time they go on in whole
  // steps from that time, off the grid.
  const double next = old + (increase ? 1.0 : -1.0) / steps();
  QPointer<SunlightSlider> alive(this);
  if (m_params.onChangeStart) m_params.onChangeStart(old);
  if (!alive) return;
  reportChanged(next);
  if (!alive) return;
  m_dragging = false;
  // Stored after onChanged: an owner that passes the time back folded into one day has by then
  // changed m_value, and this restores the unfolded time.
  m_value = next;
  m_feedbackMark.clear();
  if (m_params.onChangeEnd) m_params.onChangeEnd(next);
}

void SunlightSlider::mousePressEvent(QMouseEvent* event) {
  // The base handler ignores the press, which lets it go on to the parent; that is how clicks in
  // the overhang reach what lies behind.
  if (isReadOnly() || event->button() != Qt::LeftButton || inOverhang(event))
    return QWidget::mousePressEvent(event);
  m_pressX = event->position().x();
  m_pressIsDoubleClick = false;
  event->accept();
}

void SunlightSlider::mouseMoveEvent(QMouseEvent* event) {
  if (isReadOnly() || !m_pressX || m_pressIsDoubleClick) return QWidget::mouseMoveEvent(event);
  const double x = event->position().x();
  // The drag starts from the press and not from the present x, so the update below covers the
  // whole movement and loses no pixel.
  if (!m_dragging && std::abs(x - *m_pressX) >= kDragStartDistance) dragStart(*m_pressX);
  if (m_dragging) dragUpdate(x);
  event->accept();
}

void SunlightSlider::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() != Qt::LeftButton) return QWidget::mouseReleaseEvent(event);
  m_pressX.reset();
  m_pressIsDoubleClick = false;
  // Does nothing without a drag, so a plain click leaves the time as it is.
  dragEnd();
  event->accept();
}

void SunlightSlider::mouseDoubleClickEvent(QMouseEvent* event) {
  if (isReadOnly() || event->button() != Qt::LeftButton || inOverhang(event))
    return QWidget::mouseDoubleClickEvent(event);
  // The second press of a double click resets and never starts a drag.
  m_pressX = event->position().x();
  // mouseMoveEvent() turns moves away while this is set; the release clears it.
  m_pressIsDoubleClick = true;
  reset();
  event->accept();
}

void SunlightSlider::keyPressEvent(QKeyEvent* event) {
  using Kind = AdjustSliderIntent::Kind;
  std::optional<Kind> kind;
  switch (event->key()) {
    case Qt::Key_Left:
      kind = Kind::left;
      break;
    case Qt::Key_Right:
      kind = Kind::right;
      break;
    case Qt::Key_Up:
      kind = Kind::up;
      break;
    case Qt::Key_Down:
      kind = Kind::down;
      break;
    default:
      break;
  }
  // Other keys, and arrows on a read-only slider, go to the base class so that a parent can use
  // them.
  if (!kind || isReadOnly()) return QWidget::keyPressEvent(event);
  adjust({*kind});
  event->accept();
}

}  // namespace meridale
