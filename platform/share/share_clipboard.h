#pragma once

#include <QByteArray>
#include <QString>

namespace meridale {

/// Writes of the share actions to the system clipboard, one item each.
namespace ShareClipboard {

inline constexpr const char* kPngMimeType = "image/png";

/// The text as plain text (UTF-8).
void writeText(const QString& text);
/// The PNG bytes as "image/png", with the decoded picture as image data for applications that
/// read only that. Throws std::runtime_error when the bytes are not a PNG picture.
void writePng(const QByteArray& png);

}  // namespace ShareClipboard

}  // namespace meridale
