#pragma once

#include <QByteArray>
#include <QColor>
#include <QString>
#include <map>
#include <optional>

namespace meridale {

/// Recolours the elements of a vector picture by their identifier.
class SvgIdColorMapper {
 public:
  explicit SvgIdColorMapper(std::map<QString, QColor> colors) : m_colors(std::move(colors)) {}

  /// The mapped colour when `id` is a key and the attribute is "fill" or "stroke"; otherwise
  /// the picture's own colour.
  QColor substitute(const std::optional<QString>& id, const QString& elementName,
                    const QString& attributeName, const QColor& color) const;

  /// The picture with the fill and stroke of each mapped element (attributes and style
  /// properties) replaced. A picture that is not well-formed comes back unchanged.
  QByteArray apply(const QByteArray& svg) const;

 private:
  std::map<QString, QColor> m_colors;
};

}  // namespace meridale
