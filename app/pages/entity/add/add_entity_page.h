#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QRandomGenerator>
#include <QString>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/entity/editors/picture_services.h"
#include "app/services/app_manager/app_manager.h"
#include "app/ui/location_selector/location_search_view.h"
#include "packages/core/entity.h"

class QLabel;
class QLineEdit;

namespace meridale {

class EntityCard;
class EntityColorSelector;
class EntityIconSelector;
class EntityPictureControl;
class EntityPictureInput;
class LocationPreviewSection;
class LocationSelectorField;
class PrimaryButton;
template <class T>
class Reaction;
template <class T>
class SharedValue;
class TagsSection;
class TimeControlResetButton;
class TwoPageView;
class VellBackButton;
class VellIconButton;

/// Saves a new entity, then its tags when given; `AppManager::saveEntityThenTags`.
using SaveEntityThenTags = std::function<QCoro::Task<EntitySaveResult>(
    Entity entity, std::optional<std::vector<std::string>> tags)>;

/// What the add page talks to; empty members mean the application's own.
struct AddEntityPageServices {
  QPointer<AppManager> appManager;
  /// The open "settings" box.
  Box* settings = nullptr;
  SaveEntityThenTags saveEntityThenTags;
  /// The home-widget refresh with a label for the logs; this desktop has no widgets.
  std::function<QCoro::Task<>(std::string label)> refreshHomeWidgets;
  LocationSearchOptions search;
  PictureServices pictures;
  /// Draws the new entity's keys; null draws from a fresh generator each time.
  QRandomGenerator* random = nullptr;
};

/// The screen that creates an entity in two steps: first the place, previewed on a live card
/// above the user's own card; then the picture, name, icon, colour and tags, and Save. It
/// expects the account and the user's own entity to be loaded.
class AddEntityPage : public QWidget {
  Q_OBJECT
 public:
  /// `query` is the location field's starting text. The page must sit under the window's
  /// theme, language and time controls.
  AddEntityPage(AddEntityPageServices services, std::optional<QString> query,
                QWidget* parent = nullptr);
  ~AddEntityPage() override;

  /// The location field's change handler.
  void onLocationChanged(LocationModelPtr location);
  /// Makes or moves the entity and slides to the second page; completes when it is there.
  QCoro::Task<> onNext();
  /// Back to the first page, or off the screen from it.
  void onBack();
  /// Writes the entity and its tags and shows the outcome; completes once it is shown.
  QCoro::Task<> onSave();
  /// Lets the user choose where the shown name comes from.
  QCoro::Task<> onShowNameOptions();
  /// A 4-second message, while the page is shown.
  void showError(const QString& message);

  const std::optional<QString>& query() const { return m_query; }
  const LocationModelPtr& selectedLocation() const { return m_selectedLocation; }
  const std::optional<Entity>& entity() const { return m_entity; }
  const std::vector<std::string>& tags() const { return m_tags; }
  PhotoSource selectedPhotoSource() const { return m_selectedPhotoSource; }
  NameSource selectedNameSource() const { return m_selectedNameSource; }
  bool autoOpenSearch() const { return m_autoOpenSearch; }

  TwoPageView* pages() const { return m_pages; }
  VellBackButton* backButton() const { return m_back; }
  LocationSelectorField* locationField() const { return m_locationField; }
  /// Null until a place is picked.
  LocationPreviewSection* preview() const { return m_preview; }
  TimeControlResetButton* resetButton() const { return m_reset; }
  PrimaryButton* nextButton() const { return m_next; }
  /// Null without the user's own entity.
  EntityCard* userCard() const { return m_userCard; }
  // The second page's controls, null until the first Next.
  EntityPictureControl* pictureControl() const { return m_pictureControl; }
  EntityPictureInput* pictureInput() const { return m_pictureInput.get(); }
  QLineEdit* nameField() const { return m_nameField; }
  /// Shown only while the entity has links.
  VellIconButton* nameOptionsButton() const { return m_nameOptions; }
  EntityIconSelector* iconSelector() const { return m_iconSelector; }
  EntityColorSelector* colorSelector() const { return m_colorSelector; }
  TagsSection* tagsSection() const { return m_tagsSection; }
  PrimaryButton* saveButton() const { return m_save; }

 private:
  QWidget* buildLocationPage();
  QWidget* buildDetailsPage();
  void fillDetailsPage();
  void refreshLocationPage();
  void refreshDetailsPage();
  void refreshUserCard();
  void setEntity(Entity entity);
  void chooseIcon(const std::optional<QString>& key);
  void chooseColor(const std::optional<QString>& key);
  Entity newEntity() const;
  bool isShown() const;

  AddEntityPageServices m_services;
  std::optional<QString> m_query;
  LocationModelPtr m_selectedLocation;
  std::optional<Entity> m_entity;
  std::vector<std::string> m_tags;
  PhotoSource m_selectedPhotoSource = PhotoSource::icon;
  NameSource m_selectedNameSource = NameSource::custom;
  bool m_autoOpenSearch = true;
  // Once stored, its pictures are the store's: leaving no longer deletes them.
  bool m_entityStored = false;

  TwoPageView* m_pages = nullptr;
  VellBackButton* m_back = nullptr;
  LocationSelectorField* m_locationField = nullptr;
  QWidget* m_locationColumn = nullptr;
  LocationPreviewSection* m_preview = nullptr;
  TimeControlResetButton* m_reset = nullptr;
  PrimaryButton* m_next = nullptr;
  QWidget* m_userCardSlot = nullptr;
  EntityCard* m_userCard = nullptr;
  QWidget* m_detailsPage = nullptr;
  EntityPictureControl* m_pictureControl = nullptr;
  std::unique_ptr<EntityPictureInput> m_pictureInput;
  QLineEdit* m_nameField = nullptr;
  VellIconButton* m_nameOptions = nullptr;
  EntityIconSelector* m_iconSelector = nullptr;
  EntityColorSelector* m_colorSelector = nullptr;
  TagsSection* m_tagsSection = nullptr;
  PrimaryButton* m_save = nullptr;
  std::unique_ptr<Reaction<SharedValue<Entity>>> m_userReaction;
};

}  // namespace meridale
