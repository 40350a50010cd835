#include "app/ui/theme/material_icon.h"

#include <QFile>
#include <QFont>
#include <QImage>
#include <QSvgRenderer>
#include <QTextLayout>

#include "app/ui/kit/kept_text.h"
#include "app/ui/theme/plain_font_file.h"

// Resources of a static library must be registered by hand, once.
static void initUiResources() { Q_INIT_RESOURCE(ui_resources); }

namespace meridale {

namespace {

QString drawingPath(const QString& name) {
  static const bool registered = (initUiResources(), true);
  Q_UNUSED(registered);
  return ":/meridale/ui/icons/" + name + ".svg";
}

QFont iconFont(double pixelSize) {
  MaterialIcon::prepareFont();
  QFont font(MaterialIcon::kFontFamily);
  font.setPixelSize(std::max(1, int(std::lround(pixelSize))));
  return font;
}

// The font shows a glyph for a name exactly when the name shapes to one ligature. Painting asks
// at the size it draws: each size is a font engine of its own, and each engine costs a match of
// every system font.
bool fontHas(const QString& name, double pixelSize = 24) {
  QTextLayout layout(name, iconFont(pixelSize));
  layout.beginLayout();
  layout.createLine();
  layout.endLayout();
  const auto runs = layout.glyphRuns();
  return runs.size() == 1 && runs.front().glyphIndexes().size() == 1 &&
         runs.front().rawFont().familyName() == MaterialIcon::kFontFamily;
}

}  // namespace

void MaterialIcon::prepareFont() {
  static const bool prepared = (preferPlainFontFile(kFontFamily), true);
  Q_UNUSED(prepared);
}

bool MaterialIcon::exists(const QString& name) {
  return !name.isEmpty() && (QFile::exists(drawingPath(name)) || fontHas(name));
}

MaterialIcon::Prepared MaterialIcon::prepare(const QString& name, double size) {
  if (name.isEmpty()) return {};
  if (QFile::exists(drawingPath(name))) return {name, Prepared::Source::drawing, size};
  if (fontHas(name, size)) return {name, Prepared::Source::font, size};
  return {name, Prepared::Source::none, size};
}

bool MaterialIcon::paint(QPainter& painter, const QString& name, const QRectF& box,
                         const QColor& color) {
  return paint(painter, prepare(name, box.height()), box, color);
}

bool MaterialIcon::paint(QPainter& painter, const Prepared& glyph, const QRectF& box,
                         const QColor& color, KeptText* kept) {
  if (glyph.source == Prepared::Source::drawing) {
    // Render the black drawing, then tint it in the icon colour.
    const qreal dpr = painter.device() ? painter.device()->devicePixelRatioF() : 1.0;
    QImage image((box.size() * dpr).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(dpr);
    image.fill(Qt::transparent);
    {
      QPainter p(&image);
      QSvgRenderer(drawingPath(glyph.name)).render(&p, QRectF(QPointF(), box.size()));
      p.setCompositionMode(QPainter::CompositionMode_SourceIn);
      p.fillRect(QRectF(QPointF(), box.size()), color);
    }
    painter.drawImage(box.topLeft(), image);
    return true;
  }
  if (glyph.source != Prepared::Source::font) return false;
  painter.save();
  painter.setFont(iconFont(box.height()));
  painter.setPen(color);
  if (kept)
    kept->draw(painter, box, Qt::AlignCenter, glyph.name);
  else
    painter.drawText(box, Qt::AlignCenter, glyph.name);
  painter.restore();
  return true;
}

}  // namespace meridale
