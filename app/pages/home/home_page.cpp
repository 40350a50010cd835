/*
 * Builds the home page's widget tree in the constructor and afterwards steers it from one place: a
 * WidgetObserver watches the store, and a change runs `refresh`, which picks the toolbar, the
 * empty state, list or search results, and the spot of the tag row. `refresh` works the whole
 * state out anew, so it can be repeated freely once `buildBody` has made the widgets. The bottom
 * column belongs to no layout of the body and is placed by hand whenever the body, the page or its
 * own content changes size. The version check, the push listener and the slider's sign are put off
 * to a later frame.
 */
#include "app/pages/home/home_page.h"

#include <QLabel>
#include <QPainter>
#include <QScrollBar>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/home/entities_list_view.h"
#include "app/pages/home/foreground_messages.h"
#include "app/pages/home/home_button_tools.h"
#include "app/pages/home/home_page_parts.h"
#include "app/pages/home/home_sign_posts.h"
#include "app/pages/home/home_store.h"
#include "app/pages/home/my_view.h"
#include "app/pages/home/tags_view.h"
#include "app/routing/router.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/push/remote_message_print.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/kit/focus_chain.h"
#include "app/ui/kit/frame_callbacks.h"
#include "app/ui/kit/pinned_scroll_content.h"
#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/sign_post/sign_post_manager.h"
#include "app/ui/sign_post/sign_post_overlay.h"
#include "app/ui/sign_post/tutorial_sign_post.h"
#include "app/ui/theme/app_theme.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/time_control_overlay.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/tamsel_ui/widget_observer.h"
#include "packages/vell_logger/standard_output.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {
namespace {

constexpr int kHeaderInset = 8;
// Used three times: between search field and toolbar, under the header, and above the tag row
// while that row is fixed.
constexpr int kHeaderGap = 8;

// The 1-px line under the header.
class HomeDivider : public QWidget {
 public:
  using QWidget::QWidget;
  // The width of 0 is harmless because the column stretches the line across; the height of 1 holds
  // because the content below takes the spare room.
  QSize sizeHint() const override { return {0, 1}; }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    QColor line(Qt::white);
    line.setAlphaF(0.15);
    painter.fillRect(rect(), line);
  }
};

// The page body; lays the bottom column over the content at the bottom edge.
class HomeBody : public QWidget {
 public:
  using QWidget::QWidget;
  // Set by `buildBody` once the bottom column exists; until then a resize calls nothing.
  std::function<void()> onResize;

 protected:
  void resizeEvent(QResizeEvent*) override {
    if (onResize) onResize();
  }
};

}  // namespace

// `services.settings` must not be null: it is dereferenced in the initialiser list already.
// `m_settings` has to be ready before the body is built, since `refresh` may create search results
// there and style their scroll bar from the setting.
HomePage::HomePage(HomeStore& store, const HomePageServices& services, QWidget* parent)
    : QWidget(parent), m_store(store), m_services(services), m_settings(*services.settings) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  const AppTheme& theme = ThemeProvider::themeOf(parent ? parent : this);
  CustomScaffold::Options options;
  // The whole body, first `refresh` included, is built before the scaffold exists, so nothing in
  // `buildBody` may use `m_scaffold`.
  options.body = buildBody();
  options.systemTitle = AppLocalizations::of(parent ? parent : this).commonHome();
  options.backgroundColor = QColor(Qt::transparent);
  // The title keeps the on-surface colour of the theme in use: white would vanish on the
  // light page.
  options.transparentTitleStrip = true;
  options.limitBodyWidth = true;
  m_scaffold = new CustomScaffold(*services.settings, std::move(options), this);
  layout->addWidget(m_scaffold);
  // The scaffold's own background is transparent, so the page itself has to paint the theme's
  // colour behind it.
  setAutoFillBackground(true);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, theme.pageBackground);
  setPalette(colours);

  // Needs `m_list` from `buildBody`. The listener below repeats it when the setting changes, so an
  // open page follows without being rebuilt.
  applyScrollbarStyle();
  m_settingsListener = m_settings.listen({QString(SettingsBox::kAlwaysShowScrollbars.key)}, this,
                                         [this] { applyScrollbarStyle(); });

  AppManager* central = services.appManager;
  m_entitiesReaction = std::make_shared<Reaction<SharedValue<std::vector<Entity>>>>(
      [central] { return SharedValue<std::vector<Entity>>(central->entities()); },
      [this](const SharedValue<std::vector<Entity>>& entities) {
        // A list that is still null counts as empty, so the sign is not asked for before there are
        // entities to show.
        onEntitiesChanged(!entities || entities->empty());
      });

  startDetached(StatService::logScreenView("HomePage", "Home"));
  afterFirstFrame(this, [this] {
    checkAppVersion();
    // Notification set-up has nothing to do on this platform.
    if (m_services.foregroundMessages)
      m_foreground = connect(m_services.foregroundMessages, &ForegroundMessages::received, this,
                             [](const RemoteMessage& message) {
                               if (consoleLogSwitchedOn()) printToConsole(message);
                             });
  });
}

