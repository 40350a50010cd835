#include "app/ui/theme/letter_spacing.h"

#include <QLabel>

namespace meridale {

namespace {

bool breaksApart(QChar::Script script) {
  switch (script) {
    case QChar::Script_Arabic:
    case QChar::Script_Syriac:
    case QChar::Script_Nko:
    case QChar::Script_Mongolian:
    case QChar::Script_Mandaic:
    case QChar::Script_Adlam:
    case QChar::Script_HanifiRohingya:
    case QChar::Script_Devanagari:
    case QChar::Script_Bengali:
    case QChar::Script_Gurmukhi:
    case QChar::Script_Tibetan:
      return true;
    default:
      return false;
  }
}

}  // namespace

bool takesLetterSpacing(const QString& text) {
  for (const char32_t letter : text.toUcs4())
    if (breaksApart(QChar::script(letter))) return false;
  return true;
}

QFont spacedFor(QFont font, double spacing, const QString& text) {
  font.setLetterSpacing(QFont::AbsoluteSpacing, takesLetterSpacing(text) ? spacing : 0);
  return font;
}

void setSpacedText(QLabel* label, const QString& text, double spacing) {
  label->setFont(spacedFor(label->font(), spacing, text));
  label->setText(text);
}

}  // namespace meridale
