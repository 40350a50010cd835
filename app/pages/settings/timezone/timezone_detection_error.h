#pragma once

#include <QWidget>
#include <functional>

#include "app/services/device_timezone/device_timezone_resolution.h"

class QLabel;

namespace meridale {

class PrimaryButton;

/// The card shown when the device reported a zone that cannot be used: title, explanation,
/// the raw value the system returned (when it returned one) and a button that reports it.
class TimezoneDetectionError : public QWidget {
  Q_OBJECT
 public:
  static constexpr double kRadius = 16;
  static constexpr double kBorderOpacity = 0.35;

  /// Without `onReport` (no support address) the card has no report button.
  TimezoneDetectionError(DeviceTimezoneFailure failure, std::function<void()> onReport,
                         QWidget* parent = nullptr);

  const DeviceTimezoneFailure& failure() const { return m_failure; }
  /// "System returned: …"; null without a raw value.
  QLabel* systemValueLabel() const { return m_systemValue; }
  /// Null without a report action.
  PrimaryButton* reportButton() const { return m_report; }

 protected:
  void paintEvent(QPaintEvent* event) override;
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyTexts();

  DeviceTimezoneFailure m_failure;
  std::function<void()> m_onReport;
  QLabel* m_title;
  QLabel* m_description;
  QLabel* m_systemValue = nullptr;
  PrimaryButton* m_report = nullptr;
};

}  // namespace meridale
