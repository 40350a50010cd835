/*
 * Runs the edit page from loading an entity to saving it. An entity from the route arguments is
 * used directly, otherwise it is fetched by id; its values then fill the selected fields, the page
 * subscribes to the stored entity and the form appears. User choices set flags in m_touched, and
 * deliveries refill only the unflagged fields. A contact link is written at once, while onSave
 * gathers the other choices, writes entity and tags, and leaves the page. Coroutines can outlast
 * the page, so they keep a QPointer to it and test that after waiting.
 */
#include "app/pages/entity/edit/edit_entity_page.h"

#include <QDebug>
#include <QLineEdit>
#include <QVBoxLayout>
#include <algorithm>
#include <set>

#include "app/l10n/app_localizations.h"
#include "app/pages/entity/editors/associations_view.h"
#include "app/pages/entity/editors/contact_import_filter.h"
#include "app/pages/entity/editors/entity_picture_input.h"
#include "app/pages/entity/editors/name_options_bottom_sheet.h"
#include "app/pages/entity/editors/tags_section.h"
#include "app/routing/page_registry.h"
#include "app/routing/router.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/ui/elements/loading_bottom_sheet.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/screens/error_screen.h"
#include "app/ui/screens/loading_screen.h"
#include "app/ui/sheets/snack_bar.h"
#include "packages/core/associations_ext.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel/unhandled_error.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/contacts/contacts_service.h"

namespace meridale {

// Declared only to serve as the type under which the refresh hook's log line is written.
class HomeWidgetService;

namespace {

constexpr const char* kSaveFailed = "Failed to save entity edits";
constexpr const char* kEntityEditedLabel = "Entity Edited";
constexpr const char* kEntityRouteName = "/entity";
// The store's answer for an entity whose document does not exist.
constexpr const char* kEntityNotFound = "Entity not found.";

// Together with keyOf this converts between the entity's std::string keys and the form's QString
// keys; a missing key stays missing and doesn't become an empty string.
std::optional<QString> textOf(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  return QString::fromStdString(*text);
}

std::optional<std::string> keyOf(const std::optional<QString>& key) {
  if (!key) return std::nullopt;
  return key->toStdString();
}

// Order and repeats don't count: {a, b, a} equals {b, a}. onSave uses this to avoid writing tags
// that were merely rearranged.
bool sameTagSet(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  return std::set<std::string>(a.begin(), a.end()) == std::set<std::string>(b.begin(), b.end());
}

// Compares the whole message text, so kEntityNotFound must match the store's wording exactly.
// Anything else, including an exception not derived from std::exception, counts as a different
// failure.
bool isNotFound(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const std::exception& error) {
    return std::string_view(error.what()) == kEntityNotFound;
  } catch (...) {
    return false;
  }
}

void printContactFailure(const std::exception_ptr& failure) {
  // A write can also end with plain false, in which case there is no exception to describe.
  if (!failure) return;
  const UnhandledError described = describeUnhandledError({}, failure);
  qDebug().noquote() << QString::fromStdString(described.message);
}

}  // namespace

