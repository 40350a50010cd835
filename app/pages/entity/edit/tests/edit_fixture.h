/*
 * Records what the edit page asks of its services and lets tests choose the answers. services()
 * builds functions over the fixture's members, open() stores an entity and puts a page for it into
 * the window, and deliver() sends that page a newer version. Lists such as saves, linkWrites and
 * refreshes fill up as the page works, and settle() must run after an action before they are read.
 * They are not emptied between pages, so a test that opens several clears those it counts.
 */
#pragma once

#include <QLineEdit>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/pages/entity/edit/edit_entity_page.h"
#include "app/pages/entity/editors/tests/editors_fixture.h"
#include "app/pages/entity/editors/tests/picture_fakes.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/routing/tests/guard_states.h"
#include "app/services/stats/stat_service.h"
#include "app/services/usage/events_recorder.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/tamsel/completer.h"
#include "platform/analytics/embedded_analytics.h"
#include "platform/box_store/box_store.h"
#include "platform/contacts/contacts_service.h"

// The edit page over the signed-in store of the editors' tests, with stand-ins for the entity
// reads and writes, the address book and the uploads, on a real router at "/home".
namespace meridale::edit_test {

using namespace editors_test;

// Keeps every analytics event with its parameters.
class RecordingAnalytics : public EmbeddedAnalytics {
 public:
  QCoro::Task<> logEvent(std::string name, AnalyticsParams params) override {
    events.emplace_back(std::move(name), std::move(params));
    co_return;
  }
  // Searches from the newest event backwards, so the latest one of that name counts; std::nullopt
  // means none was logged.
  std::optional<AnalyticsParams> last(const std::string& name) const {
    for (auto it = events.rbegin(); it != events.rend(); ++it)
      if (it->first == name) return it->second;
    return std::nullopt;
  }
  std::vector<std::pair<std::string, AnalyticsParams>> events;
};

// Status and request are both granted at once, so an import reaches the picker without waiting for
// a permission.
class GrantedPermission : public PermissionService {
 public:
  QCoro::Task<PermissionStatus> status() override { co_return PermissionStatus::granted; }
  QCoro::Task<PermissionStatus> request() override { co_return PermissionStatus::granted; }
  QCoro::Task<bool> openAppSettings() override { co_return false; }
};

// An address book holding one contact; with `holdPick` the picker waits for `releasePick`.
class FakeContacts : public ContactsService {
 public:
  PermissionService& permission() override { return granted; }
  QCoro::Task<std::optional<std::string>> pickContact() override {
    // Counted before the wait, so a pick still held at the gate already shows.
    ++picks;
    if (holdPick) {
      auto waiting = gate.future();
      co_await std::move(waiting);
    }
    // Copies: co_return of a member moves it out.
    std::optional<std::string> id = contact ? std::optional(contact->id) : std::nullopt;
    co_return id;
  }
  // The id is ignored, as there is only one contact to give.
  QCoro::Task<std::optional<AddressBookContact>> getContact(std::string) override {
    std::optional<AddressBookContact> found = contact;
    co_return found;
  }
  void releasePick() { gate.complete(); }

  GrantedPermission granted;
  std::optional<AddressBookContact> contact;
  // Has to be set before the press, since pickContact() looks at it once, on entry.
  bool holdPick = false;
  Completer<void> gate;
  int picks = 0;
};

// What one call of saveEntityThenTags received; unset tags mean the page asked for no tag write.
struct SaveCall {
  Entity entity;
  std::optional<std::vector<std::string>> tags;
};

class EditPageTest : public EditorsTest {
 protected:
  explicit EditPageTest(TagSlots tags = {}, std::vector<Entity> shared = {})
      : EditorsTest(std::move(tags), std::move(shared)),
        boxes(dir.path() + "/boxes"),
        settingsBox(*runTask(boxes.openBox(SettingsBox::kBoxName))) {
    // The recorder and the statistics are reached through static calls and outlive a fixture, so
    // the destructor undoes this setup to keep tests apart.
    runTask(EventsRecorder::init(
        std::make_shared<PreferencesStore>(dir.path() + "/preferences-usage.json")));
    runTask(StatService::init(auth, {.analytics = analytics}));
    // Makes the router available to widgets under the window, so it has to come before a page is
    // opened.
    AncestorLookup::provide(&window, &router);
    window.layout()->setContentsMargins(0, 0, 0, 0);
    window.resize(400, 760);
    page->setLayout(new QVBoxLayout);
    page->layout()->setContentsMargins(0, 0, 0, 0);
  }
  ~EditPageTest() override {
    // The page holds pointers into the fixture, such as the one to settingsBox, so it goes first,
    // while the members still exist.
    delete editPage;
    runTask(EventsRecorder::reset());
    StatService::dispose();
  }

