#pragma once

#include <QCoro/QCoroTask>
#include <QSize>
#include <QString>
#include <optional>
#include <stdexcept>

class QWidget;

namespace meridale {

/// A failure the platform's picker reports, with its code ("photo_access_denied" when the
/// user refused access to the pictures).
class ImagePickerError : public std::runtime_error {
 public:
  ImagePickerError(std::string code, const std::string& message)
      : std::runtime_error(message), m_code(std::move(code)) {}
  const std::string& code() const { return m_code; }

 private:
  std::string m_code;
};

/// Where pictures come from: the desktop's file dialog, or a fake in tests.
class ImagePicker {
 public:
  virtual ~ImagePicker() = default;
  /// Lets the user choose one picture file over `parent`; none when cancelled. `maxSize` is
  /// what the caller will decode the picture to at most. Throws ImagePickerError.
  virtual QCoro::Task<std::optional<QString>> pick(QWidget* parent, QSize maxSize) = 0;
};

/// An open-file dialog limited to still-image files.
class FileDialogImagePicker : public ImagePicker {
 public:
  QCoro::Task<std::optional<QString>> pick(QWidget* parent, QSize maxSize) override;
  /// Where the dialog opens: the user's pictures folder, else the home folder (never the
  /// process's working folder, which means nothing to a person who started the app).
  static QString startFolder();
};

}  // namespace meridale
