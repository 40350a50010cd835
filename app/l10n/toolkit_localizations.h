#pragma once

#include <QString>

#include "app/l10n/app_locale.h"

namespace meridale {

/// The few texts the UI kit takes from the toolkit rather than from the catalogue, in the
/// locale's language (English for a language without them); Qt's own dialogs and context menus
/// follow Qt's installed translator.
class ToolkitLocalizations {
 public:
  explicit ToolkitLocalizations(const AppLocale& locale);

  /// Tooltip of the app bar's back button.
  QString backButtonTooltip() const { return m_back; }
  /// Accessibility label of a barrier that closes a modal route when tapped.
  QString modalBarrierDismissLabel() const { return m_dismiss; }
  /// Accessibility name of a pop-up menu.
  QString popupMenuLabel() const { return m_popupMenu; }

  /// Right to left for Arabic, Persian, Hebrew, Pashto and Urdu; left to right otherwise.
  Qt::LayoutDirection textDirection() const;

 private:
  AppLocale m_locale;
  QString m_back, m_dismiss, m_popupMenu;
};

}  // namespace meridale
