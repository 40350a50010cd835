/*
 * Copies an SVG from an XML reader to a writer token by token and swaps the paints of elements
 * whose id is in the colour map. `apply` runs the pass and handles the fill and stroke attributes,
 * while recolourStyle handles those inside a style attribute. Both ask `substitute` for the
 * colour.
 */
#include "app/ui/reminders/svg_id_color_mapper.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

namespace meridale {

namespace {

bool isPaintAttribute(QStringView name) { return name == u"fill" || name == u"stroke"; }

// An SVG colour with its opacity apart: "#rrggbb" and a separate opacity attribute.
QString svgColor(const QColor& color) { return color.name(QColor::HexRgb); }

// Rewrites "fill:…" and "stroke:…" inside a style attribute.
QString recolourStyle(const SvgIdColorMapper& mapper, const std::optional<QString>& id,
                      const QString& element, const QString& style) {
  // With the element's id mapped to #ff8800, "fill:#000;opacity:.5" becomes
  // "fill:#ff8800;opacity:.5". Empty parts are dropped, so a trailing semicolon disappears.
  QStringList declarations = style.split(';', Qt::SkipEmptyParts);
  for (QString& declaration : declarations) {
    const qsizetype colon = declaration.indexOf(':');
    if (colon < 0) continue;
    const QString property = declaration.left(colon).trimmed();
    if (!isPaintAttribute(property)) continue;
    const QColor own(declaration.mid(colon + 1).trimmed());
    const QColor mapped = mapper.substitute(id, element, property, own);
    // A declaration whose colour stays the same keeps its original spelling.
    if (mapped != own) declaration = property + ':' + svgColor(mapped);
  }
  return declarations.join(';');
}

}  // namespace

QColor SvgIdColorMapper::substitute(const std::optional<QString>& id,
                                    const QString& /*elementName*/, const QString& attributeName,
                                    const QColor& color) const {
  if (!id || !isPaintAttribute(attributeName)) return color;
  const auto it = m_colors.find(*id);
  return it == m_colors.end() ? color : it->second;
}

QByteArray SvgIdColorMapper::apply(const QByteArray& svg) const {
  QByteArray out;
  QXmlStreamReader reader(svg);
  QXmlStreamWriter writer(&out);
  while (!reader.atEnd()) {
    reader.readNext();
    if (reader.tokenType() != QXmlStreamReader::StartElement) {
      // A parse error gives an Invalid token, which is not written; atEnd() then ends the loop.
      // End elements pass through here and close what writeStartElement opened.
      if (reader.tokenType() != QXmlStreamReader::Invalid) writer.writeCurrentToken(reader);
      continue;
    }
    const QString element = reader.name().toString();
    std::optional<QString> id;
    if (reader.attributes().hasAttribute("id")) id = reader.attributes().value("id").toString();
    const bool mapped = id && m_colors.contains(*id);
    writer.writeStartElement(reader.namespaceUri().toString(), element);
    if (reader.namespaceDeclarations().size() > 0)
      for (const auto& ns : reader.namespaceDeclarations())
        writer.writeNamespace(ns.namespaceUri().toString(), ns.prefix().toString());
    bool sawFill = false;
    for (const QXmlStreamAttribute& attribute : reader.attributes()) {
      const QString name = attribute.qualifiedName().toString();
      QString value = attribute.value().toString();
      // A paint of "none" is kept, so parts meant to stay unpainted do.
      if (mapped && isPaintAttribute(name) && value != "none") {
        value = svgColor(substitute(id, element, name, QColor(value)));
        // A fill of "none" leaves this false; the later test for the attribute itself prevents a
        // second fill.
        sawFill = sawFill || name == "fill";
      } else if (mapped && name == "style") {
        value = recolourStyle(*this, id, element, value);
      }
      writer.writeAttribute(name, value);
    }
    // An element without a fill of its own paints black (or inherits): give it the colour.
    if (mapped && !sawFill && !reader.attributes().hasAttribute("fill"))
      writer.writeAttribute("fill", svgColor(substitute(id, element, "fill", Qt::black)));
  }
  // The output is cut short at the error, so it is dropped in favour of the input.
  if (reader.hasError()) return svg;
  return out;
}

}  // namespace meridale