EditEntityPageServices EditEntityPageServices::resolved() const {
  EditEntityPageServices filled = *this;
  // The manager comes first because the picture services and the default operations below are
  // built on it.
  if (!filled.appManager) filled.appManager = &ServiceLocator::instance().get<AppManager>();
  // The default operations capture this raw pointer, not the QPointer, so the manager must outlive
  // every copy of the filled services.
  AppManager* central = filled.appManager;
  // Has to precede the pictures' own resolved(), so that pictures and entity go through the same
  // manager unless the caller chose another.
  if (!filled.pictures.appManager) filled.pictures.appManager = central;
  filled.pictures = filled.pictures.resolved();
  if (!filled.contacts) filled.contacts = std::make_shared<UnavailableContactsService>();
  if (!filled.getEntityById)
    filled.getEntityById = [central](std::string id) { return central->getEntityById(id); };
  if (!filled.streamEntityById)
    filled.streamEntityById = [central](std::string id) { return central->streamEntityById(id); };
  if (!filled.updateEntity)
    filled.updateEntity = [central](Entity entity) { return central->updateEntity(entity); };
  if (!filled.saveEntityThenTags) {
    filled.saveEntityThenTags = [central](Entity entity,
                                          std::optional<std::vector<std::string>> tags) {
      return central->saveEntityThenTags(entity, std::move(tags));
    };
  }
  if (!filled.refreshHomeWidgets) {
    // This desktop has no home widgets: the hook only leaves its line in the log.
    filled.refreshHomeWidgets = [](std::string label) -> QCoro::Task<> {
      VellLogger::debug<HomeWidgetService>(
          "HomeWidgetService.updateHomeWidget called with debugLabel: " + label);
      co_return;
    };
  }
  return filled;
}

// Members are initialised in the order the class declares them: m_appManager reads the resolved
// services and m_entity reads m_args, so both must stay declared after their sources.
EditEntityPage::EditEntityPage(EntityPageArgs args, EditEntityPageServices services,
                               QWidget* parent)
    : QWidget(parent),
      m_args(std::move(args)),
      m_services(services.resolved()),
      m_appManager(m_services.appManager),
      m_entity(m_args.entity) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  startDetached(StatService::logScreenView("EditEntityPage", "Edit Entity"));
  // A QCoro task runs at once up to its first wait. With an entity in the arguments, the fields
  // are therefore set and the stream is opened before the constructor ends; only the views wait
  // for the first show.
  startDetached(init());
}

EditEntityPage::~EditEntityPage() = default;

QCoro::Task<> EditEntityPage::init() {
  QPointer<EditEntityPage> self(this);
  if (!m_entity) {
    co_await fetchEntity();
    if (!self) co_return;
  }
  if (m_entity) {
    initializeFields();
    // A non-null stream marks that the page already follows the entity, so init and retry can't
    // subscribe twice.
    if (!m_entityStream) ready();
  }
  showState();
}

QCoro::Task<> EditEntityPage::fetchEntity() {
  // A second call returns at once and doesn't wait for the load in progress, so its caller may
  // still find m_entity empty.
  if (m_loading) co_return;
  QPointer<EditEntityPage> self(this);
  m_loading = true;
  m_loadFailed = false;
  // Called while m_loading is set, so the loading view replaces whatever is shown, including the
  // error view during a retry.
  showState();
  try {
    auto reading = m_services.getEntityById(m_args.id);
    Entity loaded = co_await std::move(reading);
    if (!self) co_return;
    m_entity.emplace(std::move(loaded));
  } catch (const std::exception&) {
    if (!self) co_return;
    m_loadFailed = true;
  }
  m_loading = false;
  showState();
}

QCoro::Task<> EditEntityPage::retry() {
  QPointer<EditEntityPage> self(this);
  co_await fetchEntity();
  // After another failure m_entity is still empty, and fetchEntity has already put the error view
  // back.
  if (!self || !m_entity) co_return;
  initializeFields();
  if (!m_entityStream) ready();
  showState();
}

// Keeps "no slot for this entity" (nullopt) apart from "a slot with no tags" (an empty list).
// onSave depends on the difference: without a slot it writes the tags even if there are none.
std::optional<std::vector<std::string>> EditEntityPage::storedTagSlot() const {
  const auto account = m_appManager->account();
  if (!account || !m_entity) return std::nullopt;
  const auto slot = account->tags().find(m_entity->id());
  if (slot == account->tags().end()) return std::nullopt;
  return slot->second;
}

// Drops repeats but keeps the order of first appearance: {b, a, b} becomes {b, a}.
std::vector<std::string> EditEntityPage::storedTags() const {
  std::vector<std::string> tags;
  for (const std::string& tag : storedTagSlot().value_or(std::vector<std::string>{}))
    if (std::ranges::find(tags, tag) == tags.end()) tags.push_back(tag);
  return tags;
}

