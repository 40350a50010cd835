/*
 * Shows the release notes of one changelog version inside a scaffold. The first show that finds
 * localizations builds the scaffold, subscribes render() to the operation's notifier and then
 * calls initState(). fetch() supplies the changelog, and render() turns the operation's state into
 * a loading screen, an error screen or the markdown notes. m_shown remembers which kind is up, so
 * a repeated loading state changes nothing.
 */
#include "app/pages/settings/changelog/changelog_detail_view.h"

#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/changelog/changelog_source.h"
#include "app/pages/settings/changelog/markdown_style_sheet.h"
#include "app/routing/app_routes.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/kit/animated_switcher.h"
#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/screens/error_screen.h"
#include "app/ui/screens/loading_screen.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

ChangelogDetailView::ChangelogDetailView(Box& settings, DocumentStore& documents,
                                         std::string version, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_documents(documents), m_version(std::move(version)) {
  // Left empty here; showEvent() adds the scaffold to it through layout().
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

ChangelogDetailView::~ChangelogDetailView() { dispose(); }

void ChangelogDetailView::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Without a localization scope m_started stays false, so a later show event tries again. Once
  // the page is built, further shows leave it as it is.
  if (m_started || !LocalizationScope::find(this)) return;
  m_started = true;
  const QString title =
      AppLocalizations::of(this).settingsChangelogVersionTitle(QString::fromStdString(m_version));
  m_switcher = new AnimatedSwitcher(AnimatedSwitcher::Transition::sharedAxisVertical, kSwitchMs);
  layout()->addWidget(new CustomScaffold(
      m_settings,
      {.body = m_switcher,
       .appBar = new AdaptiveAppBar(
           m_settings,
           {.title = title,
            .popTarget = PopTarget{kChangelogsLocation,
                                   AppLocalizations::of(this).settingsChangelogsTitle()}}),
       .systemTitle = title}));
  // Subscribed after m_switcher exists, since render() returns at once without it. The direct
  // render() below draws the state held by then, even if no notification came.
  m_stateNotifier = operationNotifier().addNotifier([this] { render(); });
  initState();
  render();
  startDetached(StatService::logScreenView("ChangelogDetailView", "Changelog detail"));
}

QCoro::Task<Changelog> ChangelogDetailView::fetch(std::shared_ptr<MessageCell>) {
  return fetchChangelog(m_documents, m_version);
}

QWidget* ChangelogDetailView::shownBody() const {
  return m_switcher ? m_switcher->current() : nullptr;
}

void ChangelogDetailView::render() {
  if (!m_switcher) return;
  const OperationState<Changelog>& state = operation();
  const OperationKind kind =
      state.kind() == OperationKind::idle ? OperationKind::loading : state.kind();
  // Idle counts as loading above, so a step from idle to loading keeps the screen that is already
  // up.
  if (kind == OperationKind::loading && m_shown == kind) return;
  QWidget* body = nullptr;
  if (kind == OperationKind::loading) {
    body = new LoadingScreen(m_settings, false);
  } else if (kind == OperationKind::error) {
    ErrorScreen::Options error;
    error.error = static_cast<const ErrorOperation<Changelog>&>(state).message();
    // A retry starts from nothing: no earlier notes are kept.
    error.onRetry = [this] { startDetached(load(false)); };
    body = new ErrorScreen(m_settings, std::move(error));
  } else {
    auto* notes =
        new ChangelogMarkdownView(QString::fromStdString(state.data()->body), {.selectable = true});
    notes->setPadding(QMargins(kInset, kInset, kInset, ThumbReachSpacer::heightOf()));
    body = notes;
  }
  // The flag is false for the first body, true when the kind changes, as from loading to notes,
  // and false when notes replace notes.
  m_switcher->setCurrent(body, m_shown.has_value() && m_shown != kind);
  m_shown = kind;
}

}  // namespace meridale
