/*
 * Reads the licence index and texts from compiled-in resources.
 */
#include "app/pages/settings/about/shipped_licenses.h"

#include <QFile>

// Q_INIT_RESOURCE does not work inside a namespace, so it has this function outside.
static void initShippedLicenses() { Q_INIT_RESOURCE(shipped_licenses); }

namespace meridale {

namespace {

constexpr const char* kLicenseFolder = ":/meridale/licenses";

QString readLicenseResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

}  // namespace

QString ShippedLicense::text() const { return readLicenseResource(resourcePath); }

QList<ShippedLicense> parseLicenseIndex(const QString& index, const QString& folder) {
  QList<ShippedLicense> licenses;
  for (const QString& line : index.split('\n', Qt::SkipEmptyParts)) {
    // Empty fields are kept here, so "Name, tab, tab, file" still has three and passes with an
    // empty version. A missing name or file drops the line.
    const QStringList fields = line.split('\t');
    if (fields.size() != 3 || fields[0].isEmpty() || fields[2].isEmpty()) continue;
    licenses.append({fields[0], fields[1], folder + "/" + fields[2]});
  }
  return licenses;
}

QList<ShippedLicense> shippedLicenses() {
  initShippedLicenses();
  const QString folder = QString::fromLatin1(kLicenseFolder);
  return parseLicenseIndex(readLicenseResource(folder + "/index.tsv"), folder);
}

}  // namespace meridale