// Runs after the load and again for each delivery, so every assignment except the contact link is
// guarded by its touched flag.
void EditEntityPage::initializeFields() {
  const Entity& entity = *m_entity;
  if (!m_touched.icon) m_selectedIconKey = textOf(entity.iconKey());
  if (!m_touched.color) m_selectedColorKey = textOf(entity.colorKey());
  if (!m_touched.name)
    m_nameText = QString::fromStdString(entity.getNameForSource(entity.nameSource()).value_or(""));
  if (!m_touched.tags) m_tags = storedTags();
  if (!m_touched.photoSource) m_selectedPhotoSource = entity.photoSource();
  if (!m_touched.nameSource) m_selectedNameSource = entity.nameSource();
  // The link is the store's alone: the page writes it at once.
  m_selectedContactLink = findTyped<ContactLink>(entity.associations());
  if (!m_touched.location) m_selectedLocation = entity.userLocation();
  // From here on showState may build the form.
  m_fieldsSet = true;
  if (m_form) {
    // refreshForm updates only the placeholder, so the text itself has to be set here.
    if (!m_touched.name) m_nameField->setText(m_nameText);
    refreshForm();
  }
}

void EditEntityPage::ready() {
  // The page owns the stream, and with it the subscription ends when the page is destroyed.
  m_entityStream = m_services.streamEntityById(m_args.id);
  connect(m_entityStream.get(), &EntityStream::next, this, &EditEntityPage::onEntityDelivered);
}

void EditEntityPage::onEntityDelivered(const Entity& stored) {
  // The icon and colour chosen here live in the page entity until Save.
  EntityChanges kept;
  if (m_touched.icon) {
    kept.iconKey = m_entity->iconKey();
    kept.forceIconKey = true;
  }
  if (m_touched.color) {
    kept.colorKey = m_entity->colorKey();
    kept.forceColorKey = true;
  }
  // Starts from the stored entity and lays the pending choices over it: if the user picked an icon
  // and the name then changes in the store, the result has the new name and the picked icon.
  m_entity.emplace(stored.copyWith(kept));
  // The picture input works on an entity of its own, so it must get the new one before
  // initializeFields refreshes the form.
  if (m_pictureInput) m_pictureInput->setEntity(*m_entity);
  initializeFields();
  showState();
}

void EditEntityPage::onCityChanged(LocationModelPtr location) {
  m_selectedLocation = std::move(location);
  m_touched.location = true;
  refreshForm();
}

// Marks the source as the user's choice. Code that wants the source to follow the store again must
// set the member and clear the flag itself, as onContactChanged does.
void EditEntityPage::setPhotoSource(PhotoSource source) {
  m_selectedPhotoSource = source;
  m_touched.photoSource = true;
}

void EditEntityPage::onIconChanged(const std::optional<QString>& key) {
  // The key goes to two places: m_entity, from which onSave takes it, and m_selectedIconKey, which
  // the widgets show. Updating only one would make the saved and the shown icon differ.
  m_entity.emplace(m_entity->copyWith({.iconKey = keyOf(key), .forceIconKey = true}));
  if (m_pictureInput) m_pictureInput->setEntity(*m_entity);
  m_touched.icon = true;
  m_selectedIconKey = key;
  setPhotoSource(PhotoSource::icon);
  refreshForm();
}

void EditEntityPage::onColorChanged(const std::optional<QString>& key) {
  m_entity.emplace(m_entity->copyWith({.colorKey = keyOf(key), .forceColorKey = true}));
  if (m_pictureInput) m_pictureInput->setEntity(*m_entity);
  m_touched.color = true;
  m_selectedColorKey = key;
  // Picking a colour also switches the picture to the icon. With a contact photo selected, the new
  // colour would otherwise be kept but not shown as selected.
  setPhotoSource(PhotoSource::icon);
  refreshForm();
}

