/*
 * Finds and extracts a picture from clipboard or drop data. firstSupportedFormat() walks the
 * format table and asks canProvide() about each entry; retrieveFileFromItem() then gets the bytes.
 * A picture can come as raw bytes of a format, as a single local file, or as a decoded image,
 * which counts only as PNG. Retrieval tries the local file first, so that its own name is kept.
 */
#include "app/ui/kit/supported_image_formats.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QMimeData>
#include <QMimeDatabase>
#include <QUrl>
#include <stdexcept>

namespace meridale {

namespace {

// The one local file the data names, or an empty path.
QString singleLocalFile(const QMimeData& data) {
  if (!data.hasUrls()) return {};
  const QList<QUrl> urls = data.urls();
  // Several URLs or a remote one count as no file, so callers fall through to the other sources.
  if (urls.size() != 1 || !urls.front().isLocalFile()) return {};
  return urls.front().toLocalFile();
}

bool fileIsOfFormat(const QString& path, const SupportedImageFormat& format) {
  // Matching by extension alone judges the type without opening the file.
  const QMimeType type = QMimeDatabase().mimeTypeForFile(path, QMimeDatabase::MatchExtension);
  return type.inherits(QLatin1String(format.mimeType));
}

QString windowsClipboardType(const char* name) {
  // Qt's MIME spelling for a native Windows clipboard format: "JFIF" becomes
  // application/x-qt-windows-mime;value="JFIF".
  return QStringLiteral("application/x-qt-windows-mime;value=\"%1\"").arg(QLatin1String(name));
}

// The bytes of `format` the data holds as such, under its MIME type or its Windows name.
std::optional<QByteArray> formatBytes(const QMimeData& data, const SupportedImageFormat& format) {
  if (data.hasFormat(QLatin1String(format.mimeType)))
    return data.data(QLatin1String(format.mimeType));
  if (format.windowsName && data.hasFormat(windowsClipboardType(format.windowsName)))
    return data.data(windowsClipboardType(format.windowsName));
  return std::nullopt;
}

bool isPng(const SupportedImageFormat& format) {
  // Depends on PNG staying the second row of the table. This compares the key's address, not its
  // text, so formats should come from supportedImageFormats.
  return format.key == supportedImageFormats[1].key;
}

bool canProvide(const QMimeData& data, const SupportedImageFormat& format) {
  if (formatBytes(data, format)) return true;
  const QString file = singleLocalFile(data);
  if (!file.isEmpty() && fileIsOfFormat(file, format)) return true;
  // A decoded image has no format of its own and can be encoded as PNG, so it satisfies that entry
  // alone.
  return isPng(format) && data.hasImage();
}

RetrievedFile readLocalFile(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    qDebug().noquote() << "Error reading dropped image: " + file.errorString();
    throw std::runtime_error("Error reading dropped image: " + file.errorString().toStdString());
  }
  return {QFileInfo(path).fileName(), file.readAll()};
}

QByteArray encodePng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

}  // namespace

int itemCount(const QMimeData& data) {
  // URLs take precedence over other formats: three URLs give 3, while plain text offered in
  // several formats gives 1.
  if (data.hasUrls()) return int(data.urls().size());
  return data.formats().isEmpty() ? 0 : 1;
}

const SupportedImageFormat* firstSupportedFormat(const QMimeData& data) {
  for (const SupportedImageFormat& format : supportedImageFormats)
    if (canProvide(data, format)) return &format;
  return nullptr;
}

std::optional<RetrievedFile> retrieveFileFromItem(const QMimeData& data,
                                                  const SupportedImageFormat* format) {
  const QString file = singleLocalFile(data);
  // Without a requested format a single local file is read whatever its type; with one, a file of
  // another type is passed over and the data itself is tried.
  if (!file.isEmpty() && (!format || fileIsOfFormat(file, *format))) return readLocalFile(file);
  if (!format) format = firstSupportedFormat(data);
  if (!format) return std::nullopt;
  if (auto bytes = formatBytes(data, *format))
    return RetrievedFile{QLatin1String(kDroppedImageName), std::move(*bytes)};
  if (isPng(*format) && data.hasImage()) {
    const QImage image = qvariant_cast<QImage>(data.imageData());
    // An image that does not convert to a valid QImage ends in no result rather than an empty
    // file.
    if (!image.isNull()) return RetrievedFile{QLatin1String(kDroppedImageName), encodePng(image)};
  }
  return std::nullopt;
}

}  // namespace meridale
