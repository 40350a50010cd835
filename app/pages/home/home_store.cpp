/*
 * Keeps the state the home page shows and derives the user's zone, the live tags and the sorted
 * list from it. Data comes in from the app manager through reactions that init() sets up, and each
 * one writes into the store's own values, which views read. A new order made by hand goes the
 * other way, shown at once and then saved. dispose() cuts the reactions and subscriptions and may
 * run before the destructor. TagFilter turns the tag selection into a yes or no for each entity.
 */
#include "app/pages/home/home_store.h"

#include <QDateTime>
#include <QPointer>
#include <algorithm>
#include <sstream>

#include "app/pages/home/entity_order.h"
#include "app/services/app_manager/app_manager.h"
#include "app/ui/time_controls/time_controls.h"
#include "packages/tamsel/service_locator.h"
#include "packages/tamsel_ui/action_guard.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

// A manager given in the options wins; the global locator is asked when there is none, so it must
// have one registered then.
AppManager& appManagerOf(const HomeStoreOptions& options) {
  return options.appManager ? *options.appManager : ServiceLocator::instance().get<AppManager>();
}

// An unresolvable zone leaves the user without one rather than breaking every view.
// The location model says once in the log that the zone is unknown.
ZonePtr zoneOf(const Entity& entity) { return entity.knowsZone() ? entity.location() : nullptr; }

std::string describe(const std::optional<std::string>& text) { return text ? *text : "null"; }

std::string describe(const std::optional<Entity>& entity) {
  return entity ? entity->toJson().dump() : "null";
}

std::string describe(const QList<Entity>& entities) {
  std::string out = "[";
  for (qsizetype i = 0; i < entities.size(); ++i)
    out += (i ? ", " : "") + entities.at(i).toJson().dump();
  return out + "]";
}

std::string describe(const TextSet& texts) {
  std::string out = "{";
  for (std::size_t i = 0; i < texts.size(); ++i) out += (i ? ", " : "") + texts[i];
  return out + "}";
}

const char* describe(bool value) { return value ? "true" : "false"; }

}  // namespace

// The derived values capture `this` and read the store's other values, so they follow them without
// being set by hand. Without a user the location is null, and without an account there are no live
// tags.
HomeStore::HomeStore(TimeControlsStore& timeControls, SettingsBox settings,
                     HomeStoreOptions options, QObject* parent)
    : QObject(parent),
      m_timeControls(timeControls),
      m_appManager(&appManagerOf(options)),
      m_settings(settings),
      m_options(std::move(options)),
      m_me(m_appManager->user()),
      m_account(m_appManager->account()),
      m_myLocation([this]() -> ZonePtr {
        const SharedValue<Entity> user = m_me.value();
        return user ? zoneOf(*user) : nullptr;
      }),
      m_liveTags([this] {
        const SharedValue<Account> current = m_account.value();
        return current ? liveTagsOf(m_entities.value(), *current) : TextSet{};
      }),
      m_sortedEntities([this] {
        const SortBy by = m_sortBy.value();
        // Only this criterion depends on the user, so only it follows `me`.
        if (by == SortBy::timeFromMe)
          return sortEntities(m_entities.value(), by, myLocation(), nowMs());
        // The other criteria get a null zone and time 0, so a change of the user's zone does not
        // sort the list again.
        return sortEntities(m_entities.value(), by, nullptr, 0);
      }) {
  ActionGuard action("HomeStoreBase.init");
  init();
}

HomeStore::~HomeStore() { dispose(); }

// Callers name T themselves: it can't be deduced from a lambda. The store keeps the reactions
// alive until dispose().
template <class T, class Effect>
void HomeStore::addReaction(std::function<T()> expression, Effect effect) {
  m_reactions.push_back(
      std::make_shared<Reaction<T>>(std::move(expression), std::function<void(const T&)>(effect)));
}

