#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>

#include "app/pages/settings/settings_page_services.h"
#include "app/services/device_timezone/device_timezone_resolution.h"
#include "app/ui/location_selector/location_search_view.h"
#include "packages/core/timezone_model.h"

class QLabel;
class QVBoxLayout;

namespace meridale {

class AutoDetectTimezoneTile;
class Box;
class LocationSelectorField;
class TimezoneDetectionError;
template <class T>
class Reaction;

/// What the time-zone page draws from the store; the page redraws when it changes.
struct TimezonePageView {
  LocationModelPtr location;
  bool useSystemTimezone = false;
  std::shared_ptr<const TimezoneModel> detected;
  std::optional<DeviceTimezoneFailure> failure;

  bool operator==(const TimezonePageView& other) const;
};

/// The page at "/settings/timezone": the user's own zone picked by hand, or the device's
/// followed automatically, with a card that reports a device zone that cannot be used.
class TimezoneSettingsPage : public QWidget {
  Q_OBJECT
 public:
  /// `settings` is the open box "settings"; `search` goes to the location search.
  TimezoneSettingsPage(Box& settings, SettingsPageServices services,
                       LocationSearchOptions search = {}, QWidget* parent = nullptr);
  ~TimezoneSettingsPage() override;

  /// Changes the device-zone option; the row is inert until the change ends. A failure is
  /// passed on after the row is given back.
  QCoro::Task<> setAutoDetect(bool value);
  /// Writes the report of `failure` and opens it as a new mail to the support address.
  QCoro::Task<> reportTimezoneIssue(DeviceTimezoneFailure failure);

  bool busy() const { return m_busy; }
  LocationSelectorField* locationField() const { return m_field; }
  AutoDetectTimezoneTile* autoDetectTile() const { return m_tile; }
  /// The detection-error card; null while none is shown.
  TimezoneDetectionError* errorCard() const { return m_errorCard; }

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void build();
  void applyTexts();
  TimezonePageView currentView() const;
  void redraw();
  void onLocationPicked(LocationModelPtr location);
  QCoro::Task<QString> deviceText();
  QCoro::Task<QString> versionText();
  std::optional<std::string> reportEmail() const;

  Box& m_settings;
  SettingsPageServices m_services;
  LocationSearchOptions m_search;
  bool m_busy = false;
  bool m_logged = false;
  QWidget* m_frame = nullptr;
  QLabel* m_heading = nullptr;
  QLabel* m_description = nullptr;
  LocationSelectorField* m_field = nullptr;
  AutoDetectTimezoneTile* m_tile = nullptr;
  QLabel* m_note = nullptr;
  QVBoxLayout* m_errorSlot = nullptr;
  TimezoneDetectionError* m_errorCard = nullptr;
  std::unique_ptr<Reaction<TimezonePageView>> m_reaction;
};

}  // namespace meridale
