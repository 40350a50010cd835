#pragma once

#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

class QMimeData;

namespace meridale {

/// One picture format the app takes from the clipboard and from drops.
struct SupportedImageFormat {
  const char* key;          // "jpeg" …, also the file extension offered
  const char* macTypeId;    // "public.jpeg" …
  const char* mimeType;     // "image/jpeg" …
  const char* windowsName;  // the Windows clipboard's own name, or nullptr
};

/// The formats in the order of preference: when several are offered, the first wins.
inline constexpr std::array<SupportedImageFormat, 4> supportedImageFormats{{
    {"jpeg", "public.jpeg", "image/jpeg", "JFIF"},
    {"png", "public.png", "image/png", "PNG"},
    {"bmp", "com.microsoft.bmp", "image/bmp", nullptr},
    {"gif", "com.compuserve.gif", "image/gif", "GIF"},
}};

/// Named by a pasted or dropped picture that comes without a file of its own.
inline constexpr const char* kDroppedImageName = "dropped_image.png";

/// A file read from the clipboard or a drop: its base name and all its bytes.
struct RetrievedFile {
  QString name;
  QByteArray bytes;
};

/// How many items a drag or clipboard holds: one per URL, else one when it holds anything.
int itemCount(const QMimeData& data);

/// The first supported format, in table order, that `data` can provide: as data of that
/// type, as one local file of that type (judged by its name), or, for PNG, as an image.
const SupportedImageFormat* firstSupportedFormat(const QMimeData& data);

/// The file `data` holds: one local file gives its bytes and name; else the data of
/// `format` (or of the first supported format when none is given) or else its image as PNG,
/// named kDroppedImageName. None when it holds no picture. Throws std::runtime_error when a
/// local file cannot be read, after printing "Error reading dropped image: " and the error.
std::optional<RetrievedFile> retrieveFileFromItem(const QMimeData& data,
                                                  const SupportedImageFormat* format = nullptr);

}  // namespace meridale
