/*
 * Takes a picture from the picker, the clipboard or a drop, leads all three into uploadAvatar, and
 * holds the entity, the chosen source and the drag flag that the attached control displays. Each
 * of these changes through its own setter, which pushes the new state to the control with
 * refreshControl. Edit mode saves the new entity before adopting it; add mode adopts it, announces
 * it and remembers the stored path so that discardUploads can delete it. The picking and uploading
 * coroutines check a QPointer to this object after waiting, because it may be destroyed meanwhile.
 */
#include "app/pages/entity/editors/entity_picture_input.h"

#include <QMimeData>
#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/editors/entity_picture_control.h"
#include "app/pages/entity/editors/photo_options_bottom_sheet.h"
#include "app/services/app_manager/app_manager.h"
#include "app/ui/image_picking/pick_image.h"
#include "app/ui/sheets/snack_bar.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {
constexpr const char* kEntityPhotoFailed = "Failed to upload entity photo";
constexpr const char* kDiscardFailed = "Failed to delete an unsaved entity photo";

std::optional<QString> addressOf(const std::optional<std::string>& address) {
  if (!address) return std::nullopt;
  return QString::fromStdString(*address);
}
}  // namespace

EntityPictureInput::EntityPictureInput(Options options, QObject* parent)
    : QObject(parent),
      m_mode(options.mode),
      m_entity(std::move(options.entity)),
      m_selectedPhotoSource(options.selectedPhotoSource),
      m_page(options.page),
      m_services(options.services.resolved()) {}

void EntityPictureInput::setEntity(Entity entity) {
  // No signal goes out here; entityChanged is left to the callers, so a page can hand in a stored
  // version without having it reported back.
  m_entity.emplace(std::move(entity));
  refreshControl();
}

void EntityPictureInput::setSelectedPhotoSource(PhotoSource source) {
  // Stopping on an unchanged source keeps a page that answers the signal by calling this setter
  // from going round in circles.
  if (m_selectedPhotoSource == source) return;
  m_selectedPhotoSource = source;
  refreshControl();
  emit selectedPhotoSourceChanged(source);
}

void EntityPictureInput::attach(EntityPictureControl* control) {
  m_control = control;
  // The callbacks hold a plain this, so the input has to live as long as the control can still
  // receive events.
  control->setActions(
      {.onTap = [this] { startDetached(onShowPhotoOptions()); },
       .onPaste = [this] { startDetached(onPasteFromClipboard()); },
       .onPick = [this] { startDetached(onPickImage()); },
       .acceptsDrop = [this](const QMimeData& data,
                             Qt::DropActions allowed) { return allowDropSession(data, allowed); },
       .onDrop = [this](const QMimeData& data) { startDetached(onPerformDrop(data)); },
       .onDragHighlight = [this](bool on) { setDragging(on); }});
  refreshControl();
}

void EntityPictureInput::refreshControl() {
  if (!m_control) return;
  // Only the address is replaced: the look is copied from the control first so that the colour and
  // icon keys set elsewhere survive.
  EntityPictureControl::Look look = m_control->look();
  look.pictureUrl = addressOf(m_entity->getPhotoUrlForSource(m_selectedPhotoSource));
  m_control->setLook(std::move(look));
  m_control->setHighlighted(m_isDragging);
}

void EntityPictureInput::setDragging(bool dragging) {
  if (m_isDragging == dragging) return;
  m_isDragging = dragging;
  refreshControl();
  emit draggingChanged(dragging);
}

bool EntityPictureInput::pageShown() const { return m_page && m_page->isVisible(); }

void EntityPictureInput::recordUpload(const std::string& path) {
  if (m_mode != PictureInputMode::add) return;
  // A path that is stored twice is listed once, so discardUploads asks for its removal once. Edit
  // mode returns above because its pictures belong to an entity that is saved at once.
  if (std::ranges::find(m_uploads, path) == m_uploads.end()) m_uploads.push_back(path);
}

QCoro::Task<> EntityPictureInput::onShowPhotoOptions() {
  QPointer<EntityPictureInput> self(this);
  PhotoOptionsBottomSheet::Options sheet{.selectedSource = m_selectedPhotoSource,
                                         .entity = *m_entity,
                                         .shouldSave = m_mode == PictureInputMode::edit,
                                         .services = m_services};
  if (m_mode == PictureInputMode::add) {
    sheet.onEntityChanged = [self](const Entity& changed) {
      if (!self) return;
      self->setEntity(changed);
      emit self->entityChanged(changed);
    };
  }
  sheet.onStored = [self](const std::string& path) {
    if (self) self->recordUpload(path);
  };
  auto showing = PhotoOptionsBottomSheet::show(m_page, std::move(sheet));
  const std::optional<PhotoSource> chosen = co_await std::move(showing);
  // Closing the sheet without a choice gives no value and leaves the source as it was.
  if (self && chosen) setSelectedPhotoSource(*chosen);
}

