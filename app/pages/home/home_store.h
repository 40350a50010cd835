#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/services/app_manager/shared_value.h"
#include "app/settings_boxes/settings_box.h"
#include "packages/core/account.h"
#include "packages/core/entity.h"
#include "packages/core/entity_sources.h"
#include "packages/core/insertion_ordered.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/zones/zone.h"

namespace meridale {

class AppManager;
class TimeControlsStore;

/// The seams of `HomeStore`; each empty one takes the application's own.
struct HomeStoreOptions {
  /// The central store; null takes it from the service locator.
  AppManager* appManager = nullptr;
  /// The current instant, ms since the epoch; empty reads the system clock.
  std::function<std::int64_t()> nowMs{};
  /// Stores a card order and answers whether it was kept; empty uses the central store's.
  std::function<QCoro::Task<bool>(std::vector<std::string>)> saveEntityIdsOrder{};
};

/// The home screen's store: mirrors the central store's user, account and followed entities,
/// holds the screen's view state (search mode, sort, reorder mode, tag filter) and derives the
/// list in display order, the tags in use and the user's zone. Reads register as reactive
/// dependencies; lists and sets are replaced whole. One store per visit of the home screen.
class HomeStore : public QObject {
  Q_OBJECT

 public:
  /// Clears the time controls' custom moment and focal entity, points them at the user's zone
  /// and starts following the central store and the "use_fake_people" setting.
  HomeStore(TimeControlsStore& timeControls, SettingsBox settings, HomeStoreOptions options = {},
            QObject* parent = nullptr);
  ~HomeStore() override;
  HomeStore(const HomeStore&) = delete;
  HomeStore& operator=(const HomeStore&) = delete;

  TimeControlsStore& timeControls() const { return m_timeControls; }

  // Observables.
  /// The user's own entity as last taken over; none while the central store has no user.
  std::optional<Entity> me() const;
  bool showSearchView() const { return m_showSearchView.value(); }
  SortBy sortBy() const { return m_sortBy.value(); }
  /// The followed entities in the account's order, without the user's own entity.
  QList<Entity> entities() const { return m_entities.value(); }
  bool syncing() const { return m_syncing.value(); }
  /// The user's stored picture address as last seen.
  std::optional<std::string> currentPhotoUrl() const;
  /// Raised by one at each change of the user's picture address.
  int photoCacheVersion() const { return m_photoCacheVersion.value(); }
  /// The account as last taken over; none while the central store has none.
  std::optional<Account> account() const;
  /// The same without a copy: a read made for each row or tag chip.
  SharedValue<Account> sharedAccount() const { return m_account.value(); }
  bool isReorderable() const { return m_isReorderable.value(); }
  /// The tag filter, in the order the tags were chosen.
  TextSet selectedTags() const { return m_selectedTags.value(); }

  void setShowSearchView(bool value) { m_showSearchView = value; }
  void setIsReorderable(bool value) { m_isReorderable = value; }
  void setSelectedTags(TextSet tags) { m_selectedTags = uniqueTexts(tags); }
  /// Adds a tag at the end of the filter; one already chosen stays where it is.
  void addSelectedTag(const std::string& tag);
  void removeSelectedTag(const std::string& tag);

  // Computed values.
  /// The zone of the user's own entity; null without a user.
  ZonePtr myLocation() const { return m_myLocation.value(); }
  /// The tags the listed entities carry, in the account's slot order; empty without an account.
  TextSet liveTags() const { return m_liveTags.value(); }
  /// `entities` in the order of `sortBy`. Under `timeFromMe` it uses the offsets at the moment
  /// it is computed and is not refreshed as the clock runs.
  QList<Entity> sortedEntities() const { return m_sortedEntities.value(); }

  /// The current instant as this store reads it, ms since the epoch.
  std::int64_t nowMs() const;

  // Actions.
  void setSortBy(SortBy value);
  void clearSelectedTags();
  /// Takes over user, account, entities and syncing from the central store; nothing changes
  /// while it has no user or no account.
  void onUserEntityChanged();
  /// Shows the order at once, then stores it; a refusal puts back the central store's order of
  /// the moment the answer arrives. Completes once the central store has answered.
  QCoro::Task<> updateSortedEntities(QList<Entity> wantedOrder);

  /// Ends the reactions and the settings subscription; later central changes change nothing.
  /// The time controls are not disposed here.
  void dispose();

  /// The observables and computed values, one "name: value" per line, for the logs.
  QString toString() const;

 private:
  // The tags in use as the pruning reaction compares them: as sets, in any order.
  struct UnorderedTags {
    TextSet tags;
    friend bool operator==(const UnorderedTags& a, const UnorderedTags& b) {
      return sameSet(a.tags, b.tags);
    }
  };

  void init();
  QList<Entity> centralEntities() const;
  void followUserZone(const Entity& user);
  void pruneSelectedTags(const TextSet& live);

  template <class T, class Effect>
  void addReaction(std::function<T()> expression, Effect effect);

  TimeControlsStore& m_timeControls;
  // Gone once a sign-out reset the services; the page goes soon after.
  QPointer<AppManager> m_appManager;
  SettingsBox m_settings;
  HomeStoreOptions m_options;

  // Records cannot be assigned, so the observables hold shared copies.
  Observable<SharedValue<Entity>> m_me;
  Observable<bool> m_showSearchView{false};
  Observable<SortBy> m_sortBy{SortBy::custom};
  Observable<QList<Entity>> m_entities;
  Observable<bool> m_syncing{false};
  // Taken from the central user on its first read.
  mutable Observable<std::optional<std::string>> m_currentPhotoUrl;
  mutable bool m_currentPhotoUrlTaken = false;
  Observable<int> m_photoCacheVersion{0};
  Observable<SharedValue<Account>> m_account;
  Observable<bool> m_isReorderable{false};
  Observable<TextSet> m_selectedTags;

  Computed<ZonePtr> m_myLocation;
  Computed<TextSet> m_liveTags;
  Computed<QList<Entity>> m_sortedEntities;

  // Disposed in the order they were made.
  std::vector<std::shared_ptr<void>> m_reactions;
  std::vector<QMetaObject::Connection> m_subscriptions;
  bool m_disposed = false;
};

/// The store's tag filter as it stands, read once for many rows: selected tags that no listed
/// entity carries any more do not filter; without an effective tag every entity passes.
class TagFilter {
 public:
  explicit TagFilter(const HomeStore& store);
  bool passes(const std::string& entityId) const;

 private:
  std::vector<std::string> m_effective;
  SharedValue<Account> m_account;
};

}  // namespace meridale