HomePage::~HomePage() {
  // Qt would drop these connections only in the base destructor, after the members are gone;
  // ending them and the reaction here keeps their callbacks from reaching a half-destroyed page.
  disconnect(m_settingsListener);
  m_entitiesReaction.reset();
  disconnect(m_foreground);
}

bool HomePage::alwaysShowScrollbars() const {
  return m_settings.get(SettingsBox::kAlwaysShowScrollbars, true);
}

void HomePage::checkAppVersion() {
  // Without an app manager it cannot be told whether this launch ran onboarding, and the check is
  // skipped as well.
  if (!m_services.appManager || !m_services.appManager->wasOnboardedAtLaunch()) {
    VellLogger::info<HomePage>("Onboarding run, skipping the app version check.");
    return;
  }
  if (m_services.checkAppVersion) m_services.checkAppVersion();
}

HomeButtonTools* HomePage::tools() const {
  // The type of the slot's view tells the mode, so no second flag has to be kept in step. During a
  // roll the incoming view already counts, because the slot replaces its view at the start of the
  // animation.
  return qobject_cast<HomeButtonTools*>(m_toolbar->view());
}

SecondaryButton* HomePage::cancelButton() const {
  return qobject_cast<SecondaryButton*>(m_toolbar->view());
}

QWidget* HomePage::buildBody() {
  auto* body = new HomeBody(this);
  m_body = body;
  auto* column = new QVBoxLayout(body);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  auto* header = new QWidget(body);
  auto* row = new QHBoxLayout(header);
  row->setContentsMargins(kHeaderInset, 0, kHeaderInset, 0);
  row->setSpacing(kHeaderGap);
  m_search = new HomeSearchTextField(m_store, header);
  row->addWidget(m_search, 1);
  m_toolbar = new HomeToolbarSlot(header);
  row->addWidget(m_toolbar);
  column->addWidget(header);
  column->addSpacing(kHeaderGap);
  column->addWidget(new HomeDivider(body));

  m_content = new QWidget(body);
  auto* stack = new QVBoxLayout(m_content);
  stack->setContentsMargins(0, 0, 0, 0);
  // The empty state and the switch share this layout; `refresh` shows exactly one of them, and
  // that one fills the content area.
  m_emptyState = buildEmptyState();
  stack->addWidget(m_emptyState);
  m_switch = new HomePageSwitch(m_content);
  stack->addWidget(m_switch);
  column->addWidget(m_content, 1);

  // The list column: the fixed tag-row header, then the scrolling list.
  m_listColumn = new QWidget(m_switch);
  auto* list = new QVBoxLayout(m_listColumn);
  list->setContentsMargins(0, 0, 0, 0);
  list->setSpacing(0);
  m_fixedHeader = new QWidget(m_listColumn);
  auto* fixed = new QVBoxLayout(m_fixedHeader);
  fixed->setContentsMargins(0, kHeaderGap, 0, 0);
  list->addWidget(m_fixedHeader);
  m_list = new PinnedScrollContent(m_listColumn);
  m_list->setFrameShape(QFrame::NoFrame);
  m_list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Viewport and content stay unpainted so that the page's background shows through the list.
  m_list->viewport()->setAutoFillBackground(false);
  m_list->widget()->setAutoFillBackground(false);
  list->addWidget(m_list, 1);
  // Square corners; the slot keeps the 8 pixels above it.
  m_groupCard =
      new TagGroupCardSlot(m_store, tagGroupCards(*m_services.settings, QMargins(), 0), m_list);
  m_list->setHeader(m_groupCard);
  m_rows = new EntitiesListView(*m_list, m_store, *m_services.settings);
  m_list->setFooter(new ThumbReachSpacer(kSpacerMinHeight));
  m_tags = new TagsView(m_store, m_listColumn);
  m_search->setScrollTarget(m_list);

  // Over the content at the bottom edge: the time panel above the user's own card.
  m_bottom = new QWidget(body);
  auto* bottom = new QVBoxLayout(m_bottom);
  bottom->setContentsMargins(0, 0, 0, 0);
  bottom->setSpacing(0);
  bottom->addWidget(new TimeControlOverlay(m_services.reminders, std::nullopt, m_bottom));
  m_myView = new MyView(m_store, *m_services.settings, m_bottom);
  // The id given here is the one `onEntitiesChanged` passes to `showSign`; the two must stay the
  // same.
  bottom->addWidget(new TutorialSignPost(m_myView, &AppLocalizations::homeTimeSliderDescription,
                                         QString(home_signs::kSlider),
                                         &AppLocalizations::homeTimeSliderTitle,
                                         home_signs::bobbing(-1), {.addToQueue = false}, m_bottom));
  // Hooked up only now because `placeBottom` reads `m_bottom`, which has to exist by then.
  body->onResize = [this] { placeBottom(); };
  // The list runs on under the time panel and the user's own card.
  m_list->setBottomCover(m_bottom);
  // The body's layout does not manage the bottom column, so nobody else answers its layout
  // requests; the filter catches them when the panel or the card changes height.
  m_bottom->installEventFilter(this);

  // Sets the first state by hand, before the observer starts to follow changes.
  refresh();
  // The first function only reads: it names the store values to watch, the same five that
  // `refresh` uses. A store value newly used in `refresh` has to be read here too, or its changes
  // would go unnoticed.
  m_observer = new WidgetObserver(
      body,
      [this] {
        (void)m_store.sortedEntities();
        (void)m_store.showSearchView();
        (void)m_store.selectedTags();
        (void)m_store.entities();
        (void)m_store.sharedAccount();
      },
      [this] { refresh(); });
  return body;
}

