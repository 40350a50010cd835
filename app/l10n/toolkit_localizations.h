#pragma once

#include <QString>

#include "app/l10n/app_locale.h"

namespace meridale {

/// The few texts the UI kit takes from the toolkit rather than from the catalogue. English in
/// every locale for now; Qt's own dialogs and context menus follow Qt's installed translator.
class ToolkitLocalizations {
 public:
  explicit ToolkitLocalizations(const AppLocale& locale) : m_locale(locale) {}

  /// Tooltip of the app bar's back button.
  QString backButtonTooltip() const { return QStringLiteral("Back"); }
  /// Accessibility label of a barrier that closes a modal route when tapped.
  QString modalBarrierDismissLabel() const { return QStringLiteral("Dismiss"); }
  /// Accessibility name of a pop-up menu.
  QString popupMenuLabel() const { return QStringLiteral("Popup menu"); }

  /// Right to left for Arabic, Persian, Hebrew, Pashto and Urdu; left to right otherwise.
  Qt::LayoutDirection textDirection() const;

 private:
  AppLocale m_locale;
};

}  // namespace meridale
