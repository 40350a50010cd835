/*
 * Shows the about page inside the common settings frame. The constructor prepares the pictures and
 * an empty layout; the content is built in showEvent(), once the page can find its translations.
 */
#include "app/pages/settings/about/about_page.h"

#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/about/about_assets.h"
#include "app/pages/settings/about/about_tile.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/services/stats/stat_service.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

AboutPage::AboutPage(Box& settings, SettingsPageServices services, AboutLinks links,
                     QWidget* parent)
    : QWidget(parent),
      m_settings(settings),
      m_services(std::move(services)),
      m_links(std::move(links)) {
  registerAboutAssets();
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

void AboutPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Logged at the first show only, even if the content cannot be built yet.
  if (!m_logged) {
    m_logged = true;
    startDetached(StatService::logScreenView("AboutPage", "About"));
  }
  // Without a localization scope above the page there are no texts, so building is left to a later
  // show. Once the tile exists, further shows add nothing, which keeps the layout to a single
  // frame.
  if (m_tile || !LocalizationScope::find(this)) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  m_tile = new AboutTile(m_links, m_services.packageInfo);
  layout()->addWidget(settingsPageFrame(m_settings, texts.settingsAboutTitle(),
                                        texts.settingsAboutTitle(), m_tile,
                                        settingsHubTarget(texts)));
}

}  // namespace meridale
