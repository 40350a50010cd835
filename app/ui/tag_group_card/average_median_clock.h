#pragma once

#include <QWidget>

#include "app/ui/time_controls/time_controls.h"

namespace meridale {

class Box;
class ClockWidget;

/// The clock of a tag group: the group's average or median moment, by the application's tag
/// clock mode, with a date line that is highlighted on another day than today.
class AverageMedianClock : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open "settings" box.
  AverageMedianClock(Box& settings, QWidget* parent = nullptr);

  void setMoments(const ZonedMoment& average, const ZonedMoment& median);
  ClockWidget* clock() const { return m_clock; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void rebuild();

  ClockWidget* m_clock;
  std::optional<ZonedMoment> m_average, m_median;
};

}  // namespace meridale
