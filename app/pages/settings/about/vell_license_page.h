#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

#include "app/pages/settings/about/shipped_licenses.h"
#include "app/pages/settings/app_version_info.h"
#include "app/pages/settings/settings_page_services.h"

namespace meridale {

class Box;
class LicenseBrowser;

/// The page at "/settings/about/licenses": the licence browser of everything the application
/// ships, under no app bar of its own, with the running version and the rights notice.
class VellLicensePage : public QWidget {
  Q_OBJECT
 public:
  static constexpr const char* kApplicationName = "Meridale";
  static constexpr const char* kApplicationIcon = "assets/meridale_logo_512x.png";

  /// `settings` is the open box "settings".
  VellLicensePage(Box& settings, SettingsPageServices services,
                  QList<ShippedLicense> licenses = shippedLicenses(), QWidget* parent = nullptr);

  /// Null until the page is first shown.
  LicenseBrowser* browser() const { return m_browser; }

 protected:
  void showEvent(QShowEvent* event) override;

 private:
  void build();

  Box& m_settings;
  SettingsPageServices m_services;
  QList<ShippedLicense> m_licenses;
  PackageInfoState m_version;
  LicenseBrowser* m_browser = nullptr;
  bool m_logged = false;
};

}  // namespace meridale
