#pragma once

#include <QAbstractButton>
#include <QColor>
#include <QList>
#include <QString>
#include <QVariant>
#include <functional>

#include "app/ui/elements/kit_check_box.h"

class QComboBox;
class QLabel;

namespace meridale {

class SettingsNavTile;

/// The check box of a settings row.
using SettingsCheckBox = KitCheckBox;

/// A row with a title over a description and a check box at its end; a tap anywhere on the
/// row flips the box and hands the new value to `onChanged`. Disabled rows are dimmed.
SettingsNavTile* settingsCheckRow(const QString& title, const QString& description, bool value,
                                  std::function<void(bool)> onChanged, bool enabled = true);

/// One choice of a dropdown row.
struct DropdownChoice {
  QVariant value;
  QString label;
};

/// A row with a title over a description and, at its end, a dropdown of `choices` with a
/// down arrow on a box tinted with the on-surface colour of the theme at `context`; choosing
/// hands the choice's value to `onChanged`.
SettingsNavTile* settingsDropdownRow(const QWidget* context, const QString& title,
                                     const QString& description,
                                     const QList<DropdownChoice>& choices, const QVariant& value,
                                     std::function<void(const QVariant&)> onChanged);

/// The dropdown inside a row made by settingsDropdownRow; null for any other row.
QComboBox* dropdownOf(const SettingsNavTile* row);
/// The check box inside a row made by settingsCheckRow; null for any other row.
SettingsCheckBox* checkBoxOf(const SettingsNavTile* row);
/// The description of a check or dropdown row.
QLabel* descriptionOf(const SettingsNavTile* row);
/// Shows the choice of `value` in a dropdown row, without telling its `onChanged`.
void setDropdownValue(const SettingsNavTile* row, const QVariant& value);

/// The colours of the destructive account and storage buttons: from a lighter shade down to
/// the on-error colour, or on a light scheme (whose on-error is white) the error colour.
QList<QColor> destructiveGradient(const QWidget* context);
/// The label colour on `destructiveGradient`.
QColor destructiveLabel(const QWidget* context);

}  // namespace meridale
