/*
 * Takes locations apart and puts them together as plain text work, without knowing the route
 * table. Reading splits at the separators first and decodes each piece afterwards; writing encodes
 * each value before joining. Keeping to that order is what lets a value containing "/" or "&"
 * survive the round trip.
 */
#include "app/routing/route_location.h"

#include <QUrl>
#include <QUrlQuery>
#include <stdexcept>

namespace meridale {

namespace {

QString decoded(QStringView segment) { return QUrl::fromPercentEncoding(segment.toUtf8()); }

}  // namespace

ParsedLocation parseLocation(const QString& location) {
  ParsedLocation parsed;
  QStringView rest(location);
  // The fragment goes first, so a "?" after the "#" is not taken for a query.
  if (const qsizetype hash = rest.indexOf(u'#'); hash >= 0) rest = rest.left(hash);
  QStringView path = rest;
  if (const qsizetype question = rest.indexOf(u'?'); question >= 0) {
    path = rest.left(question);
    const QUrlQuery query(rest.mid(question + 1).toString());
    // The map keeps one value per key, so "a=1&a=2" ends as 2.
    for (const auto& [key, value] : query.queryItems(QUrl::FullyDecoded))
      parsed.query.insert(key, value);
  }
  // The joined path no longer shows where segments end: "/a%2Fb" becomes "/a/b" here, while
  // pathSegments still gives one segment. Match routes on the segments.
  QString joined;
  for (QStringView segment : path.split(u'/', Qt::SkipEmptyParts)) {
    joined += u'/';
    joined += decoded(segment);
  }
  parsed.path = joined.isEmpty() ? QStringLiteral("/") : joined;
  return parsed;
}

QStringList pathSegments(const QString& location) {
  QStringView path(location);
  if (const qsizetype cut = path.indexOf(u'#'); cut >= 0) path = path.left(cut);
  if (const qsizetype cut = path.indexOf(u'?'); cut >= 0) path = path.left(cut);
  QStringList segments;
  for (QStringView segment : path.split(u'/', Qt::SkipEmptyParts)) segments << decoded(segment);
  return segments;
}

QString joinRoutePath(const QString& parent, const QString& child) {
  QStringView head(parent);
  QStringView tail(child);
  while (head.endsWith(u'/')) head.chop(1);
  while (tail.startsWith(u'/')) tail = tail.mid(1);
  // An empty parent gives an absolute path: "" and "home" make "/home".
  return head.toString() + u'/' + tail.toString();
}

bool matchRouteSegments(const QStringList& pattern, const QStringList& segments,
                        QMap<QString, QString>& params) {
  if (pattern.size() != segments.size()) return false;
  for (qsizetype i = 0; i < pattern.size(); ++i) {
    const QString& expected = pattern[i];
    if (expected.startsWith(u':'))
      params.insert(expected.mid(1), segments[i]);
    else if (expected != segments[i])
      return false;
  }
  return true;
}

QString fillRouteTemplate(const QString& fullPath, const QMap<QString, QString>& params) {
  QString location;
  for (QStringView segment : QStringView(fullPath).split(u'/', Qt::SkipEmptyParts)) {
    location += u'/';
    if (!segment.startsWith(u':')) {
      location += segment;
      continue;
    }
    const QString name = segment.mid(1).toString();
    const auto it = params.find(name);
    if (it == params.end())
      throw std::invalid_argument("missing path parameter \"" + name.toStdString() + "\" for " +
                                  fullPath.toStdString());
    // Encoding keeps the value in one segment: "a/b" becomes "a%2Fb".
    location += QString::fromUtf8(QUrl::toPercentEncoding(*it));
  }
  return location.isEmpty() ? QStringLiteral("/") : location;
}

QString withQuery(const QString& location, const QMap<QString, QString>& query) {
  if (query.isEmpty()) return location;
  // QUrlQuery reads a "%" in its input as an escape, so the value "%41" has to go in as "%2541" to
  // come back unchanged and not as "A". The "?" is added unconditionally, so location must not
  // have a query yet.
  QUrlQuery encoded;
  for (auto it = query.begin(); it != query.end(); ++it)
    encoded.addQueryItem(QString::fromUtf8(QUrl::toPercentEncoding(it.key())),
                         QString::fromUtf8(QUrl::toPercentEncoding(*it)));
  return location + u'?' + encoded.toString(QUrl::FullyEncoded);
}

}  // namespace meridale
