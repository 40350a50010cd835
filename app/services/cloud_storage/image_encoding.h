#pragma once

#include <stdexcept>
#include <string>

namespace meridale {

/// The formats a stored picture is written in. The name is both the file's extension and the
/// subtype of its content type.
enum class ImageEncoding { jpeg, png, gif, bmp };

/// Thrown for an extension that names no ImageEncoding.
class UnsupportedImageExtension : public std::invalid_argument {
 public:
  explicit UnsupportedImageExtension(const std::string& extension)
      : std::invalid_argument("Unsupported image extension/type: " + extension) {}
};

/// The encoding of an extension with or without its dot ("jpg", ".jpeg" …). The comparison is
/// exact: ".JPG" and other formats throw UnsupportedImageExtension.
ImageEncoding imageEncodingFromExtension(const std::string& extension);

/// "jpeg", "png", "gif" or "bmp".
std::string imageEncodingName(ImageEncoding encoding);

}  // namespace meridale
