/*
 * Opens a table by its resource path, reads it whole and parses it into JSON that keeps the key
 * order of the file.
 */
#include "packages/core/resources/reference_resource.h"

#include <QFile>
#include <QString>
#include <stdexcept>
#include <string>

// Resources of a static library are only registered when something names them.
static void registerReferenceTables() { Q_INIT_RESOURCE(reference_tables); }

namespace meridale {

nlohmann::ordered_json readReferenceResource(const char* fileName) {
  // The static initialiser runs the registration once, before the first open, which would not find
  // the file without it.
  static const bool registered = (registerReferenceTables(), true);
  (void)registered;

  QFile file(QStringLiteral(":/meridale/reference/") + QString::fromUtf8(fileName));
  if (!file.open(QIODevice::ReadOnly))
    throw std::runtime_error(std::string("Missing reference table ") + fileName);
  const QByteArray bytes = file.readAll();
  try {
    return nlohmann::ordered_json::parse(bytes.cbegin(), bytes.cend());
  } catch (const nlohmann::json::parse_error& error) {
    // Adds the file name, which the parser's own message does not have.
    throw std::runtime_error(std::string("Unreadable reference table ") + fileName + ": " +
                             error.what());
  }
}

}  // namespace meridale
