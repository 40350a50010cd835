/*
 * Draws a time line and an optional date line and keeps them current. Wall clock ticks, settings
 * changes, new parameters and locale or parent changes end in rebuild(), which picks the moment,
 * formats it, replaces just the text lines that differ and sets the date highlight going.
 * paintEvent() and sizeHint() then read those lines and the highlight's progress. The widget's own
 * wall clock is enabled while no fixed moment is given; with one, a nested watcher can supply
 * today's date instead. The constructor starts both clocks and the settings listener, and the
 * destructor ends them.
 */
#include "app/ui/clock/clock_widget.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <cmath>

#include "app/l10n/app_date_format.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/sky/sky_ink.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/animation_clock.h"
#include "packages/tamsel_ui/curves.h"

namespace meridale {

namespace {

constexpr qint64 kHighlightMs = 350;
constexpr double kDefaultDateSize = 12;
constexpr double kPillRadius = 4;
constexpr double kPillSideRoom = 4;
constexpr double kPillTopRoom = 2;

QColor mix(const QColor& a, const QColor& b, double t) {
  const auto lerp = [t](float x, float y) { return x + (y - x) * float(t); };
  return QColor::fromRgbF(lerp(a.redF(), b.redF()), lerp(a.greenF(), b.greenF()),
                          lerp(a.blueF(), b.blueF()), lerp(a.alphaF(), b.alphaF()));
}

QColor orText(const QColor& color, const AppTheme& theme) {
  return color.isValid() ? color : theme.colors.onSurface;
}

}  // namespace

// Keeps a fixed clock's "today" current: it follows the hour wall clock, whose ticks include
// local midnight, while the clock is shown and its date line can be highlighted.
class ClockWidget::TodayWatcher final : public WallClockStateMixin {
 public:
  explicit TodayWatcher(ClockWidget* clock) : WallClockStateMixin(clock), m_clock(clock) {
    // The overrides below read m_clock, so it is set before the wall clock starts. The clock does
    // not hold this watcher yet, so a change reported from here makes rebuild() return at once.
    initWallClock();
  }
  ~TodayWatcher() override { disposeWallClock(); }
  using WallClockStateMixin::refreshWallClock;

 protected:
  WallClockMode wallClockMode() const override { return WallClockMode::hour; }
  bool wallClockEnabled() const override { return m_clock->watchesToday(); }
  void wallClockChanged() override { m_clock->rebuild(); }

 private:
  // Not owned: the clock owns this watcher and destroys it first in its own destructor.
  ClockWidget* m_clock;
};

ClockWidget::ClockWidget(Box& settings, ClockParams params, QWidget* parent)
    : QWidget(parent),
      WallClockStateMixin(this),
      SettingsBoxListenerMixin(this, settings),
      m_params(std::move(params)),
      m_highlight(
          AnimationClock::of(this), 0.0,
          [](const double& a, const double& b, double t) { return a + (b - a) * t; }, kHighlightMs,
          Curves::easeOutQuart()) {
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The pill's room grows with the highlight, by up to 8 pixels in width and 2 in height, so a
  // step can change the size hint as well as the picture.
  m_highlight.onChanged([this](const double&) {
    updateGeometry();
    update();
  });
  // The wall clock starts first, then the settings listener.
  initWallClock();
  initSettingsListener();
  m_todayWatcher = std::make_unique<TodayWatcher>(this);
  rebuild();
}

ClockWidget::~ClockWidget() {
  // The watcher goes first, as it calls back into the clock. The mixins are disposed here because,
  // once their own destructors run, virtual calls no longer reach this class's overrides.
  m_todayWatcher.reset();
  disposeWallClock();
  disposeSettingsListener();
}

void ClockWidget::setParams(ClockParams params) {
  m_params = std::move(params);
  rebuild();
  // Both clocks decide from m_params whether to run, so they are asked again after it is replaced:
  // dropping a fixed moment enables the widget's own clock and disables the watcher.
  refreshWallClock();
  m_todayWatcher->refreshWallClock();
}

const std::vector<TextShadowLayer>& ClockWidget::timeShadow() {
  static const std::vector<TextShadowLayer> layers{
      {0x3A, QPointF(0, 0), 0}, {0x33, QPointF(0, 1), 1.73}, {0x2D, QPointF(0, 2), 4.33}};
  return layers;
}

const std::vector<TextShadowLayer>& ClockWidget::dateShadow() {
  static const std::vector<TextShadowLayer> layers(timeShadow().begin(), timeShadow().begin() + 2);
  return layers;
}

bool ClockWidget::showSeconds() const {
  return settingsBox().get(SettingsBox::kShowSeconds, false);
}

WallClockMode ClockWidget::wallClockMode() const {
  return showSeconds() ? WallClockMode::second : WallClockMode::minute;
}

bool ClockWidget::watchesToday() const {
  return m_params.time && m_params.showDate && m_params.highlightDayChange;
}

QDate ClockWidget::today() const {
  // A fixed moment disables the widget's own wall clock, so the date then comes from the watcher.
  return (m_params.time ? m_todayWatcher->currentTime() : currentTime()).date();
}

void ClockWidget::onSettingsChanged() {
  rebuild();
  // The seconds setting picks the tick length, so the wall clock has to look at its mode again.
  refreshWallClock();
}

void ClockWidget::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new language, direction or place in the tree can change the locale and the theme.
  switch (event->type()) {
    case QEvent::LanguageChange:
    case QEvent::LayoutDirectionChange:
    case QEvent::ParentChange:
      rebuild();
      break;
    default:
      break;
  }
}

