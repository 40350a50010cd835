/*
 * Looks up the toolkit's texts once, at construction, by the language alone, so de_CH gets those
 * of de; the getters then return the stored copies.
 */
#include "app/l10n/toolkit_localizations.h"

#include <QStringList>

#include "app/l10n/app_localizations_locales.h"

namespace meridale {

ToolkitLocalizations::ToolkitLocalizations(const AppLocale& locale) : m_locale(locale) {
  const std::string language = m_locale.language().toStdString();
  m_back = appToolkitText(language, "backButtonTooltip");
  m_dismiss = appToolkitText(language, "modalBarrierDismissLabel");
  m_popupMenu = appToolkitText(language, "popupMenuLabel");
}

Qt::LayoutDirection ToolkitLocalizations::textDirection() const {
  // Compared with the language alone; a region or script in the tag doesn't change the direction.
  static const QStringList kRightToLeft = {"ar", "fa", "he", "ps", "ur"};
  return kRightToLeft.contains(m_locale.language()) ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace meridale
