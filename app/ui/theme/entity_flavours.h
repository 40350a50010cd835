#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRandomGenerator>
#include <QString>
#include <array>
#include <optional>

namespace meridale {

// The vocabulary of colour keys and icon keys an entity stores, and what they show.
namespace EntityFlavours {

struct IconFlavour {
  const char* key;
  const char* glyph;  // Material icon glyph name
};
inline constexpr std::array<IconFlavour, 14> kIconKeys{{
    {"face1", "face"},
    {"face2", "face_2"},
    {"face3", "face_3"},
    {"face4", "face_4"},
    {"face5", "face_5"},
    {"face6", "face_6"},
    {"holiday", "beach_access"},
    {"birthday", "cake"},
    {"anniversary", "favorite"},
    {"work", "work"},
    {"school", "school"},
    {"travel", "flight"},
    {"shopping", "shopping_cart"},
    {"sports", "sports"},
}};
// Shown for an entity with neither an icon key nor a usable name.
inline constexpr const char* kPlaceGlyph = "place";

struct ColorFlavour {
  const char* key;
  const char* swatch;
  // Shades 50, 100, 200 … 900 of the swatch; index 5 is the primary shade.
  std::array<QRgb, 10> shades;
  QColor primary() const { return QColor(shades[5]); }
};
extern const std::array<ColorFlavour, 11> kColorKeys;

// The colour flavour of `key`, or nullptr for a key not in the table.
const ColorFlavour* colorForKey(const QString& key);
// The glyph of an icon key, or nothing for a key not in the table.
std::optional<QString> glyphForKey(const QString& key);

}  // namespace EntityFlavours

// The entity's icon key when it has one; nothing when it has none and its name is
// absent or blank; else a key drawn uniformly from the table with `random`.
std::optional<QString> getEffectiveIconKey(const std::optional<QString>& iconKey,
                                           const std::optional<QString>& name,
                                           QRandomGenerator& random);
// The glyph to show: the place glyph without icon key and usable name, else the
// glyph of getEffectiveIconKey; nothing for an icon key outside the table.
std::optional<QString> getIcon(const std::optional<QString>& iconKey,
                               const std::optional<QString>& name, QRandomGenerator& random);
// The same with a generator seeded with `seed`, drawn without making one.
std::optional<QString> getIcon(const std::optional<QString>& iconKey,
                               const std::optional<QString>& name, quint32 seed);
// Black on colours that count as light ((L + 0.05)² > 0.15, L the WCAG relative
// luminance), white on others; nothing for nothing.
std::optional<QColor> getContrastingColor(const std::optional<QColor>& color);
// The fill of an entity's coloured disc: `color` shaded lighter at `top`, itself at `bottom`.
QLinearGradient flavourGradient(const QColor& color, const QPointF& top, const QPointF& bottom);

}  // namespace meridale
