#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/l10n/error_screen_variants.h"
#include "app/pages/entity/editors/contact_link_card.h"
#include "app/pages/entity/editors/picture_services.h"
#include "app/routing/route_arguments.h"
#include "app/services/app_manager/app_manager.h"
#include "app/ui/location_selector/location_search_view.h"

class QLabel;
class QLineEdit;

namespace meridale {

class AssociationsView;
class Box;
class ContactsService;
class EntityColorSelector;
class EntityIconSelector;
class EntityPictureControl;
class EntityPictureInput;
class LocationSelectorField;
class PageRegistry;
class PrimaryButton;
class ServiceLocator;
class TagsSection;
class VellIconButton;

/// What the edit page talks to; empty members mean the store's own operations.
struct EditEntityPageServices {
  QPointer<AppManager> appManager;
  /// The open "settings" box; must be set.
  Box* settings = nullptr;
  /// The address book; must be set.
  std::shared_ptr<ContactsService> contacts;
  PictureServices pictures;
  LocationSearchOptions search;
  std::function<QCoro::Task<Entity>(std::string id)> getEntityById;
  std::function<std::unique_ptr<EntityStream>(std::string id)> streamEntityById;
  /// The contact link's write, not waiting for the server.
  std::function<QCoro::Task<bool>(Entity entity)> updateEntity;
  std::function<QCoro::Task<EntitySaveResult>(Entity entity,
                                              std::optional<std::vector<std::string>> tags)>
      saveEntityThenTags;
  /// The home widgets' refresh hook, with a label for the logs.
  std::function<QCoro::Task<>(std::string label)> refreshHomeWidgets;
  /// None draws the error view's texts from the system; tests pass seeded ones.
  std::optional<ErrorScreenVariants> errorVariants;

  /// A copy with every empty member filled from the store and the service locator.
  EditEntityPageServices resolved() const;
};

/// The page on which the user changes one stored entity: location, picture, name and its
/// source, contact link, icon, colour and tags. It works on a copy of the entity and writes it
/// on Save; the picture and the contact link are stored at once. Deliveries of the stored
/// entity refresh only what the user has not changed on the page.
class EditEntityPage : public QWidget {
  Q_OBJECT
 public:
  static constexpr int kPadding = 16;
  static constexpr int kSectionGap = 24;
  static constexpr int kLabelGap = 8;

  EditEntityPage(EntityPageArgs args, EditEntityPageServices services, QWidget* parent = nullptr);
  ~EditEntityPage() override;

  // The loading sequence.
  QCoro::Task<> init();
  /// Loads the entity by the route's id; one load at a time.
  QCoro::Task<> fetchEntity();
  /// Copies the page entity and the account's tag slot into the fields the user left alone.
  void initializeFields();
  /// Follows the stored entity.
  void ready();

  void onCityChanged(LocationModelPtr location);
  void onIconChanged(const std::optional<QString>& key);
  void onColorChanged(const std::optional<QString>& key);
  void onTagsChanged(const std::vector<std::string>& tags);
  /// Stores the new link (or the unlink) and, after a link, asks what to take over from the
  /// contact; completes with whether the change was stored.
  QCoro::Task<bool> onContactChanged(ContactLinkPtr link);
  /// Completes when the name options sheet closed.
  QCoro::Task<> onShowNameOptions();
  /// The Save button's sequence; reports its failures itself.
  QCoro::Task<> onSave();

  const std::optional<Entity>& entity() const { return m_entity; }
  bool isLoading() const { return m_loading; }
  /// The last load failed; the error view shows.
  bool loadFailed() const { return m_loadFailed; }
  const std::optional<QString>& selectedIconKey() const { return m_selectedIconKey; }
  const std::optional<QString>& selectedColorKey() const { return m_selectedColorKey; }
  PhotoSource selectedPhotoSource() const { return m_selectedPhotoSource; }
  NameSource selectedNameSource() const { return m_selectedNameSource; }
  const ContactLinkPtr& selectedContactLink() const { return m_selectedContactLink; }
  const LocationModelPtr& selectedLocation() const { return m_selectedLocation; }
  const std::vector<std::string>& tags() const { return m_tags; }
  /// The window title the form sets.
  QString systemTitle() const;