QCoro::Task<> EntityPictureInput::onPickImage() {
  QPointer<EntityPictureInput> self(this);
  auto picking = pickImage(m_page, m_services.picker);
  const std::optional<PickedImage> picked = co_await std::move(picking);
  if (!self || !picked) co_return;
  // Takes what follows the last slash, so "/tmp/cat.png" gives "cat.png"; a path without a slash
  // is used whole.
  const QString name = picked->path.section(u'/', -1);
  // Awaited as named tasks: g++ 12 mishandles temporaries inside a co_await expression.
  auto uploading = uploadAvatar(RetrievedFile{name, picked->contents});
  co_await std::move(uploading);
}

QCoro::Task<> EntityPictureInput::onPasteFromClipboard() {
  const QMimeData* data = m_services.clipboard();
  const SupportedImageFormat* format = data ? firstSupportedFormat(*data) : nullptr;
  if (!format) {
    if (pageShown())
      SnackBar::show(m_page, AppLocalizations::of(m_page).authClipboardImageMissing());
    co_return;
  }
  // The picture is read out of the clipboard's data before the first wait, as the clipboard may
  // hold something else by the next frame.
  auto uploading = uploadAfterNextFrame(retrieveFileFromItem(*data, format));
  co_await std::move(uploading);
}

bool EntityPictureInput::allowDropSession(const QMimeData& data, Qt::DropActions allowed) const {
  return allowPictureDrop(data, allowed);
}

QCoro::Task<> EntityPictureInput::onPerformDrop(const QMimeData& data) {
  // Read while the drop's data still exists: the task runs this far at once.
  std::optional<RetrievedFile> file = retrieveFileFromItem(data);
  // The upload runs as its own task and owns the file, so the reference to the drop's data is not
  // needed after this line. Awaiting onPerformDrop therefore does not wait for the upload.
  startDetached(uploadAfterNextFrame(std::move(file)));
  co_return;
}

QCoro::Task<> EntityPictureInput::uploadAfterNextFrame(std::optional<RetrievedFile> file) {
  QPointer<EntityPictureInput> self(this);
  co_await afterNextFrame();
  if (!self) co_return;
  auto uploading = uploadAvatar(std::move(file));
  co_await std::move(uploading);
}

QCoro::Task<> EntityPictureInput::uploadAvatar(std::optional<RetrievedFile> file) {
  if (!file) co_return;
  QPointer<EntityPictureInput> self(this);
  const Entity previous = *m_entity;
  std::optional<StoredPicture> stored;
  try {
    const QString suffix = pictureExtension(file->name);
    auto uploading =
        uploadEntityPicture(m_services, m_page, *m_entity, std::move(file->bytes), suffix);
    stored = co_await std::move(uploading);
    // Throwing sends an empty result down the same path as a failed upload, so both are logged and
    // reported alike.
    if (!stored) throw PictureUploadFailed();
  } catch (const std::exception& error) {
    VellLogger::error<EntityPictureInput>(
        kEntityPhotoFailed, {.error = LogError(error), .stackTrace = StackTrace::current()});
    if (self && pageShown())
      SnackBar::show(m_page, AppLocalizations::of(m_page).entityImageUploadError());
    co_return;
  }
  if (!self) co_return;
  recordUpload(stored->path);
  const Entity uploaded = previous.copyWith(
      {.photoUrl = stored->url.toStdString(), .photoSource = PhotoSource::custom});
  // Kept apart: the page may be gone once the store answers.
  const std::function<void()> recordChange = m_services.recordPictureChanged;
  QPointer<QWidget> page = m_page;
  if (m_mode == PictureInputMode::edit) {
    // The store is asked first and nothing is adopted before it agrees, so a refusal leaves
    // entity, source and control untouched.
    auto saving = m_services.saveEntity(uploaded);
    const bool saved = co_await std::move(saving);
    if (!saved) {
      // The store refused the entity: the page keeps showing the picture it had.
      if (self && pageShown())
        SnackBar::show(page, AppLocalizations::of(page).entityEditSaveError());
      co_return;
    }
    // The entity is saved although this object has gone, so the change is still recorded, through
    // the copy made before the wait; there is no state left to update.
    if (!self) {
      recordChange();
      co_return;
    }
  }
  // The entity is replaced before either signal goes out, so a listener that reads entity() finds
  // the new picture. The source signal stays silent if the source was custom already.
  setEntity(uploaded);
  if (m_mode == PictureInputMode::add) emit entityChanged(uploaded);
  setSelectedPhotoSource(PhotoSource::custom);
  refreshControl();
  m_services.recordPictureChanged();
}

QCoro::Task<> EntityPictureInput::discardUploads() {
  // Emptying the list before the first wait means a second call during the deletes does not remove
  // the same paths again, and a path recorded meanwhile stays for a later call.
  const std::vector<std::string> paths = std::exchange(m_uploads, {});
  for (const std::string& path : paths) {
    // Caught inside the loop so that one failed delete does not stop the rest; its path is not put
    // back on the list.
    try {
      auto removing = m_services.removeUpload(path);
      co_await std::move(removing);
    } catch (const std::exception& error) {
      VellLogger::error<EntityPictureInput>(kDiscardFailed, {.error = LogError(error)});
    }
  }
}

}  // namespace meridale
