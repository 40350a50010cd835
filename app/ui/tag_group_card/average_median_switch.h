#pragma once

#include <QWidget>

#include "app/ui/tags/tag_clock_mode.h"

class QLabel;

namespace meridale {

class VellWell;

/// Two touching segments, "Average" and "Median", showing the application's tag clock mode. A
/// tap on the other segment switches the mode for the running application only; the stored
/// setting is left to the settings page.
class AverageMedianSwitch : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kHeight = 20;

  explicit AverageMedianSwitch(QWidget* parent = nullptr);

  VellWell* segment(TagClockMode mode) const;

 protected:
  void changeEvent(QEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  VellWell* makeSegment(TagClockMode mode);
  void refresh();

  QLabel* m_averageLabel;
  QLabel* m_medianLabel;
  VellWell* m_average;
  VellWell* m_median;
};

}  // namespace meridale