void ClockWidget::rebuild() {
  // Watchers made during construction report before the first build is due.
  if (!m_todayWatcher) return;
  const SettingsBox& settings = settingsBox();
  const AppDateFormat format = LocalizationScope::find(this) ? AppDateFormat::of(this, settings)
                                                             : AppDateFormat::detached(settings);
  const ZonedTime base = m_params.time ? *m_params.time : zonedTimeOf(currentTime());
  std::optional<ZonedTime> transformed;
  if (m_params.timeTransform) transformed = m_params.timeTransform(base);
  // A transform may return nothing, and the base moment is shown then. With a base of 23:30 on 4
  // May and a zone two hours ahead, the shown moment is 01:30 on 5 May, which isOtherDay() below
  // tells apart from a device date of 4 May.
  const ZonedTime shown = transformed.value_or(base);

  const AppTheme& theme = ThemeProvider::themeOf(this);
  m_timeText = formatClockTime(format, showSeconds(), shown);
  const QFont timeFont = m_params.timeStyle.font(theme.fontFamily);
  QFont suffixFont = timeFont;
  // Qt needs a pixel size above zero: 10.4 rounds to 10, while 0.3 would round to 0 and is raised
  // to 1.
  suffixFont.setPixelSize(std::max(1, int(std::lround(m_params.suffixFontSize))));
  std::vector<ShadowedLine::Span> timeSpans{{m_timeText.main, timeFont},
                                            {m_timeText.seconds, suffixFont},
                                            {m_timeText.dayPeriod, suffixFont}};
  // The owner rebuilds the clock at every step of a scrub, mostly with the same date.
  bool relaid = false;
  if (!m_timeLine.shows(timeSpans, timeShadow())) {
    m_timeLine = ShadowedLine(std::move(timeSpans), timeShadow());
    relaid = true;
  }

  m_dayDiffers = m_params.showDate && m_params.highlightDayChange && isOtherDay(shown, today());
  if (m_params.showDate) {
    m_dateText = format.mediumDate(shown);
    AppTheme::TextStyle dateStyle = m_params.dateStyle.value_or(theme.bodyMedium);
    // Only the size is replaced here. The colour of bodyMedium has no effect, since paintEvent()
    // takes the theme's text colour when no date style is given.
    if (!m_params.dateStyle) dateStyle.size = kDefaultDateSize;
    std::vector<ShadowedLine::Span> dateSpans{{m_dateText, dateStyle.font(theme.fontFamily)}};
    if (!m_dateLine.shows(dateSpans, dateShadow())) {
      m_dateLine = ShadowedLine(std::move(dateSpans), dateShadow());
      relaid = true;
    }
  } else if (m_dateLine.spanCount() > 0) {
    m_dateText.clear();
    m_dateLine = ShadowedLine();
    relaid = true;
  }
  // Read as one text by screen readers; the lines are painted, not labels.
  const QString spoken = m_timeText.main + m_timeText.seconds + m_timeText.dayPeriod +
                         (m_dateText.isEmpty() ? QString() : u'\n' + m_dateText);
  if (spoken != accessibleName()) setAccessibleName(spoken);

  const double target = m_dayDiffers ? 1.0 : 0.0;
  // The first build jumps, so a clock that opens on another day appears highlighted at once; later
  // changes fade.
  if (m_built)
    m_highlight.animateTo(target);
  else
    m_highlight.jumpTo(target);
  m_built = true;
  // A new size hint relays the header out; lines kept as they were keep their size.
  if (relaid) updateGeometry();
  // Repaints even when both lines were kept, because the theme's colours or the alignment may have
  // changed.
  update();
}

