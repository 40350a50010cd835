/*
 * Logs a screen view on the first show and builds the licence browser on the first show that finds
 * a localization scope. The package info is asked for in the constructor and may be answered
 * before or after that build, so the version goes through m_version: the build reads what is
 * there, and a later answer is handed to the browser already standing. A non-null m_browser marks
 * the page as built.
 */
#include "app/pages/settings/about/vell_license_page.h"

#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/about/license_browser.h"
#include "app/services/stats/stat_service.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

VellLicensePage::VellLicensePage(Box& settings, SettingsPageServices services,
                                 QList<ShippedLicense> licenses, QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_services(std::move(services)),
      m_licenses(std::move(licenses)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  askPackageInfo(this, m_services.packageInfo, [this](PackageInfoState answer) {
    m_version = std::move(answer);
    if (m_browser) m_browser->setApplicationVersion(packageVersionText(this, m_version, true));
  });
}

void VellLicensePage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_logged) {
    m_logged = true;
    startDetached(StatService::logScreenView("VellLicensePage", "Licenses"));
  }
  if (!m_browser) build();
}

void VellLicensePage::build() {
  const LocalizationScope* scope = LocalizationScope::find(this);
  // Without a scope there is no locale to build with: m_browser stays null, and the next show
  // event tries again.
  if (!scope) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const SettingsBox settings(m_settings);
  // The digits in the legalese are converted by the scope's locale and the box's settings, as both
  // stand at build time.
  const AppNumberFormat digits = AppNumberFormat::forLocale(scope->locale(), &settings);
  m_browser =
      new LicenseBrowser({.applicationName = kApplicationName,
                          .applicationVersion = packageVersionText(this, m_version, true),
                          .applicationIcon = kApplicationIcon,
                          .applicationLegalese = digits.digits(texts.settingsLicensesLegalese()),
                          .licenses = m_licenses});
  layout()->addWidget(
      new CustomScaffold(m_settings, {.body = m_browser,
                                      .appBar = new AdaptiveAppBar(m_settings, {.collapsed = true}),
                                      .systemTitle = texts.settingsLicensesTitle(),
                                      .hideAppBarDivider = true}));
}

}  // namespace meridale
