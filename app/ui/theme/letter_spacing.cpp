#include "app/ui/theme/letter_spacing.h"

#include <QEvent>
#include <QLabel>
#include <QVariant>

namespace meridale {

namespace {

// The spacing a label's font had before the label dropped it for its text.
constexpr const char* kStyleSpacing = "meridaleStyleSpacing";
constexpr const char* kStyleWeight = "meridaleStyleWeight";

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

void fitFontToScript(QLabel* label) {
  QFont font = label->font();
  const bool joined = !takesLetterSpacing(label->text());
  bool changed = false;
  if (font.letterSpacingType() == QFont::AbsoluteSpacing) {
    const double spacing = font.letterSpacing();
    const QVariant aside = label->property(kStyleSpacing);
    if (joined && spacing != 0) {
      label->setProperty(kStyleSpacing, spacing);
      font.setLetterSpacing(QFont::AbsoluteSpacing, 0);
      changed = true;
    } else if (!joined && aside.isValid()) {
      label->setProperty(kStyleSpacing, QVariant());
      // A font set meanwhile with a spacing of its own keeps it.
      if (spacing == 0) {
        font.setLetterSpacing(QFont::AbsoluteSpacing, aside.toDouble());
        changed = true;
      }
    }
  }
  // The light faces here have no Arabic letters, and the system's fallback for a light weight
  // is a monospaced face whose letters stand apart: these scripts take the regular weight.
  const QVariant asideWeight = label->property(kStyleWeight);
  if (joined && font.weight() < QFont::Normal) {
    label->setProperty(kStyleWeight, int(font.weight()));
    font.setWeight(QFont::Normal);
    changed = true;
  } else if (!joined && asideWeight.isValid()) {
    label->setProperty(kStyleWeight, QVariant());
    if (font.weight() == QFont::Normal) {
      font.setWeight(QFont::Weight(asideWeight.toInt()));
      changed = true;
    }
  }
  if (changed) label->setFont(font);
}

void setSpacedText(QLabel* label, const QString& text, double spacing) {
  QFont font = label->font();
  font.setLetterSpacing(QFont::AbsoluteSpacing, spacing);
  label->setFont(font);
  label->setText(text);
  fitFontToScript(label);
}

bool LabelSpacingFilter::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Paint)
    if (auto* label = qobject_cast<QLabel*>(watched)) fitFontToScript(label);
  return QObject::eventFilter(watched, event);
}

}  // namespace meridale