void EditEntityPage::onTagsChanged(const std::vector<std::string>& tags) {
  // The list is emptied before it is refilled, so the argument must not refer to m_tags itself.
  m_tags.clear();
  for (const std::string& tag : tags)
    if (std::ranges::find(m_tags, tag) == m_tags.end()) m_tags.push_back(tag);
  m_touched.tags = true;
  refreshForm();
}

QCoro::Task<> EditEntityPage::onShowNameOptions() {
  QPointer<EditEntityPage> self(this);
  auto showing = NameOptionsBottomSheet::show(
      this,
      {.selectedSource = m_selectedNameSource, .entity = *m_entity, .appManager = m_appManager});
  const std::optional<NameSource> chosen = co_await std::move(showing);
  // Closing the sheet without a choice leaves source, text and flags as they were.
  if (!self || !chosen) co_return;
  m_nameField->clearFocus();
  // Choosing the current source again keeps what the user typed; a different source replaces the
  // text with its name, or empties it if it has none.
  if (*chosen != m_selectedNameSource) {
    m_nameText = QString::fromStdString(m_entity->getNameForSource(*chosen).value_or(""));
    m_nameField->setText(m_nameText);
    // setText doesn't report an edit, so the flag is set by hand; without it the next delivery
    // would put back the name of the stored source.
    m_touched.name = true;
  }
  m_selectedNameSource = *chosen;
  m_touched.nameSource = true;
  refreshForm();
}

QCoro::Task<bool> EditEntityPage::onContactChanged(ContactLinkPtr link) {
  QPointer<EditEntityPage> self(this);
  // The link is changed in a separate list and entity, so a failed write leaves the page entity as
  // it was.
  Associations associations = m_entity->associations();
  if (link)
    replaceOrAddTyped<ContactLink>(associations, link);
  else
    removeTyped<ContactLink>(associations);
  const Entity updated = m_entity->copyWith({.associations = std::move(associations)});
  const ContactLinkPtr previous = m_selectedContactLink;
  const AppLocalizations& texts = AppLocalizations::of(this);
  auto writing = m_services.updateEntity(updated);
  auto waiting = showLoadingBottomSheet(this, std::move(writing), texts.entityLinkingContact());
  const LoadingSheetResult<bool> result = co_await std::move(waiting);
  // The page is gone, but the caller still learns whether the write succeeded; no value counts as
  // failure.
  if (!self) co_return result.value.value_or(false);

  if (!result.value.value_or(false)) {
    printContactFailure(result.error);
    showMessage(AppLocalizations::of(this).entityLinkContactError());
    // The stored entity still has the link it had, so the page shows that one again.
    m_selectedContactLink = previous;
    refreshForm();
    co_return false;
  }

  m_selectedContactLink = link;
  refreshForm();
  startDetached(link ? StatService::logContactLinked() : StatService::logContactUnlinked());
  // After an unlink there is nothing to take over, and a hidden page shouldn't open a sheet. The
  // write has succeeded either way, hence true.
  if (!link || !isVisible()) co_return true;

  auto asking = ContactImportFilter::show(this, m_selectedContactLink);
  const std::optional<ContactImportChoice> choice = co_await std::move(asking);
  if (!self || !choice) co_return true;
  if (choice->setPhoto) {
    setPhotoSource(PhotoSource::contact);
  } else {
    // Declining the photo gives up an earlier unsaved choice of source: the entity's own source
    // returns, and later deliveries may change it again.
    m_selectedPhotoSource = m_entity->photoSource();
    m_touched.photoSource = false;
  }
  // Source, text and both flags change together. At save the text then equals the contact's name,
  // so the source stays "contact" instead of turning into a custom name.
  if (choice->setName) {
    m_selectedNameSource = NameSource::contact;
    m_touched.nameSource = true;
    m_nameText = QString::fromStdString(link->name());
    m_nameField->setText(m_nameText);
    m_touched.name = true;
  }
  refreshForm();
  co_return true;
}

