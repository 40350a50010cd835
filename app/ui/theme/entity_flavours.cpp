/*
 * Maps the colour and icon keys stored on an entity to swatches and glyph names, and derives a
 * text colour and a gradient from a colour. Both lookups scan constant tables, and an unknown key
 * yields nothing instead of a default. The two getIcon overloads decide in the same order: a
 * stored key first, then the place glyph for a missing or blank name, then a random table entry.
 * They differ only in where the random index comes from.
 */
#include "app/ui/theme/entity_flavours.h"

#include <cmath>

#include "app/ui/theme/seeded_draw.h"
#include "packages/tamsel_ui/color_tamsel.h"

namespace meridale {

namespace EntityFlavours {

// The header's extern declaration gives this const table external linkage. Entities store the key
// strings, so renaming one makes colorForKey return nullptr for entities that still hold the old
// key.
const std::array<ColorFlavour, 11> kColorKeys{{
    {"tomato",
     "red",
     {0xFFFFEBEE, 0xFFFFCDD2, 0xFFEF9A9A, 0xFFE57373, 0xFFEF5350, 0xFFF44336, 0xFFE53935,
      0xFFD32F2F, 0xFFC62828, 0xFFB71C1C}},
    {"tangerine",
     "orange",
     {0xFFFFF3E0, 0xFFFFE0B2, 0xFFFFCC80, 0xFFFFB74D, 0xFFFFA726, 0xFFFF9800, 0xFFFB8C00,
      0xFFF57C00, 0xFFEF6C00, 0xFFE65100}},
    {"banana",
     "yellow",
     {0xFFFFFDE7, 0xFFFFF9C4, 0xFFFFF59D, 0xFFFFF176, 0xFFFFEE58, 0xFFFFEB3B, 0xFFFDD835,
      0xFFFBC02D, 0xFFF9A825, 0xFFF57F17}},
    {"basil",
     "green",
     {0xFFE8F5E9, 0xFFC8E6C9, 0xFFA5D6A7, 0xFF81C784, 0xFF66BB6A, 0xFF4CAF50, 0xFF43A047,
      0xFF388E3C, 0xFF2E7D32, 0xFF1B5E20}},
    {"sage",
     "light green",
     {0xFFF1F8E9, 0xFFDCEDC8, 0xFFC5E1A5, 0xFFAED581, 0xFF9CCC65, 0xFF8BC34A, 0xFF7CB342,
      0xFF689F38, 0xFF558B2F, 0xFF33691E}},
    {"peacock",
     "teal",
     {0xFFE0F2F1, 0xFFB2DFDB, 0xFF80CBC4, 0xFF4DB6AC, 0xFF26A69A, 0xFF009688, 0xFF00897B,
      0xFF00796B, 0xFF00695C, 0xFF004D40}},
    {"blueberry",
     "blue",
     {0xFFE3F2FD, 0xFFBBDEFB, 0xFF90CAF9, 0xFF64B5F6, 0xFF42A5F5, 0xFF2196F3, 0xFF1E88E5,
      0xFF1976D2, 0xFF1565C0, 0xFF0D47A1}},
    {"lavender",
     "purple",
     {0xFFF3E5F5, 0xFFE1BEE7, 0xFFCE93D8, 0xFFBA68C8, 0xFFAB47BC, 0xFF9C27B0, 0xFF8E24AA,
      0xFF7B1FA2, 0xFF6A1B9A, 0xFF4A148C}},
    {"grape",
     "deep purple",
     {0xFFEDE7F6, 0xFFD1C4E9, 0xFFB39DDB, 0xFF9575CD, 0xFF7E57C2, 0xFF673AB7, 0xFF5E35B1,
      0xFF512DA8, 0xFF4527A0, 0xFF311B92}},
    {"flamingo",
     "pink",
     {0xFFFCE4EC, 0xFFF8BBD0, 0xFFF48FB1, 0xFFF06292, 0xFFEC407A, 0xFFE91E63, 0xFFD81B60,
      0xFFC2185B, 0xFFAD1457, 0xFF880E4F}},
    {"graphite",
     "grey",
     {0xFFFAFAFA, 0xFFF5F5F5, 0xFFEEEEEE, 0xFFE0E0E0, 0xFFBDBDBD, 0xFF9E9E9E, 0xFF757575,
      0xFF616161, 0xFF424242, 0xFF212121}},
}};

// The comparison is exact and case-sensitive. The pointer leads into the static table, so it stays
// valid and the caller must not delete it.
const ColorFlavour* colorForKey(const QString& key) {
  for (const auto& flavour : kColorKeys)
    if (key == QLatin1String(flavour.key)) return &flavour;
  return nullptr;
}

std::optional<QString> glyphForKey(const QString& key) {
  for (const auto& flavour : kIconKeys)
    if (key == QLatin1String(flavour.key)) return QString::fromLatin1(flavour.glyph);
  return std::nullopt;
}

}  // namespace EntityFlavours

std::optional<QString> getEffectiveIconKey(const std::optional<QString>& iconKey,
                                           const std::optional<QString>& name,
                                           QRandomGenerator& random) {
  // A stored key is returned unchecked, even one outside the table. Neither this return nor the
  // next advances `random`.
  if (iconKey) return iconKey;
  if (!name || name->trimmed().isEmpty()) return std::nullopt;
  const auto& keys = EntityFlavours::kIconKeys;
  // bounded() excludes its upper limit, so the 14 entries give indexes 0 to 13.
  return QString::fromLatin1(keys[random.bounded(int(keys.size()))].key);
}

std::optional<QString> getIcon(const std::optional<QString>& iconKey,
                               const std::optional<QString>& name, QRandomGenerator& random) {
  const auto key = getEffectiveIconKey(iconKey, name, random);
  if (!key) return QString::fromLatin1(EntityFlavours::kPlaceGlyph);
  // A drawn key is always in the table, so an empty result here can only come from an unknown
  // stored key.
  return EntityFlavours::glyphForKey(*key);
}

std::optional<QString> getIcon(const std::optional<QString>& iconKey,
                               const std::optional<QString>& name, quint32 seed) {
  if (iconKey) return EntityFlavours::glyphForKey(*iconKey);
  if (!name || name->trimmed().isEmpty()) return QString::fromLatin1(EntityFlavours::kPlaceGlyph);
  // The draw is an index into the table, so reordering or resizing kIconKeys changes which glyph a
  // given seed shows.
  const auto& keys = EntityFlavours::kIconKeys;
  return EntityFlavours::glyphForKey(
      QString::fromLatin1(keys[seededBoundedDraw(seed, quint32(keys.size()))].key));
}

std::optional<QColor> getContrastingColor(const std::optional<QColor>& color) {
  if (!color) return std::nullopt;
  // Undoes the sRGB transfer curve for a channel in 0 to 1, since luminance is a weighted sum of
  // linear light.
  auto linear = [](double c) {
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  const QColor rgb = color->toRgb();
  const double l =
      0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) + 0.0722 * linear(rgb.blueF());
  // The border lies near L = 0.337. Grey 0x9E has L of about 0.342, and 0.392² = 0.154 gives
  // black; grey 0x75 has about 0.178, and 0.228² = 0.052 gives white. Alpha plays no part.
  const bool light = (l + 0.05) * (l + 0.05) > 0.15;
  return QColor(light ? Qt::black : Qt::white);
}

// The points are in the coordinates of the painter that fills with the gradient, not fractions of
// the shape.
QLinearGradient flavourGradient(const QColor& color, const QPointF& top, const QPointF& bottom) {
  QLinearGradient gradient(top, bottom);
  gradient.setColorAt(0, ColorTamsel::shade(color, 200));
  gradient.setColorAt(1, color);
  return gradient;
}

}  // namespace meridale
