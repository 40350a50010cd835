/*
 * Checks the clipboard writers by reading back what they left on the application's clipboard,
 * which needs a QGuiApplication to exist. The tests share that clipboard, so each writes its own
 * content first.
 */
#include "platform/share/share_clipboard.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>

namespace meridale {
namespace {

QByteArray pngOf(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

TEST(ShareClipboardTest, TextIsOnePlainTextItem) {
  ShareClipboard::writeText("Berlin - 10:30 AM\n👉🏻 View more");
  const QMimeData* item = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(item);
  EXPECT_EQ(item->text(), "Berlin - 10:30 AM\n👉🏻 View more");
  EXPECT_FALSE(item->hasImage());
}

TEST(ShareClipboardTest, PngGoesAsItsBytesAndAsImageData) {
  QImage image(4, 3, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const QByteArray png = pngOf(image);
  ShareClipboard::writePng(png);
  const QMimeData* item = QGuiApplication::clipboard()->mimeData();
  ASSERT_TRUE(item);
  // Equal bytes show that the PNG is passed on as given, not encoded again from the decoded
  // picture.
  EXPECT_EQ(item->data("image/png"), png);
  EXPECT_EQ(qvariant_cast<QImage>(item->imageData()).size(), QSize(4, 3));
}

TEST(ShareClipboardTest, BytesThatAreNoPngAreRefusedAndLeaveTheClipboard) {
  // Known text goes in first, so that the refused write can be seen to leave it in place.
  ShareClipboard::writeText("kept");
  EXPECT_THROW(ShareClipboard::writePng("not a picture"), std::runtime_error);
  EXPECT_EQ(QGuiApplication::clipboard()->text(), "kept");
}

}  // namespace
}  // namespace meridale
