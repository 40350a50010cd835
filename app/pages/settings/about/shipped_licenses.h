#pragma once

#include <QList>
#include <QString>

namespace meridale {

/// One library, font or data set the application ships or links, with its licence texts.
struct ShippedLicense {
  QString name;
  /// The installed Debian version; empty when it was not known at configure time.
  QString version;
  /// The resource holding its copyright and licence texts.
  QString resourcePath;

  /// The copyright and licence texts; empty when the resource is missing.
  QString text() const;
};

/// The licences collected from the Debian copyright files when the build was configured, in
/// the order of the list; empty when the resource is missing.
QList<ShippedLicense> shippedLicenses();

/// Reads an index of "name<TAB>version<TAB>file" lines; files are taken relative to `folder`.
/// Lines without three fields are skipped.
QList<ShippedLicense> parseLicenseIndex(const QString& index, const QString& folder);

}  // namespace meridale
