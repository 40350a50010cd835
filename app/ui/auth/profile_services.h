#pragma once

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <functional>
#include <memory>
#include <optional>
#include <string>

class QMimeData;
class QWidget;

namespace meridale {

class AppLifecycle;
class AppManager;
class AuthService;
class ImagePicker;

/// What the profile screen and its views talk to; each empty member means the application's
/// own (the service locator's store and picture storage, the file dialog, the system
/// clipboard, the desktop lifecycle).
struct ProfileServices {
  AuthService* auth = nullptr;
  QPointer<AppManager> appManager;
  /// Stores a picture and gives its download address, none when the user cancelled; the
  /// signature of CloudStorageService::uploadLocallyResized.
  std::function<QCoro::Task<std::optional<QString>>(QPointer<QWidget> context, QByteArray bytes,
                                                    QString fileName, QString folder,
                                                    QString uploader)>
      upload;
  /// Deletes a stored picture by its storage path; throws FileStoreError.
  std::function<QCoro::Task<>(std::string path)> removePicture;
  ImagePicker* picker = nullptr;
  std::function<const QMimeData*()> clipboard;
  /// Returns to the foreground; the verification banner reloads the user on each.
  std::shared_ptr<AppLifecycle> lifecycle;
  /// Opens the sign-in page that links an e-mail and password to the current user over
  /// `context`; completes when that page has closed. Empty leaves the e-mail row inert.
  std::function<QCoro::Task<>(QWidget* context)> openEmailLinking;
  /// Deletes the user's data and account, then ends the session; throws AuthError
  /// "requires-recent-login" when the user must sign in again first, or what refused it.
  /// Empty leaves the delete button out.
  std::function<QCoro::Task<>(QWidget* context)> deleteAccount;

  /// A copy with every empty member filled in; `auth` must be set.
  ProfileServices resolved() const;
};

}  // namespace meridale
