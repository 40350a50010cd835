/*
 * Writes a latitude and a longitude as one comma-separated text; both overloads start from the
 * same locale-independent decimal, and one then passes each number through the format.
 */
#include "app/pages/entity/details/coordinates/coordinates_text.h"

#include <charconv>

namespace meridale {

namespace {

QString plainDecimal(double value) {
  char buffer[64];
  // Fixed notation without a precision gives the shortest digits and no exponent, so -74.0 becomes
  // "-74".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed);
  // to_chars writes no terminating zero, so the length comes from the end pointer.
  return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

}  // namespace

QString coordinatesText(double latitude, double longitude) {
  return plainDecimal(latitude) + ", " + plainDecimal(longitude);
}

QString coordinatesText(double latitude, double longitude, const AppNumberFormat& format) {
  return format.plainDecimal(plainDecimal(latitude)) + ", " +
         format.plainDecimal(plainDecimal(longitude));
}

}  // namespace meridale