  // The functions capture `this` and read the switches when called, so a test can change
  // readFailure, saveResult or refuseLinkWrite while a page is open. A write is recorded but not
  // applied to storedEntities.
  EditEntityPageServices services() {
    EditEntityPageServices s;
    s.appManager = store.get();
    s.settings = &settingsBox;
    s.contacts = contacts;
    s.pictures = pictures.services(store.get());
    s.errorVariants = ErrorScreenVariants(1, 1);
    s.getEntityById = [this](std::string id) -> QCoro::Task<Entity> {
      ++reads;
      if (readFailure) throw std::runtime_error(*readFailure);
      for (const Entity& e : storedEntities)
        if (e.id() == id) co_return Entity(e);
      throw std::runtime_error("Entity not found.");
    };
    s.streamEntityById = [this](std::string) {
      auto made = std::make_unique<EntityStream>();
      // The caller gets ownership of the stream. This bare pointer serves deliver() and is good
      // only while the page keeps the stream alive.
      stream = made.get();
      return made;
    };
    s.updateEntity = [this](Entity e) -> QCoro::Task<bool> {
      linkWrites.emplace_back(e);
      co_return !refuseLinkWrite;
    };
    s.saveEntityThenTags =
        [this](Entity e,
               std::optional<std::vector<std::string>> tags) -> QCoro::Task<EntitySaveResult> {
      saves.push_back({std::move(e), std::move(tags)});
      co_return saveResult;
    };
    s.refreshHomeWidgets = [this](std::string label) -> QCoro::Task<> {
      refreshes.push_back(label);
      co_return;
    };
    return s;
  }

  // Opens the page with the entity in the route argument (or only its id) and shows it.
  EditEntityPage* open(const Entity& entity, bool withEntity = true) {
    storedEntities.clear();
    storedEntities.push_back(entity);
    EntityPageArgs args{.id = entity.id()};
    if (withEntity) args.entity.emplace(entity);
    // A previous page is not deleted here: a test that opens twice deletes it and clears editPage
    // first.
    editPage = new EditEntityPage(std::move(args), services());
    page->layout()->addWidget(editPage);
    settle();
    return editPage;
  }

  // The store hands the page a new version of its entity.
  void deliver(const Entity& entity) {
    // The list is replaced before the signal, so a read made while the page handles the delivery
    // finds the same version.
    storedEntities.clear();
    storedEntities.push_back(entity);
    emit stream->next(entity);
    settle();
  }

  void settle(qint64 ms = 0) {
    // The sheet's entry time is a step of its own, because a sheet opened during the first step
    // still has its entry ahead. settle(2) thus passes 2 and then kEnterMs.
    advanceAndSettle(ms);
    advanceAndSettle(StupidBottomSheet::kEnterMs);
  }

  void typeName(const QString& text) {
    QLineEdit* field = editPage->nameField();
    // The selection makes the typed keys replace the old text. An empty text sends no key, so
    // Backspace removes the selection instead.
    field->selectAll();
    QTest::keyClicks(field, text);
    if (text.isEmpty()) QTest::keyClick(field, Qt::Key_Backspace);
  }

  void save() {
    runTask(editPage->onSave());
    settle();
  }

  // Declared before settingsBox, which refers to a box opened from it; members are initialised in
  // this order.
  BoxStore boxes;
  Box& settingsBox;
  std::shared_ptr<RecordingAnalytics> analytics = std::make_shared<RecordingAnalytics>();
  Router router{appRouterConfig("/home", [] { return test::onboardedUser(); })};
  std::shared_ptr<FakeContacts> contacts = std::make_shared<FakeContacts>();
  PictureFakes pictures;
  std::vector<Entity> storedEntities;
  std::optional<std::string> readFailure;
  EntityStream* stream = nullptr;
  std::vector<Entity> linkWrites;
  bool refuseLinkWrite = false;
  std::vector<SaveCall> saves;
  EntitySaveResult saveResult = EntitySaveResult::saved;
  std::vector<std::string> refreshes;
  int reads = 0;
  EditEntityPage* editPage = nullptr;
};

}  // namespace meridale::edit_test