// Fills the values first and connects the reactions after. The time controls start with no custom
// time and no focal entity, whatever they held before.
void HomeStore::init() {
  m_entities = centralEntities();
  // Otherwise a sync already running when the page opens would never show.
  m_syncing = m_appManager->syncing();
  m_timeControls.assignCustomDateTime(std::nullopt);
  m_timeControls.assignFocalEntity(std::nullopt);
  if (const auto user = m_appManager->user()) followUserZone(*user);

  // The reactions hold a guarded pointer: if the manager is deleted first, they read false, no
  // user, no account or an empty list.
  const QPointer<AppManager> central = m_appManager;
  addReaction<bool>([central] { return central && central->syncing(); },
                    [this](bool syncing) { m_syncing = syncing; });
  addReaction<SharedValue<Entity>>(
      [central] { return SharedValue<Entity>(central ? central->user() : std::nullopt); },
      [this](const auto&) { onUserEntityChanged(); });
  // User and account share one handler, which needs both. If the user arrives first, it returns
  // without effect, and the account's arrival then takes over the pair.
  addReaction<SharedValue<Account>>(
      [central] { return SharedValue<Account>(central ? central->account() : std::nullopt); },
      [this](const auto&) { onUserEntityChanged(); });
  addReaction<SharedValue<std::vector<Entity>>>(
      [central] {
        return SharedValue<std::vector<Entity>>(central ? central->entities()
                                                        : std::vector<Entity>());
      },
      [this](const auto& entities) { m_entities = toEntityList(*entities); });
  // Live tags change with the entities and the account; a selected tag that is no longer live is
  // then dropped.
  addReaction<UnorderedTags>([this] { return UnorderedTags{m_liveTags.value()}; },
                             [this](const UnorderedTags& live) { pruneSelectedTags(live.tags); });

  // Turning fake people on or off runs the same take-over, which reads the user, account and
  // entities afresh.
  m_subscriptions.push_back(m_settings.listen({QString(SettingsBox::kUseFakePeople.key)}, this,
                                              [this] { onUserEntityChanged(); }));
}

QList<Entity> HomeStore::centralEntities() const {
  return m_appManager ? toEntityList(m_appManager->entities()) : QList<Entity>();
}

// An unknown zone leaves the time controls at the location they already have.
void HomeStore::followUserZone(const Entity& user) {
  if (ZonePtr zone = zoneOf(user)) m_timeControls.setMyLocation(std::move(zone));
}

std::optional<Entity> HomeStore::me() const { return m_me.value().toOptional(); }

std::optional<Account> HomeStore::account() const { return m_account.value().toOptional(); }

// Takes the address from the manager at the first read. The separate flag is needed because an
// empty value is a valid result: a user without a photo.
std::optional<std::string> HomeStore::currentPhotoUrl() const {
  if (!m_currentPhotoUrlTaken) {
    m_currentPhotoUrlTaken = true;
    const auto user = m_appManager ? m_appManager->user() : std::nullopt;
    // This is a read that may happen inside a binding, so the value is stored without notifying
    // those who observe it.
    m_currentPhotoUrl.setValueBypassingBindings(user ? user->photoUrl() : std::nullopt);
  }
  return m_currentPhotoUrl.value();
}

std::int64_t HomeStore::nowMs() const {
  return m_options.nowMs ? m_options.nowMs() : QDateTime::currentMSecsSinceEpoch();
}

// New tags go to the end, so the order of choice is kept. A tag already selected returns before
// the write.
void HomeStore::addSelectedTag(const std::string& tag) {
  TextSet tags = m_selectedTags.value();
  if (std::find(tags.begin(), tags.end(), tag) != tags.end()) return;
  tags.push_back(tag);
  m_selectedTags = std::move(tags);
}

void HomeStore::removeSelectedTag(const std::string& tag) {
  TextSet tags = m_selectedTags.value();
  std::erase(tags, tag);
  m_selectedTags = std::move(tags);
}

void HomeStore::setSortBy(SortBy value) {
  ActionGuard action("HomeStoreBase.setSortBy");
  m_sortBy = value;
}

void HomeStore::clearSelectedTags() {
  ActionGuard action("HomeStoreBase.clearSelectedTags");
  m_selectedTags = TextSet{};
}

// Takes user and account over together. When either is missing, as after signing out, nothing is
// written and the store keeps the last complete pair.
void HomeStore::onUserEntityChanged() {
  ActionGuard action("HomeStoreBase.onUserEntityChanged");
  if (!m_appManager) return;
  const std::optional<Entity> user = m_appManager->user();
  const std::optional<Account> current = m_appManager->account();
  if (!user || !current) return;
  m_me = SharedValue<Entity>(*user);
  m_account = SharedValue<Account>(*current);
  m_entities = centralEntities();
  m_syncing = m_appManager->syncing();
  followUserZone(*user);
  // Read first, so that the very first take-over finds nothing to raise.
  if (currentPhotoUrl() != user->photoUrl()) {
    // A photo that was replaced, added or removed raises the version by one, say from 3 to 4; an
    // unchanged address leaves it alone.
    m_currentPhotoUrl = user->photoUrl();
    m_photoCacheVersion = m_photoCacheVersion.value() + 1;
  }
}

