#include "app/ui/settings_tiles/auto_detect_timezone_tile.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/kit/start_edge.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_switch.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

AutoDetectTimezoneTile::AutoDetectTimezoneTile(Params params, QWidget* parent)
    : QWidget(parent), m_params(std::move(params)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  if (LocalizationScope::find(this)) rebuild();
}

void AutoDetectTimezoneTile::setParams(Params params) {
  // Only a change of what the row offers builds it anew; a new value just moves the switch.
  const bool sameRow = m_tile && bool(params.onChanged) == bool(m_params.onChanged) &&
                       params.description == m_params.description;
  m_params = std::move(params);
  if (sameRow) {
    m_switch->setValue(m_params.value);
    m_tile->setChecked(m_params.value);
  } else if (LocalizationScope::find(this))
    rebuild();
}

void AutoDetectTimezoneTile::tap() {
  if (!m_params.onChanged) return;
  // A copy: the owner may pass new params, and with them a new action, while this one runs.
  const auto action = m_params.onChanged;
  startDetached(action(!m_params.value));
}

void AutoDetectTimezoneTile::rebuild() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  auto* subtitle =
      new QLabel(m_params.description.value_or(l10n.settingsTimezoneAutoDetectDescription()));
  subtitle->setWordWrap(true);
  alignAtStartEdge(subtitle);
  m_switch = new SettingsSwitch(m_params.value);
  // Keeps a long description off the switch; a spacing, unlike a margin, is mirrored.
  auto* trailing = new QWidget;
  auto* trailingRow = new QHBoxLayout(trailing);
  trailingRow->setContentsMargins(0, 0, 0, 0);
  trailingRow->setSpacing(0);
  trailingRow->addSpacing(SettingsNavTile::kGap);
  trailingRow->addWidget(m_switch);
  std::function<void()> onTap;
  if (m_params.onChanged) onTap = [this] { tap(); };
  auto* tile = new SettingsNavTile({.title = l10n.settingsTimezoneAutoDetectTitle(),
                                    .onTap = std::move(onTap),
                                    .roundTop = true,
                                    .roundBottom = true,
                                    .trailing = trailing,
                                    .subtitle = subtitle,
                                    // Without a leading icon the row's own gap is its inset.
                                    .insets = {0, 10, 12, 10},
                                    .showLeading = false,
                                    .checked = m_params.value});
  if (m_tile) {
    layout()->replaceWidget(m_tile, tile);
    // It may be the one handling the tap that led here.
    m_tile->hide();
    m_tile->deleteLater();
  } else {
    layout()->addWidget(tile);
  }
  // Made after the controls below it: without this the row would come last in the Tab order.
  followInFocusChain(this, tile);
  m_tile = tile;
}

void AutoDetectTimezoneTile::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_tile) rebuild();
}

void AutoDetectTimezoneTile::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange && m_tile) rebuild();
}

}  // namespace meridale
