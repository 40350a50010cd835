#pragma once

#include <QFont>
#include <QObject>
#include <QString>

class QLabel;

namespace meridale {

/// Whether `text` may have space added between its letters. The letters of cursive scripts
/// (Arabic, Syriac, N'Ko, Mongolian…) join and those of the Indic ones hang from one line;
/// added space cuts both apart, so such text keeps its natural spacing.
bool takesLetterSpacing(const QString& text);

/// `font` with `spacing` pixels between the letters of `text`, or none where it breaks them.
QFont spacedFor(QFont font, double spacing, const QString& text);

/// Drops the letter spacing of `label`'s font while its text would be cut apart by it, and
/// raises a light weight to the regular one for such text; gives both back once the text takes
/// them again.
void fitFontToScript(QLabel* label);

/// Shows `text` on `label` with `spacing` pixels between its letters where the text allows it.
void setSpacedText(QLabel* label, const QString& text, double spacing);

/// An event filter for the application that keeps the letters of every label's text joined
/// (fitFontToScript), whatever text or font was set on it last: labels are checked as they
/// paint, so a text set after its style is caught before it shows.
class LabelSpacingFilter : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace meridale
