#pragma once

#include <QColor>
#include <QPainter>
#include <QRectF>
#include <QString>

namespace meridale {

class KeptText;

// Draws Material icons by glyph name: from Debian's Material icon font through its
// ligatures, or from our own drawing for the few glyphs the font lacks.
class MaterialIcon {
 public:
  static constexpr const char* kFontFamily = "Material Icons";

  // Chooses the font's file, once. The first icon does it otherwise, but a font registered then
  // makes Qt drop and reopen the fonts opened before it.
  static void prepareFont();

  // Paints glyph `name` filling the square `box` in `color`. Returns false, and
  // paints nothing, for a glyph neither the font nor our drawings have.
  // A font glyph is drawn through `kept` when given, laid out there once.
  static bool paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color,
                    KeptText* kept = nullptr);
  // True when `name` is one of our drawings rather than a glyph of the font.
  static bool hasDrawing(const QString& name);
  // True when `name` can be painted.
  static bool exists(const QString& name);
};

}  // namespace meridale
