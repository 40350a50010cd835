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
  static bool paint(QPainter& painter, const QString& name, const QRectF& box, const QColor& color);
  // A glyph looked up for painting at one size: the lookup (our drawings, then the font's
  // ligatures) costs more than drawing a small icon, and many avatars draw the same few.
  struct Prepared {
    enum class Source { none, drawing, font };
    QString name;
    Source source = Source::none;
    double size = 0;
  };
  static Prepared prepare(const QString& name, double size);
  // Paints a prepared glyph as paint() paints its name; `box` is `glyph.size` high. A font
  // glyph is drawn through `kept` when given, laid out there once.
  static bool paint(QPainter& painter, const Prepared& glyph, const QRectF& box,
                    const QColor& color, KeptText* kept = nullptr);
  // True when `name` can be painted.
  static bool exists(const QString& name);
};

}  // namespace meridale
