#pragma once

#include <QColor>
#include <QString>

class QBoxLayout;
class QWidget;

namespace meridale {

/// Adds the top of an editor sheet to `column`: the glyph, the title and a 40 × 40 close
/// button that closes the sheet without a result, then the description at 70 % opacity. An
/// invalid `glyphColor` draws the glyph in the on-surface colour.
void addEditorSheetHeading(QBoxLayout* column, QWidget* sheet, const QString& glyph,
                           const QString& title, const QString& description,
                           const QColor& glyphColor = QColor());

/// The side and top padding of the editor sheets.
inline constexpr int kEditorSheetPadding = 16;

}  // namespace meridale
