#pragma once

#include <QColor>
#include <QCoro/QCoroTask>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <optional>
#include <string>

#include "app/ui/auth/profile_services.h"
#include "app/ui/kit/supported_image_formats.h"

class QMenu;
class QMimeData;

namespace meridale {

class AppManager;
class Spinner;
class VellWell;

/// The signed-in user's round picture on the profile screen. A tap picks a new picture (or,
/// with one set, offers to replace or remove it); the context menu pastes, changes or removes
/// it; one dropped picture file replaces it. New pictures are stored under
/// "profilePictures/<uid>/" and become the `photoUrl` of the user's own entity.
class VellUserAvatar : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kDialogEnterMs = 100;
  static constexpr int kDialogMaxWidth = 400;

  VellUserAvatar(ProfileServices services, double size, QColor placeholderColor,
                 QWidget* parent = nullptr);

  /// The address shown: read from the store once, then changed only by this view.
  std::optional<QString> photoUrl();
  bool isUploading() const { return m_uploading; }
  bool isDragOver() const { return m_dragOver; }
  VellWell* well() const { return m_well; }

  /// The tap: the picker without a picture, else the choice dialog.
  QCoro::Task<> avatarDecision();
  QCoro::Task<> onPickImage();
  QCoro::Task<> onPasteFromClipboard();
  /// Exactly one item that offers a supported picture format, and copying allowed.
  bool allowDropSession(const QMimeData& data, Qt::DropActions allowed) const;
  /// Reads the dropped file at once and uploads it after the next frame.
  void onPerformDrop(const QMimeData& data);
  QCoro::Task<> uploadAvatar(std::optional<RetrievedFile> file);
  QCoro::Task<> removePhoto();
  /// The error alert with `message` and "Dismiss"; ends when it closes.
  QCoro::Task<> showError(QString message);

  /// Paste, Change, a separator and Remove (off without a picture); null while uploading.
  /// The caller owns it.
  QMenu* createContextMenu();

 protected:
  void paintEvent(QPaintEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dragLeaveEvent(QDragLeaveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  class Face;
  class Cover;

  bool shown() const { return isVisible(); }
  void setUploading(bool uploading);
  void setDragOver(bool dragOver);
  void redraw();
  QCoro::Task<> uploadAfterNextFrame(std::optional<RetrievedFile> file);

  ProfileServices m_services;
  // The store goes with a sign-out while the page may still be shown.
  QPointer<AppManager> m_store;
  double m_size;
  QColor m_placeholder;
  std::optional<std::optional<QString>> m_photoUrl;
  bool m_uploading = false;
  bool m_dragOver = false;
  VellWell* m_well;
  Face* m_face;
  Cover* m_cover;
};

/// Where the user's stored picture at `photoUrl` lives: "profilePictures/<uid>/" and the
/// address's last segment, when that segment is "user_<uid>." and an extension; none for an
/// address the upload did not make.
std::optional<std::string> storedAvatarPath(const std::string& uid, const QString& photoUrl);

}  // namespace meridale
