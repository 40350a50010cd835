#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QWidget;

namespace meridale {

class ImagePicker;

/// A chosen picture: where it came from and its bytes, at most 2048 pixels each way.
struct PickedImage {
  QString path;
  QByteArray contents;
  /// "image/jpeg", "image/png", "image/gif" or "image/bmp", from the contents.
  QString mimeType;
};

/// Picture files are decoded to at most this size each way.
inline constexpr int kPickedImageMaxPx = 2048;

/// Lets the user choose one JPEG, PNG, GIF or BMP picture through `picker` (the file dialog
/// when null). Never fails: a refused file or a picker failure is shown in a dialog over
/// `context` (none when it is gone) and gives none, like cancelling.
QCoro::Task<std::optional<PickedImage>> pickImage(QWidget* context, ImagePicker* picker = nullptr);

}  // namespace meridale
