/*
 * Puts a share's text or picture on the system clipboard as one item, replacing what was there.
 */
#include "platform/share/share_clipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <stdexcept>

namespace meridale {

void ShareClipboard::writeText(const QString& text) {
  auto* item = new QMimeData;
  item->setText(text);
  // The clipboard takes ownership of the item, so it is not deleted here.
  QGuiApplication::clipboard()->setMimeData(item);
}

void ShareClipboard::writePng(const QByteArray& png) {
  QImage picture;
  // Decoded before the clipboard is touched, so a refused picture leaves its contents alone.
  if (!picture.loadFromData(png, "PNG")) throw std::runtime_error("The card image is not a PNG.");
  auto* item = new QMimeData;
  item->setData(kPngMimeType, png);
  item->setImageData(picture);
  QGuiApplication::clipboard()->setMimeData(item);
}

}  // namespace meridale
