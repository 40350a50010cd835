#pragma once

#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>

#include "app/pages/home/home_search.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/time_controls/reminder_interfaces.h"
#include "packages/tamsel_ui/animated_value.h"

namespace meridale {

class AppManager;
class CustomScaffold;
class EntitiesListView;
class ForegroundMessages;
class HomeButtonTools;
class HomePageSwitch;
class HomeStore;
class HomeToolbarSlot;
class MyView;
class PinnedScrollContent;
class SecondaryButton;
class SetReminderLauncher;
class SignPostOnboarding;
class TagGroupCardSlot;
class TagsView;
class WidgetObserver;
template <class T>
class Reaction;

/// What the home page needs from outside; `homePageServices` fills it from the app's services.
struct HomePageServices {
  QPointer<AppManager> appManager;
  /// The open "settings" box.
  Box* settings = nullptr;
  /// The sign posts' record of seen ids.
  std::function<SignPostOnboarding*()> onboarding;
  /// The app version check; empty checks nothing.
  std::function<void()> checkAppVersion;
  /// Push messages received in front; null when there is no push.
  ForegroundMessages* foregroundMessages = nullptr;
  /// What the time panel's "Set Reminder" opens.
  ReminderServices reminders;
  /// Owns the permission and the sheet that `reminders` points at.
  std::shared_ptr<SetReminderLauncher> reminderSheets;
  /// The store's clock and order writer; empty ones take the app's.
  std::function<std::int64_t()> nowMs;
  std::function<QCoro::Task<bool>(std::vector<std::string>)> saveEntityIdsOrder;
};

/// The home page: the search field and toolbar, the entity list with its tag row and pinned
/// group card (or the search results, or the empty state), and the user's own card under the
/// time panel at the bottom edge, over the list. Reads the stores its wrapper provides.
class HomePage : public QWidget {
  Q_OBJECT
 public:
  static constexpr qint64 kSwitchMs = 300;
  static constexpr int kSpacerMinHeight = 180;

  HomePage(HomeStore& store, const HomePageServices& services, QWidget* parent = nullptr);
  ~HomePage() override;

  /// The stored "always_show_scrollbars".
  bool alwaysShowScrollbars() const;
  /// Asks for the version check unless this launch ran onboarding.
  void checkAppVersion();

  CustomScaffold* scaffold() const { return m_scaffold; }
  HomeSearchTextField* searchField() const { return m_search; }
  /// The toolbar while not searching, else null.
  HomeButtonTools* tools() const;
  /// "Cancel" while searching, else null.
  SecondaryButton* cancelButton() const;
  PinnedScrollContent* list() const { return m_list; }
  EntitiesListView* listRows() const { return m_rows; }
  TagsView* tagsView() const { return m_tags; }
  /// Where the tag row stands while a filter is on.
  QWidget* fixedHeader() const { return m_fixedHeader; }
  TagGroupCardSlot* groupCard() const { return m_groupCard; }
  /// The results while searching with entities, else null.
  SearchBodyView* searchBody() const { return m_searchBody; }
  QWidget* emptyState() const { return m_emptyState; }
  QWidget* bottomColumn() const { return m_bottom; }
  MyView* myView() const { return m_myView; }

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QWidget* buildBody();
  QWidget* buildEmptyState();
  void refresh();
  void placeTagRow(bool inUse, bool filtering);
  void applyScrollbarStyle();
  void placeBottom();
  void onEntitiesChanged(bool empty);

  HomeStore& m_store;
  HomePageServices m_services;
  SettingsBox m_settings;
  CustomScaffold* m_scaffold = nullptr;
  QWidget* m_body = nullptr;
  HomeSearchTextField* m_search = nullptr;
  HomeToolbarSlot* m_toolbar = nullptr;
  QWidget* m_content = nullptr;
  QWidget* m_emptyState = nullptr;
  HomePageSwitch* m_switch = nullptr;
  QWidget* m_listColumn = nullptr;
  QWidget* m_fixedHeader = nullptr;
  PinnedScrollContent* m_list = nullptr;
  EntitiesListView* m_rows = nullptr;
  TagsView* m_tags = nullptr;
  TagGroupCardSlot* m_groupCard = nullptr;
  QPointer<SearchBodyView> m_searchBody;
  QWidget* m_bottom = nullptr;
  MyView* m_myView = nullptr;
  bool m_searching = false;
  WidgetObserver* m_observer = nullptr;
  std::shared_ptr<void> m_entitiesReaction;
  QMetaObject::Connection m_settingsListener;
  QMetaObject::Connection m_foreground;
};

}  // namespace meridale
