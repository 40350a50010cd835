#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

namespace meridale {

/// A location split into its decoded path and its query parameters.
struct ParsedLocation {
  QString path;
  QMap<QString, QString> query;
};

/// Splits "/entity/a%20b?id=x" into "/entity/a b" and {id: x}. Segments are decoded one by
/// one, so an encoded "/" stays inside its segment.
ParsedLocation parseLocation(const QString& location);
/// The decoded segments of a location's path (query and fragment cut off), without empty ones.
QStringList pathSegments(const QString& location);
/// A child path joined to its parent's with exactly one "/".
QString joinRoutePath(const QString& parent, const QString& child);
/// Matches decoded path segments against a template's segments; ":name" takes any one
/// segment into params. False leaves params unspecified.
bool matchRouteSegments(const QStringList& pattern, const QStringList& segments,
                        QMap<QString, QString>& params);
/// The template with each ":name" replaced by its encoded parameter; throws
/// std::invalid_argument naming a missing parameter.
QString fillRouteTemplate(const QString& fullPath, const QMap<QString, QString>& params);
/// The location with the query parameters appended; none leaves it unchanged.
QString withQuery(const QString& location, const QMap<QString, QString>& query);

}  // namespace meridale
