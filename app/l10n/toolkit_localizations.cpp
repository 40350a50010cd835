#include "app/l10n/toolkit_localizations.h"

#include <QStringList>

namespace meridale {

Qt::LayoutDirection ToolkitLocalizations::textDirection() const {
  static const QStringList kRightToLeft = {"ar", "fa", "he", "ps", "ur"};
  return kRightToLeft.contains(m_locale.language()) ? Qt::RightToLeft : Qt::LeftToRight;
}

}  // namespace meridale