QCoro::Task<> EditEntityPage::onSave() {
  QPointer<EditEntityPage> self(this);
  try {
    // What the store holds now: the statistics compare against it, and without it there is
    // nothing left to edit.
    std::optional<Entity> before;
    try {
      auto reading = m_services.getEntityById(m_args.id);
      before.emplace(co_await std::move(reading));
    } catch (...) {
      // Only a missing entity is handled here, by leaving `before` empty; other failures go on to
      // the outer handler, which logs them.
      if (!isNotFound(std::current_exception())) throw;
    }
    if (!self) co_return;
    if (!before) {
      showMessage(AppLocalizations::of(this).entityEditSaveError());
      co_return;
    }

    std::optional<std::string> name = m_nameField->text().trimmed().toStdString();
    // Text that still matches the selected source needs no name of its own. With a source name
    // "Harbour", the text "Harbour" keeps the source and writes no name, while "Old Harbour" is
    // written and makes the source custom. A source that is already custom takes the second branch
    // whatever the text.
    if (m_selectedNameSource != NameSource::custom &&
        name == m_entity->getNameForSource(m_selectedNameSource)) {
      name.reset();
    } else {
      m_selectedNameSource = NameSource::custom;
    }
    // A tag typed but not yet confirmed is saved too, unless the list already has it.
    if (const auto pending = normalizeTagName(m_tagsSection->field()->text())) {
      if (std::ranges::find(m_tags, *pending) == m_tags.end()) m_tags.push_back(*pending);
    }
    const LocationModelPtr location =
        m_selectedLocation ? m_selectedLocation : m_entity->userLocation();
    // Icon and colour are absent because m_entity already carries them; the photo source and name
    // source live only in the page's members and have to be copied in.
    const Entity saved = m_entity->copyWith({.name = name,
                                             .forceName = name.has_value(),
                                             .associations = m_entity->associations(),
                                             .userLocation = location,
                                             .photoSource = m_selectedPhotoSource,
                                             .nameSource = m_selectedNameSource});
    const auto slot = storedTagSlot();
    std::optional<std::vector<std::string>> tagsToWrite;
    // The slot is read at this moment, not taken from the load. Stored {a, b} against {b, a} on
    // the page passes no tags on.
    if (!slot || !sameTagSet(*slot, m_tags)) tagsToWrite = m_tags;

    auto saving = m_services.saveEntityThenTags(saved, tagsToWrite);
    const EntitySaveResult result = co_await std::move(saving);
    // Any other result keeps the page open with its edits; a failure of the tags alone gets its
    // own message.
    if (result != EntitySaveResult::saved) {
      if (self) {
        const AppLocalizations& texts = AppLocalizations::of(this);
        showMessage(result == EntitySaveResult::tagsFailed ? texts.entityEditTagsSaveError()
                                                           : texts.entityEditSaveError());
      }
      co_return;
    }

    const std::string& locationType = saved.userLocation()->type();
    // The location type is reported only if it differs from the one read at the start of the save.
    startDetached(StatService::logEntityEdited(
        locationType != before->userLocation()->type() ? std::optional(locationType) : std::nullopt,
        saved.iconKey() != before->iconKey(), saved.colorKey() != before->colorKey(),
        name != before->name()));
    startDetached(EventsRecorder::instance().recordEvent(usage_events::kEntityEdited));
    // Held apart: the page may be gone once the hook returns.
    const auto refresh = m_services.refreshHomeWidgets;
    auto refreshing = refresh(kEntityEditedLabel);
    co_await std::move(refreshing);
    if (!self) co_return;

    Router* router = Router::of(this);
    if (!router) co_return;
    // Returns to the previous page if there is one; otherwise it opens the entity's page and
    // passes the saved entity along.
    if (router->canPop()) {
      router->pop();
    } else {
      const QString id = QString::fromStdString(saved.id());
      router->goNamed(kEntityRouteName, {{QStringLiteral("id"), id}}, {},
                      EntityPageArgs{.id = saved.id(), .entity = saved});
    }
  } catch (const std::exception& error) {
    VellLogger::error<EditEntityPage>(
        kSaveFailed, {.error = LogError(error), .stackTrace = StackTrace::current()});
    if (self) showMessage(AppLocalizations::of(this).entityEditSaveErrorShort());
  }
}