// Shows the wanted order at once, then saves it; a failed save brings back the manager's list. The
// list is passed by value because a coroutine may outlive its caller's variables.
QCoro::Task<> HomeStore::updateSortedEntities(QList<Entity> wantedOrder) {
  std::vector<std::string> ids;
  // The ids are collected before the list is moved into m_entities.
  for (const Entity& entity : wantedOrder) ids.push_back(entity.id());
  {
    // The block ends this guard before the coroutine suspends, so it is not held while the save
    // runs.
    ActionGuard action("HomeStoreBase.updateSortedEntities");
    m_entities = std::move(wantedOrder);
  }
  // The store may be destroyed during the wait. `self` is tested before m_disposed, because
  // reading a member of a deleted store would be undefined.
  const QPointer<HomeStore> self(this);
  // With neither a saver nor a manager the new order stays in this store alone.
  if (!m_options.saveEntityIdsOrder && !m_appManager) co_return;
  auto saving = m_options.saveEntityIdsOrder ? m_options.saveEntityIdsOrder(std::move(ids))
                                             : m_appManager->setEntityIdsOrder(std::move(ids));
  const bool kept = co_await std::move(saving);
  // A store disposed meanwhile belongs to a screen that is gone.
  if (kept || !self || m_disposed) co_return;
  ActionGuard action("HomeStoreBase.updateSortedEntities");
  // Reads the manager's list again instead of restoring the earlier one, so changes that came in
  // during the save are shown too.
  m_entities = centralEntities();
}

// Pruning can only shrink the set, so equal sizes mean nothing was removed and no write is made.
// With work and family selected and just work live, work remains.
void HomeStore::pruneSelectedTags(const TextSet& live) {
  TextSet kept = m_selectedTags.value();
  std::erase_if(kept, [&](const std::string& tag) {
    return std::find(live.begin(), live.end(), tag) == live.end();
  });
  if (kept.size() != m_selectedTags.value().size()) m_selectedTags = std::move(kept);
}

// May be called more than once: the page's wrapper calls it early and the destructor again. The
// flag is set first, so a call made during the teardown returns at once.
void HomeStore::dispose() {
  if (m_disposed) return;
  m_disposed = true;
  for (auto& reaction : m_reactions) reaction.reset();
  m_reactions.clear();
  for (const auto& subscription : m_subscriptions) QObject::disconnect(subscription);
  m_subscriptions.clear();
}

// Reading currentPhotoUrl() here takes the address if nothing has read it before.
QString HomeStore::toString() const {
  const ZonePtr zone = myLocation();
  const auto current = account();
  std::ostringstream out;
  out << "me: " << describe(me()) << ",\n"
      << "showSearchView: " << describe(showSearchView()) << ",\n"
      << "sortBy: " << meridale::toString(sortBy()) << ",\n"
      << "entities: " << describe(entities()) << ",\n"
      << "syncing: " << describe(syncing()) << ",\n"
      << "currentPhotoUrl: " << describe(currentPhotoUrl()) << ",\n"
      << "photoCacheVersion: " << photoCacheVersion() << ",\n"
      << "account: " << (current ? current->toJson().dump() : "null") << ",\n"
      << "isReorderable: " << describe(isReorderable()) << ",\n"
      << "selectedTags: " << describe(selectedTags()) << ",\n"
      << "myLocation: " << (zone ? zone->name() : "null") << ",\n"
      << "liveTags: " << describe(liveTags()) << ",\n"
      << "sortedEntities: " << describe(sortedEntities());
  return QString::fromStdString(out.str());
}

// Takes a snapshot, so a new filter is needed after the tags change. Selected tags that are not
// live are ignored: a and b selected with b and c live leaves b. If none remain, the account is
// not fetched.
TagFilter::TagFilter(const HomeStore& store) {
  const TextSet live = store.liveTags();
  for (const std::string& tag : store.selectedTags())
    if (std::find(live.begin(), live.end(), tag) != live.end()) m_effective.push_back(tag);
  if (!m_effective.empty()) m_account = store.sharedAccount();
}

// One shared tag is enough. Filtering by work and family, an entity tagged family and gym passes,
// while one tagged gym alone does not. Without an effective tag each entity passes; with one, a
// missing account or an entity without tags fails.
bool TagFilter::passes(const std::string& entityId) const {
  if (m_effective.empty()) return true;
  if (!m_account) return false;
  const std::vector<std::string>* found = m_account->tagsOf(entityId);
  if (!found) return false;
  for (const std::string& tag : *found)
    if (std::find(m_effective.begin(), m_effective.end(), tag) != m_effective.end()) return true;
  return false;
}

}  // namespace meridale