  /// The shown state's view: the loading view, the error view or the form.
  QWidget* currentView() const { return m_view; }
  /// The form's parts; null before the form was built.
  QLineEdit* nameField() const { return m_nameField; }
  VellIconButton* nameOptionsButton() const { return m_nameOptions; }
  AssociationsView* associationsView() const { return m_associations; }
  LocationSelectorField* locationField() const { return m_location; }
  EntityPictureControl* pictureControl() const { return m_picture; }
  EntityIconSelector* iconSelector() const { return m_iconSelector; }
  EntityColorSelector* colorSelector() const { return m_colorSelector; }
  TagsSection* tagsSection() const { return m_tagsSection; }
  PrimaryButton* saveButton() const { return m_save; }

 protected:
  // The views are made once the page sits under the window's theme and language.
  void showEvent(QShowEvent* event) override;

 private:
  // Which choices the user made on the page; deliveries leave them alone.
  struct Touched {
    bool name = false;
    bool location = false;
    bool tags = false;
    bool icon = false;
    bool color = false;
    bool photoSource = false;
    bool nameSource = false;
  };

  QCoro::Task<> retry();
  void onEntityDelivered(const Entity& stored);
  std::vector<std::string> storedTags() const;
  std::optional<std::vector<std::string>> storedTagSlot() const;
  void setPhotoSource(PhotoSource source);
  void showState();
  void setView(QWidget* view);
  QWidget* buildForm();
  QWidget* buildPictureBlock();
  QWidget* buildNameBlock();
  QWidget* sectionLabel(const QString& text) const;
  void refreshForm();
  void refreshNameBlock();
  void refreshSelectors();
  void refreshPicture();
  void showMessage(const QString& text);

  EntityPageArgs m_args;
  EditEntityPageServices m_services;
  QPointer<AppManager> m_appManager;
  std::optional<Entity> m_entity;
  bool m_loading = false;
  bool m_loadFailed = false;
  bool m_fieldsSet = false;
  Touched m_touched;
  std::optional<QString> m_selectedIconKey;
  std::optional<QString> m_selectedColorKey;
  std::vector<std::string> m_tags;
  PhotoSource m_selectedPhotoSource = PhotoSource::icon;
  NameSource m_selectedNameSource = NameSource::custom;
  ContactLinkPtr m_selectedContactLink;
  LocationModelPtr m_selectedLocation;
  QString m_nameText;
  std::unique_ptr<EntityStream> m_entityStream;
  // Set while the page itself mirrors a stored value into the picture input.
  bool m_applyingStored = false;
  bool m_shown = false;

  QPointer<QWidget> m_view;
  QWidget* m_form = nullptr;
  QLineEdit* m_nameField = nullptr;
  VellIconButton* m_nameOptions = nullptr;
  AssociationsView* m_associations = nullptr;
  QWidget* m_associationsSection = nullptr;
  LocationSelectorField* m_location = nullptr;
  EntityPictureControl* m_picture = nullptr;
  EntityPictureInput* m_pictureInput = nullptr;
  EntityIconSelector* m_iconSelector = nullptr;
  EntityColorSelector* m_colorSelector = nullptr;
  TagsSection* m_tagsSection = nullptr;
  PrimaryButton* m_save = nullptr;
};

/// The edit page's services as the app has them in `locator`, over the open "settings" box.
EditEntityPageServices editEntityPageServices(ServiceLocator& locator, Box& settings);

/// Registers "EditEntityPage", built with the services `services` gives at that moment.
void registerEditEntityPage(PageRegistry& registry,
                            std::function<EditEntityPageServices()> services);

}  // namespace meridale