void EditEntityPage::showMessage(const QString& text) {
  // A hidden page, for instance one covered by another, shows no message.
  if (isVisible()) SnackBar::show(this, text);
}

QString EditEntityPage::systemTitle() const {
  if (!m_entity) return {};
  // value_or evaluates its argument even when a display name exists, so the entity needs a
  // location in either case.
  const std::string name = m_entity->displayName().value_or(m_entity->userLocation()->name());
  return AppLocalizations::of(this).entityEditSystemTitle(QString::fromStdString(name));
}

void EditEntityPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only the first show counts: until then showState returned early, however far loading had got.
  if (m_shown) return;
  m_shown = true;
  showState();
}

// Picks the view in a fixed order: loading, then failure, then form. It may be called after any
// change, because a view of the right kind is kept rather than rebuilt.
void EditEntityPage::showState() {
  if (!m_shown) return;
  Box& settings = *m_services.settings;
  if (m_loading) {
    if (!qobject_cast<LoadingScreen*>(m_view)) setView(new LoadingScreen(settings, true));
    return;
  }
  if (m_loadFailed) {
    if (qobject_cast<ErrorScreen*>(m_view)) return;
    QPointer<EditEntityPage> self(this);
    setView(new ErrorScreen(settings, {.error = AppLocalizations::of(this).entityLoadError(),
                                       .onRetry =
                                           [self] {
                                             if (self) startDetached(self->retry());
                                           },
                                       .onGoBack =
                                           [self] {
                                             if (Router* router = self ? Router::of(self) : nullptr)
                                               router->go(QStringLiteral("/home"));
                                           },
                                       .showScaffold = true,
                                       .variants = m_services.errorVariants}));
    return;
  }
  // No load is running and none has failed, but the fields are still empty, so the current view
  // stays.
  if (!m_fieldsSet) return;
  if (!m_form) {
    m_form = buildForm();
    // Refreshes during the build did nothing because m_form was still null, so the first full one
    // happens here.
    refreshForm();
  }
  setView(m_form);
}

void EditEntityPage::setView(QWidget* view) {
  if (m_view == view) return;
  // The form is kept for reuse and other views are discarded. deleteLater is needed because a
  // retry can arrive here from the error view's own callback, which must finish before that view
  // is destroyed.
  if (m_view && m_view != m_form) m_view->deleteLater();
  if (m_view) m_view->hide();
  m_view = view;
  layout()->addWidget(view);
  view->show();
}

EditEntityPageServices editEntityPageServices(ServiceLocator& locator, Box& settings) {
  // Sets only what the page can't find out for itself; the page's constructor fills the rest
  // through resolved().
  EditEntityPageServices services;
  services.appManager = &locator.get<AppManager>();
  services.settings = &settings;
  return services;
}

void registerEditEntityPage(PageRegistry& registry,
                            std::function<EditEntityPageServices()> services) {
  registry.registerPage(
      QStringLiteral("EditEntityPage"),
      [services = std::move(services)](const RouterState&, const std::any& argument) -> QWidget* {
        // An absent argument or one of another type gives a null pointer, and the page then starts
        // from default arguments.
        const auto* args = std::any_cast<EntityPageArgs>(&argument);
        return new EditEntityPage(args ? *args : EntityPageArgs{}, services());
      });
}

}  // namespace meridale
