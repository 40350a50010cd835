/*
 * Lists the changelogs from a listening query on the document store and opens a version when its
 * row is tapped. The first show that finds localizations builds the scaffold and calls
 * initState(). stream() turns each snapshot into a list or an error for the operation, whose
 * notifier runs render(). render() swaps the body in m_switcher and refills m_rows, which
 * listedVersions() and rowOf() read, while m_shown holds the kind of body on screen.
 */
#include "app/pages/settings/changelog/changelogs_page.h"

#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/app_date_format.h"
#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/changelog/changelog_source.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/routing/router_helper.h"
#include "app/services/stats/stat_service.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/animated_switcher.h"
#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/screens/error_screen.h"
#include "app/ui/screens/loading_screen.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/time_controls/effective_time_controls_provider.h"
#include "packages/tamsel/detached_task.h"
#include "platform/document_store/document_store.h"

namespace meridale {

namespace {

constexpr double kRowIconSize = 18;
constexpr double kRowDateSize = 12;
constexpr double kRowDateOpacity = 0.8;
constexpr int kRowGap = 12;
constexpr QMargins kRowPadding{16, 12, 16, 12};

// QLabel draws its text in the palette's WindowText role, so the colour is set there.
QLabel* textLabel(const QString& text, QFont font, const QColor& color) {
  auto* label = new QLabel(text);
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QWidget* thinDivider(const QColor& color) {
  auto* line = new QWidget;
  line->setFixedHeight(1);
  // A plain QWidget paints its Window colour only with this on; without it the line would not
  // show.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, color);
  line->setPalette(palette);
  return line;
}

}  // namespace

ChangelogsPage::ChangelogsPage(Box& settings, DocumentStore& documents, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_documents(documents) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

ChangelogsPage::~ChangelogsPage() {
  // The listener's callbacks hold the operation's handlers, so it is removed before the operation
  // is disposed.
  m_registration.remove();
  dispose();
}

void ChangelogsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // m_started is set only once localizations are found, so a show without them is tried again at
  // the next one.
  if (m_started || !LocalizationScope::find(this)) return;
  m_started = true;
  const QString title = AppLocalizations::of(this).settingsChangelogsTitle();
  m_switcher = new AnimatedSwitcher(AnimatedSwitcher::Transition::sharedAxisVertical, kSwitchMs);
  layout()->addWidget(new CustomScaffold(
      m_settings, {.body = m_switcher,
                   .appBar = new AdaptiveAppBar(
                       m_settings, {.title = title,
                                    .popTarget = settingsHubTarget(AppLocalizations::of(this))}),
                   .systemTitle = title}));
  // Needs m_switcher in place, because render() returns at once while it is null.
  m_stateNotifier = operationNotifier().addNotifier([this] { render(); });
  initState();
  render();
  startDetached(StatService::logScreenView("ChangelogsPage", "Changelogs"));
}

QList<QMetaObject::Connection> ChangelogsPage::stream(
    const StreamHandlers<std::vector<Changelog>>& handlers, std::shared_ptr<MessageCell>) {
  // The callbacks copy the handlers they need, since they run after this method and its parameters
  // are gone. The registration is kept in a member so that the destructor can end the listening.
  m_registration = m_documents.listenQuery(
      changelogsQuery(),
      [onData = handlers.onData, onError = handlers.onError](const QuerySnapshot& snapshot) {
        std::vector<Changelog> changelogs;
        // One unreadable document fails the whole snapshot: if the second of three throws, onError
        // gets that exception and none of the three is delivered. The catch also keeps the
        // exception from leaving the store's callback.
        try {
          for (const DocumentSnapshot& document : snapshot.docs)
            changelogs.push_back(Changelog::fromJson(document.data));
        } catch (...) {
          onError(std::current_exception());
          return;
        }
        onData(std::move(changelogs));
      },
      [onError = handlers.onError](const DocumentStoreError& error) {
        onError(std::make_exception_ptr(error));
      });
  // The subscription is the listener registration above, not a signal.
  return {};
}

QWidget* ChangelogsPage::shownBody() const { return m_switcher ? m_switcher->current() : nullptr; }

// Gives the versions in the order of the rows on screen; empty while no list is shown.
QStringList ChangelogsPage::listedVersions() const {
  QStringList versions;
  for (const auto& [version, row] : m_rows) versions.append(version);
  return versions;
}

// If two rows carry the same version, the first one is returned; a version that is not listed
// gives null.
QWidget* ChangelogsPage::rowOf(const QString& version) const {
  for (const auto& [listed, row] : m_rows)
    if (listed == version) return row;
  return nullptr;
}

void ChangelogsPage::render() {
  if (!m_switcher) return;
  const OperationState<std::vector<Changelog>>& state = operation();
  Shown next = Shown::loading;
  QWidget* body = nullptr;
  if (state.kind() == OperationKind::loading || state.kind() == OperationKind::idle) {
    // Returns before m_rows is cleared and a second loading screen is built, so going from idle to
    // loading changes nothing.
    if (m_shown == Shown::loading) return;
  }
  // Emptied before each new body, so after a loading, error or empty body no row of an earlier
  // list is found.
  m_rows.clear();
  switch (state.kind()) {
    case OperationKind::idle:
    case OperationKind::loading:
      next = Shown::loading;
      body = new LoadingScreen(m_settings, false);
      break;
    case OperationKind::error:
      next = Shown::error;
      body = new ErrorScreen(
          m_settings,
          {.error = static_cast<const ErrorOperation<std::vector<Changelog>>&>(state).message()});
      break;
    case OperationKind::success: {
      const auto& changelogs = *state.data();
      // An empty list is its own kind, so going from the last row to none counts as a change of
      // kind.
      next = changelogs.empty() ? Shown::empty : Shown::list;
      body = changelogs.empty() ? buildEmpty() : buildList(changelogs);
      break;
    }
  }
  // A new list of the same kind replaces the old one in place.
  m_switcher->setCurrent(body, next != m_shown && m_shown != Shown::none);
  // Stored after the comparison above, which needs the previous kind. From none to loading the
  // flag is false, from loading to list true, and from list to list false.
  m_shown = next;
}

QWidget* ChangelogsPage::buildEmpty() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  auto* empty = new QWidget;
  auto* column = new QVBoxLayout(empty);
  // This stretch and the one at the end share the spare height and so centre the icon and text
  // vertically.
  column->addStretch();
  column->addWidget(new KitIcon("nature", kEmptyIconSize, theme.colors.secondary), 0,
                    Qt::AlignHCenter);
  column->addSpacing(8);
  auto* text = textLabel(AppLocalizations::of(this).settingsNoChangelogs(),
                         theme.bodyMedium.font(theme.fontFamily), theme.colors.onSurface);
  text->setAlignment(Qt::AlignHCenter);
  text->setWordWrap(true);
  column->addWidget(text);
  column->addStretch();
  return empty;
}

QWidget* ChangelogsPage::buildList(const std::vector<Changelog>& changelogs) {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const AppDateFormat dates = AppDateFormat::of(this, SettingsBox(m_settings));
  const ZonePtr zone = deviceZone();
  QFont dateFont = theme.bodyMedium.font(theme.fontFamily);
  // Only the size differs from the body font; the pixel size is an integer, hence the cast.
  dateFont.setPixelSize(int(kRowDateSize));

  auto* list = new QWidget;
  auto* column = new QVBoxLayout(list);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  for (std::size_t i = 0; i < changelogs.size(); ++i) {
    const Changelog& changelog = changelogs[i];
    // Dividers go between rows only: three changelogs get two lines, and a single one gets none.
    if (i > 0) column->addWidget(thinDivider(theme.divider));
    auto* content = new QWidget;
    auto* row = new QHBoxLayout(content);
    row->setContentsMargins(kRowPadding);
    row->setSpacing(kRowGap);
    row->addWidget(new KitIcon("receipt", kRowIconSize, theme.colors.onSurface), 0,
                   Qt::AlignVCenter);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    const QString version = QString::fromStdString(changelog.version);
    texts->addWidget(textLabel(l10n.settingsVersionLabel(version),
                               theme.bodyMedium.font(theme.fontFamily), theme.colors.onSurface));
    // The stored instant is shown as a day in the device's zone, so one changelog can carry
    // different dates on devices in different zones.
    texts->addWidget(textLabel(dates.weekdayMonthDay(zone->at(changelog.date.toMSecsSinceEpoch())),
                               dateFont, withOpacity(theme.colors.onSurface, kRowDateOpacity)));
    row->addLayout(texts, 1);
    VellWell::Options well;
    well.borderRadius = allCorners(0);
    // Captures a copy of the changelog, because the tap comes later, when a new snapshot may have
    // replaced the list this reference points into.
    well.onTap = [this, changelog] { openDetails(changelog); };
    // The well takes its child's policy: rows keep their own height.
    content->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto* tile = new VellWell(content, std::move(well));
    column->addWidget(tile);
    // Added in the order of the list, which listedVersions() repeats.
    m_rows.append({version, tile});
  }
  column->addWidget(new ThumbReachSpacer);
  // Takes up the spare height when the list is shorter than the viewport, so the rows stay at the
  // top.
  column->addStretch();

  auto* scroll = new QScrollArea;
  // Lets the list follow the width of the viewport and fill its height when the rows are few.
  scroll->setWidgetResizable(true);
  scroll->setWidget(list);
  makeClearScrollArea(scroll, this);
  return scroll;
}

// Passes on only the version, not the loaded changelog; the changelogs title goes along as the
// push's title.
void ChangelogsPage::openDetails(const Changelog& changelog) {
  startDetached(RouterHelper::pushTitleNamed(
      this, "/details", AppLocalizations::of(this).settingsChangelogsTitle(),
      {{"version", QString::fromStdString(changelog.version)}}));
}

}  // namespace meridale
