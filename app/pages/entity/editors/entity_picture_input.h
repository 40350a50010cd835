#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/entity/editors/picture_services.h"
#include "app/ui/kit/supported_image_formats.h"
#include "packages/core/entity.h"

class QMimeData;
class QWidget;

namespace meridale {

class EntityPictureControl;

/// How a page keeps the pictures it takes in.
enum class PictureInputMode {
  /// The add page: the page's copy of its new entity is updated; the page saves it later.
  add,
  /// The edit page: every new picture is stored at once.
  edit,
};

/// The picture members of the add and edit pages: the options sheet, the page's picker,
/// pasting, dropping and uploading, all reporting their failures themselves. It keeps the
/// page's entity and chosen picture source, and drives the page's EntityPictureControl.
class EntityPictureInput : public QObject {
  Q_OBJECT
 public:
  struct Options {
    PictureInputMode mode = PictureInputMode::add;
    Entity entity;
    PhotoSource selectedPhotoSource = PhotoSource::icon;
    /// The page: sheets and messages show over it, and only while it is shown.
    QWidget* page = nullptr;
    PictureServices services;
  };

  explicit EntityPictureInput(Options options, QObject* parent = nullptr);

  const Entity& entity() const { return *m_entity; }
  /// A stored version of the entity, or the page's own change; the chosen source stays.
  void setEntity(Entity entity);
  PhotoSource selectedPhotoSource() const { return m_selectedPhotoSource; }
  void setSelectedPhotoSource(PhotoSource source);
  bool isDragging() const { return m_isDragging; }

  /// Makes `control` show this input's picture and drag cover and run these members.
  void attach(EntityPictureControl* control);

  /// Opens the picture options; completes when the sheet has closed.
  QCoro::Task<> onShowPhotoOptions();
  /// Lets the user pick a picture, then uploads it.
  QCoro::Task<> onPickImage();
  /// Uploads the clipboard's picture after the next frame.
  QCoro::Task<> onPasteFromClipboard();
  bool allowDropSession(const QMimeData& data, Qt::DropActions allowed) const;
  /// Reads the dropped file at once and uploads it after the next frame.
  QCoro::Task<> onPerformDrop(const QMimeData& data);
  QCoro::Task<> uploadAvatar(std::optional<RetrievedFile> file);

  /// Where the pictures of this add page's entity were stored, in order.
  const std::vector<std::string>& uploads() const { return m_uploads; }
  /// Deletes those pictures, for an entity that is not going to be saved; a failed delete
  /// is logged.
  QCoro::Task<> discardUploads();

 signals:
  /// The entity took a new picture (add mode).
  void entityChanged(const Entity& entity);
  void selectedPhotoSourceChanged(PhotoSource source);
  void draggingChanged(bool dragging);

 private:
  bool pageShown() const;
  void setDragging(bool dragging);
  void recordUpload(const std::string& path);
  void refreshControl();
  QCoro::Task<> uploadAfterNextFrame(std::optional<RetrievedFile> file);

  PictureInputMode m_mode;
  // Held so it can be replaced: entities cannot be assigned.
  std::optional<Entity> m_entity;
  PhotoSource m_selectedPhotoSource;
  QPointer<QWidget> m_page;
  PictureServices m_services;
  bool m_isDragging = false;
  std::vector<std::string> m_uploads;
  QPointer<EntityPictureControl> m_control;
};

}  // namespace meridale