QSizeF ClockWidget::dateBoxSize() const {
  if (!m_params.showDate) return {};
  const double h = m_highlight.value();
  const QSizeF text = m_dateLine.size();
  // A text of 60 by 15 takes 64 by 16 at half highlight and 68 by 17 at full.
  return {text.width() + 2 * kPillSideRoom * h, text.height() + kPillTopRoom * h};
}

QSize ClockWidget::sizeHint() const {
  const QSizeF time = m_timeLine.size(), date = dateBoxSize();
  return QSize(int(std::ceil(std::max(time.width(), date.width()))),
               int(std::ceil(time.height() + date.height())));
}

double ClockWidget::lineLeft(double lineWidth) const {
  // In a width of 200 a line of 120 leaves 80: centred it starts at 40, at the end it starts at
  // 80, or at 0 in a right-to-left layout.
  const double room = width() - lineWidth;
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  switch (m_params.alignment) {
    case ClockAlignment::center:
      return room / 2;
    case ClockAlignment::end:
      return rtl ? 0 : room;
    case ClockAlignment::start:
    default:
      return rtl ? room : 0;
  }
}

void ClockWidget::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  m_timeLine.paint(painter, QPointF(lineLeft(m_timeLine.size().width()), 0),
                   orText(m_params.timeStyle.color, theme));
  if (!m_params.showDate) return;

  const double h = m_highlight.value();
  const QSizeF box = dateBoxSize();
  const QRectF pill(QPointF(lineLeft(box.width()), m_timeLine.size().height()), box);
  const QColor plain = orText(m_params.dateStyle ? m_params.dateStyle->color : QColor(), theme);
  QColor accent = theme.colors.tertiary.isValid() ? theme.colors.tertiary : theme.colors.secondary;
  QColor container = theme.colors.tertiaryContainer;
  // The plain ink was chosen for what lies behind (white over a night sky in the light theme):
  // the accent that reads there takes the text, the other the pill.
  const QColor behind = contrastRatio(plain, Qt::black) > contrastRatio(plain, Qt::white)
                            ? QColor(Qt::black)
                            : QColor(Qt::white);
  if (container.isValid() && contrastRatio(container, behind) > contrastRatio(accent, behind))
    std::swap(accent, container);
  if (h > 0) {
    QColor fill = container;
    // At full highlight the pill has half the container's opacity; halfway through the fade an
    // opaque container gives 0.25.
    fill.setAlphaF(float(fill.alphaF() * 0.5 * h));
    QPainterPath path;
    path.addRoundedRect(pill, kPillRadius, kPillRadius);
    painter.fillPath(path, fill);
  }
  // The text moves in by the same room the box gained, 4 pixels at each side and 2 above, and its
  // colour fades along with the pill.
  m_dateLine.paint(painter, pill.topLeft() + QPointF(kPillSideRoom * h, kPillTopRoom * h),
                   mix(plain, accent, h));
}

}  // namespace meridale
