/*
 * Feeds a ClockWidget with one of two stored moments, picked by the application's tag mode.
 * setMoments stores both, so a change of mode only has to rebuild the clock's parameters from what
 * is already here.
 */
#include "app/ui/tag_group_card/average_median_clock.h"

#include <QVBoxLayout>

#include "app/ui/clock/clock_widget.h"
#include "app/ui/tags/tag_clock_mode.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

AverageMedianClock::AverageMedianClock(Box& settings, QWidget* parent) : QWidget(parent) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  m_clock = new ClockWidget(settings, {}, this);
  column->addWidget(m_clock, 0, Qt::AlignTop);
  // Connected at construction, so it runs before slots that the clock's owner connects afterwards;
  // those can read the new time.
  connect(&inMemoryTagMode(), &TagModeHolder::modeChanged, this, [this] { rebuild(); });
}

void AverageMedianClock::setMoments(const ZonedMoment& average, const ZonedMoment& median) {
  m_average = average;
  m_median = median;
  rebuild();
}

void AverageMedianClock::rebuild() {
  const QColor ink = withOpacity(ThemeProvider::colorSchemeOf(this).onSurface, 0.85);
  ClockParams params;
  params.alignment = ClockAlignment::end;
  params.timeStyle = {32, 400, 0, 1.0, ink};
  params.dateStyle = AppTheme::TextStyle{12, 400, 0, 1.0, ink};
  params.suffixFontSize = 24;
  params.showDate = true;
  params.highlightDayChange = true;
  const auto& shown = inMemoryTagMode().mode() == TagClockMode::average ? m_average : m_median;
  // Until the first setMoments both moments are empty and the time keeps its default.
  if (shown) params.time = shown->zone->at(shown->instantMs);
  m_clock->setParams(std::move(params));
}

void AverageMedianClock::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The colours come from the theme of the tree the clock is shown in.
  rebuild();
}

}  // namespace meridale
