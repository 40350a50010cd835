#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "app/pages/entity/editors/picture_services.h"
#include "app/ui/kit/supported_image_formats.h"
#include "packages/core/entity.h"

class QMimeData;

namespace meridale {

class SelectionCard;
template <class T>
class Reaction;
template <class T>
class SharedValue;

/// The sheet that chooses an entity's picture source (icon, contact photo, uploaded
/// picture) and takes a new picture from the file dialog or from a drop anywhere on it.
/// It closes with the chosen source, or with `custom` after an upload.
class PhotoOptionsBottomSheet : public QWidget {
  Q_OBJECT
 public:
  struct Options {
    PhotoSource selectedSource = PhotoSource::icon;
    Entity entity;
    /// Hears the entity with its new picture after an upload (the add page).
    std::function<void(const Entity&)> onEntityChanged;
    /// Whether an upload also stores the entity and records the statistic (the edit page).
    bool shouldSave = false;
    PictureServices services;
    /// Hears where each upload was stored.
    std::function<void(const std::string& path)> onStored;
  };

  /// What a card of the grid stands for.
  enum class CardKind { icon, contact, uploaded, pick };

  /// `parent` is the window's page the sheet opens over; show() passes it.
  explicit PhotoOptionsBottomSheet(Options options, QWidget* parent = nullptr);
  ~PhotoOptionsBottomSheet() override;

  /// Shows the sheet over `context`; the chosen source, or none when dismissed.
  static QCoro::Task<std::optional<PhotoSource>> show(QWidget* context, Options options);

  const std::vector<PhotoSource>& sources() const { return m_sources; }
  const Entity& entity() const { return *m_entity; }
  bool isDragging() const { return m_isDragging; }
  /// The cards in their order, with what each stands for.
  const std::vector<SelectionCard*>& cards() const { return m_cards; }
  const std::vector<CardKind>& cardKinds() const { return m_kinds; }
  /// The dashed cover shown while a drag hovers.
  QWidget* dropCover() const { return m_cover; }

  bool allowDropSession(const QMimeData& data, Qt::DropActions allowed) const;
  /// Reads the dropped file, then uploads it after the next frame.
  QCoro::Task<> onPerformDrop(const QMimeData& data);
  /// Lets the user choose a file and stores it as PNG.
  QCoro::Task<> pickImage();
  QCoro::Task<> uploadAvatar(std::optional<RetrievedFile> file);

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void rebuildCards();
  void setDragging(bool dragging);
  void closeWith(PhotoSource source);
  bool isShown() const;
  QRect coverArea() const;
  // Stores the uploaded picture in the working entity and closes the sheet.
  QCoro::Task<> finishUpload(StoredPicture picture);
  QWidget* makeCard(CardKind kind);

  Options m_options;
  PictureServices m_services;
  // Held so it can be replaced: entities cannot be assigned.
  std::optional<Entity> m_entity;
  std::vector<PhotoSource> m_sources;
  bool m_isDragging = false;
  QWidget* m_grid;
  QWidget* m_cover;
  std::vector<SelectionCard*> m_cards;
  std::vector<CardKind> m_kinds;
  std::unique_ptr<Reaction<SharedValue<std::vector<Entity>>>> m_reaction;
};

/// Whether a drag may drop a picture: one item that offers a supported picture format, and
/// the copy operation among those it allows.
bool allowPictureDrop(const QMimeData& data, Qt::DropActions allowed);

}  // namespace meridale
