#pragma once

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QMimeData>
#include <QTemporaryDir>
#include <QUrl>
#include <memory>
#include <vector>

#include "app/pages/entity/editors/picture_services.h"
#include "app/ui/image_picking/image_picker.h"

// Stand-ins for the picture pickers, the upload and the statistics, and the bytes and drag
// data the picture tests feed in.
namespace meridale::editors_test {

inline QByteArray encodedImage(const char* format, QColor color = QColor(0x2196F3)) {
  QImage image(8, 8, QImage::Format_RGB32);
  image.fill(color);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

// Hands out the path it is given, or none for a cancelled dialog.
class FakePicker : public ImagePicker {
 public:
  QCoro::Task<std::optional<QString>> pick(QWidget*, QSize) override {
    ++picks;
    // A copy: co_return of an lvalue moves it out.
    std::optional<QString> picked = path;
    co_return picked;
  }
  std::optional<QString> path;
  int picks = 0;
};

struct UploadCall {
  QByteArray bytes;
  QString fileName;
  QString folder;
  QString uploader;
};

// Records every upload, uploads and deletions, and answers with an address or none.
struct PictureFakes {
  PictureServices services(AppManager* appManager) {
    PictureServices s;
    s.appManager = appManager;
    s.picker = &picker;
    s.upload = [this](QPointer<QWidget>, QByteArray bytes, QString fileName, QString folder,
                      QString uploader) -> QCoro::Task<UploadResult> {
      uploads.push_back({bytes, fileName, folder, uploader});
      co_return cancelUpload ? std::nullopt
                             : std::optional<QString>("https://files.test/" + fileName);
    };
    s.removeUpload = [this](std::string path) -> QCoro::Task<> {
      removed.push_back(path);
      co_return;
    };
    s.clipboard = [this] { return clipboard.get(); };
    s.recordPictureChanged = [this] { ++statistics; };
    s.saveEntity = [this](Entity entity) -> QCoro::Task<bool> {
      if (refuseSave) co_return false;
      saved.emplace_back(std::move(entity));
      co_return true;
    };
    return s;
  }

  // Drag data naming files of the temporary folder, written with the given bytes.
  std::unique_ptr<QMimeData> files(const std::vector<std::pair<QString, QByteArray>>& named) {
    auto data = std::make_unique<QMimeData>();
    QList<QUrl> urls;
    for (const auto& [name, bytes] : named) {
      QFile file(dir.path() + "/" + name);
      file.open(QIODevice::WriteOnly);
      file.write(bytes);
      urls << QUrl::fromLocalFile(file.fileName());
    }
    data->setUrls(urls);
    return data;
  }

  QTemporaryDir dir;
  FakePicker picker;
  std::vector<UploadCall> uploads;
  std::vector<std::string> removed;
  std::vector<Entity> saved;
  std::unique_ptr<QMimeData> clipboard = std::make_unique<QMimeData>();
  int statistics = 0;
  bool cancelUpload = false;
  bool refuseSave = false;
};

}  // namespace meridale::editors_test
