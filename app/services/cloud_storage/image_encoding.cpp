/*
 * Translates between file extensions and the encodings of stored pictures: a table folds several
 * spellings into one encoding, and each encoding has one name, so "jpg" and ".jpeg" both end as
 * "jpeg".
 */
#include "app/services/cloud_storage/image_encoding.h"

#include <array>
#include <utility>

namespace meridale {

ImageEncoding imageEncodingFromExtension(const std::string& extension) {
  static const std::array<std::pair<const char*, ImageEncoding>, 10> kTable{{
      {".jpg", ImageEncoding::jpeg},
      {".jpeg", ImageEncoding::jpeg},
      {"jpg", ImageEncoding::jpeg},
      {"jpeg", ImageEncoding::jpeg},
      {"png", ImageEncoding::png},
      {".png", ImageEncoding::png},
      {"gif", ImageEncoding::gif},
      {".gif", ImageEncoding::gif},
      {"bmp", ImageEncoding::bmp},
      {".bmp", ImageEncoding::bmp},
  }};
  // The whole string must match, so a different case or a trailing space falls through to the
  // throw.
  for (const auto& [name, encoding] : kTable) {
    if (extension == name) return encoding;
  }
  throw UnsupportedImageExtension(extension);
}

std::string imageEncodingName(ImageEncoding encoding) {
  switch (encoding) {
    case ImageEncoding::jpeg:
      return "jpeg";
    case ImageEncoding::png:
      return "png";
    case ImageEncoding::gif:
      return "gif";
    case ImageEncoding::bmp:
      return "bmp";
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return "png";
}

}  // namespace meridale