QWidget* HomePage::buildEmptyState() {
  auto* empty = new QWidget(m_content);
  auto* column = new QVBoxLayout(empty);
  // The equal stretches centre the text and button in the room above the 180 px spacer, which puts
  // them about 90 px higher than the true middle.
  column->addStretch();
  auto* text = new QLabel(AppLocalizations::of(this).homeEmptyState());
  // `changeEvent` finds the label by this name to translate it again, so both places must use the
  // same string.
  text->setObjectName(QStringLiteral("homeEmptyState"));
  text->setAlignment(Qt::AlignCenter);
  QFont font = text->font();
  font.setPixelSize(16);
  text->setFont(font);
  QColor ink = ThemeProvider::colorSchemeOf(this).onSurface;
  ink.setAlphaF(0.5);
  QPalette colours = text->palette();
  colours.setColor(QPalette::WindowText, ink);
  text->setPalette(colours);
  column->addWidget(text);
  column->addSpacing(12);
  column->addWidget(new AddEntityButton(m_store, std::nullopt, true, empty), 0, Qt::AlignHCenter);
  column->addStretch();
  // Clear of the user's own card at the bottom.
  column->addSpacing(kSpacerMinHeight);
  return empty;
}

// Safe to repeat: the toolbar is rebuilt only when the search mode flips, and the switch ignores a
// view it already shows. The order matters in one place: `switched` must be taken before
// `m_searching` is overwritten.
void HomePage::refresh() {
  const bool searching = m_store.showSearchView();
  const bool empty = m_store.sortedEntities().isEmpty();

  // The toolbar slot follows the search mode.
  if (!m_toolbar->view() || searching != m_searching) {
    const bool animate = m_toolbar->view() != nullptr;
    if (searching) {
      SecondaryButton::Options cancel;
      cancel.label = AppLocalizations::of(this).commonCancelAction();
      cancel.fixedSize = std::nullopt;
      // Leaving the search also drops its text, the focus and the tag filter, so the full list
      // comes back.
      cancel.onPressed = [this] {
        m_store.setShowSearchView(false);
        m_search->clear();
        m_search->clearFocus();
        m_store.clearSelectedTags();
      };
      auto* button = new SecondaryButton(std::move(cancel), m_toolbar);
      // Only the height is pinned; the width can follow the label, which differs between
      // languages.
      button->setFixedHeight(48);
      m_toolbar->setView(button, true, animate);
    } else {
      m_toolbar->setView(new HomeButtonTools(m_store, *m_search, m_toolbar), false, animate);
    }
    // Made after the list, the toolbar would come last in the Tab order: it follows the search.
    followInFocusChain(m_search, m_toolbar);
  }
  const bool switched = searching != m_searching;
  m_searching = searching;

  m_emptyState->setVisible(empty);
  m_switch->setVisible(!empty);
  if (empty) {
    // Deleted at once, with no animation, because the switch around it has just been hidden. Both
    // this class and the switch hold it through a QPointer, which turns null by itself.
    delete m_searchBody;
  } else if (searching) {
    if (!m_searchBody) {
      m_searchBody = new SearchBodyView(m_store, *m_search, *m_services.settings, m_switch);
      styleHomeScrollBar(m_searchBody->scrollArea(), alwaysShowScrollbars());
    }
    m_switch->show(m_searchBody, switched);
  } else {
    // The move is animated only if results are still there to leave; coming from the empty state
    // the list simply appears.
    m_switch->show(m_listColumn, switched && m_searchBody, [](QWidget* gone) {
      // The results exist only while searching.
      if (qobject_cast<SearchBodyView*>(gone)) gone->deleteLater();
    });
  }

  const SharedValue<Account> account = m_store.sharedAccount();
  // One tagged entity is enough to show the tag row: with three entities of which one has tags,
  // `inUse` is true. Without an account it stays false and the row is hidden.
  bool inUse = false;
  if (account)
    for (const Entity& entity : m_store.entities())
      if (account->entityHasTags(entity.id())) inUse = true;
  placeTagRow(inUse, !m_store.selectedTags().empty());
  placeBottom();
}

