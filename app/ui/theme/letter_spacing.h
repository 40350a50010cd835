#pragma once

#include <QFont>
#include <QString>

class QLabel;

namespace meridale {

/// Whether `text` may have space added between its letters. The letters of cursive scripts
/// (Arabic, Syriac, N'Ko, Mongolian…) join and those of the Indic ones hang from one line;
/// added space cuts both apart, so such text keeps its natural spacing.
bool takesLetterSpacing(const QString& text);

/// `font` with `spacing` pixels between the letters of `text`, or none where it breaks them.
QFont spacedFor(QFont font, double spacing, const QString& text);

/// Shows `text` on `label` with `spacing` pixels between its letters where the text allows it.
void setSpacedText(QLabel* label, const QString& text, double spacing);

}  // namespace meridale
