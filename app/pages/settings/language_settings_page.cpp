/*
 * Builds a page with one language tile and keeps it current. The first show looks up the
 * LocaleController and builds the page; after that, a changed() signal or a Qt language change
 * builds a whole new page and swaps it in, so no label is updated in place.
 */
#include "app/pages/settings/language_settings_page.h"

#include <QEvent>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/language_selection_sheet.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

LanguageSettingsPage::LanguageSettingsPage(Box& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings) {}

void LanguageSettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_content) return;
  // Looked up on the first show because the constructor may run before the page has a parent.
  m_locale = AncestorLookup::find<LocaleController>(this);
  if (m_locale) connect(m_locale, &LocaleController::changed, this, [this] { rebuild(); });
  rebuild();
}

void LanguageSettingsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // Before the first build there is nothing to translate, and that build reads the texts then in
  // force.
  if (event->type() == QEvent::LanguageChange && m_content) rebuild();
}

void LanguageSettingsPage::rebuild() {
  // With no scope m_content stays null, so a later show tries again.
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const LocalePreference current = m_locale ? m_locale->preference() : LocalePreference();
  auto* subtitle = new QLabel(l10n.settingsLanguageDescription());
  m_tile =
      new SettingsNavTile({.title = current.displayName(l10n),
                           .leading = new KitIcon("language", SettingsNavTile::kLeadingIconSize),
                           .onTap = [this] { startDetached(LanguageSelectionSheet::show(this)); },
                           .roundTop = true,
                           .roundBottom = true,
                           .subtitle = subtitle});
  auto* section = new SettingsNavTileSection(
      {.children = {m_tile}, .title = l10n.settingsLanguageTitle().toUpper()});
  QWidget* page = settingsPageFrame(m_settings, l10n.settingsLanguageTitle(),
                                    l10n.settingsLanguageTitle(), section, settingsHubTarget(l10n));
  if (m_content) {
    layout()->replaceWidget(m_content, page);
    // Deferred so that code of the old tile still on the stack can finish. m_tile already points
    // into the new page, so callers should not keep languageTile() across a rebuild.
    m_content->deleteLater();
  } else {
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(page);
  }
  m_content = page;
}

}  // namespace meridale