void HomePage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The page stays under the settings while the language changes there; its parts follow
  // on their own.
  if (event->type() != QEvent::LanguageChange) return;
  // Given back to the window when the settings close.
  m_scaffold->updateSystemTitle(AppLocalizations::of(this).commonHome());
  if (!m_emptyState) return;
  if (auto* text = m_emptyState->findChild<QLabel*>(QStringLiteral("homeEmptyState")))
    text->setText(AppLocalizations::of(this).homeEmptyState());
}

// The row has three places: parked and hidden in the list column when no entity has tags, in the
// fixed header while a filter is on, and otherwise as the list's leading widget, where it belongs
// to the scrolling content.
void HomePage::placeTagRow(bool inUse, bool filtering) {
  // The same row moves between the fixed header and the list, so its chips and their scroll
  // position stay as they are.
  if (!inUse) {
    m_list->setLeading(nullptr);
    m_tags->setParent(m_listColumn);
    m_tags->hide();
    m_fixedHeader->hide();
    return;
  }
  if (filtering) {
    // The parent shows whether the row is in the fixed header already, because adding it to that
    // layout also makes the header its parent. The check avoids moving it again on each refresh.
    if (m_tags->parentWidget() != m_fixedHeader) {
      m_list->setLeading(nullptr);
      m_fixedHeader->layout()->addWidget(m_tags);
    }
    m_fixedHeader->show();
  } else {
    if (m_list->leading() != m_tags) {
      // Taken out of the header's layout first, so that two owners never place the same widget.
      m_fixedHeader->layout()->removeWidget(m_tags);
      m_list->setLeading(m_tags);
    }
    m_fixedHeader->hide();
  }
  m_tags->setFixedHeight(TagsView::kHeight);
  // Qt hides a widget whenever it gets a new parent, so the row has to be shown again after a
  // move.
  m_tags->show();
}

void HomePage::applyScrollbarStyle() {
  styleHomeScrollBar(m_list, alwaysShowScrollbars());
  // The results exist only for a search, so they are styled here if present and otherwise when
  // `refresh` creates them.
  if (m_searchBody) styleHomeScrollBar(m_searchBody->scrollArea(), alwaysShowScrollbars());
}

void HomePage::placeBottom() {
  if (!m_body) return;
  const int height = m_bottom->sizeHint().height();
  // Full width, with its height taken from the size hint and its lower edge on the body's: a body
  // of 700 px and a hint of 160 give y = 540.
  m_bottom->setGeometry(0, m_body->height() - height, m_body->width(), height);
  m_bottom->raise();
}

bool HomePage::eventFilter(QObject* watched, QEvent* event) {
  if (watched == m_bottom && event->type() == QEvent::LayoutRequest) placeBottom();
  // The event is passed on, so the column still handles its own layout request.
  return QWidget::eventFilter(watched, event);
}

void HomePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  placeBottom();
}

void HomePage::onEntitiesChanged(bool empty) {
  if (empty) return;
  // A frame later the router reports the location of the frame being shown.
  postFrame(this, [page = QPointer<HomePage>(this)] {
    // By the time the frame comes the page may have been deleted, hidden or covered by another
    // route; in each case the sign is left out.
    if (!page || !page->isVisible()) return;
    Router* router = Router::of(page);
    if (!router || router->currentLocation() != QStringLiteral("/home")) return;
    SignPostOverlay::of(page).showSign(home_signs::kSlider);
  });
}

}  // namespace meridale
