/*
 * Edits one changelog and writes it to the document store. showEvent() starts open() once, which
 * shows an empty form or first loads the stored changelog; publish() checks the version, writes
 * the document and pops the page. Both set m_loading and m_errorMessage and then call render(),
 * which swaps the whole screen for a loading screen, an error screen or the form. The typed text
 * outlives these swaps in m_versionText and m_bodyText.
 */
#include "app/pages/settings/changelog/changelog_edit_page.h"

#include <QDateTime>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/changelog/changelog_source.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/ui/elements/vell_back_button.h"
#include "app/ui/elements/vell_icon_button.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/screens/error_screen.h"
#include "app/ui/screens/loading_screen.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/document_store/document_store.h"

namespace meridale {

namespace {
constexpr int kFormInset = 16;
}  // namespace

ChangelogEditPage::ChangelogEditPage(Box& settings, DocumentStore& documents,
                                     std::optional<std::string> version, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_documents(documents), m_version(std::move(version)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

ChangelogEditPage::~ChangelogEditPage() = default;

void ChangelogEditPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (m_started || !LocalizationScope::find(this)) return;
  m_started = true;
  startDetached(open());
}

QCoro::Task<> ChangelogEditPage::open() {
  // The page can be destroyed while the read is pending. The coroutine then resumes with self null
  // and must return before it touches a member, in the catch block too.
  const QPointer<ChangelogEditPage> self(this);
  m_errorMessage.reset();
  // With no version there is nothing to read. After a failed publish, a retry comes through here
  // and shows the form again with the text typed before.
  if (!m_version) {
    m_loading = false;
    render();
    co_return;
  }
  m_loading = true;
  // Puts the loading screen up before the read, so no form is left at the end. Otherwise the last
  // render() would copy the old field text over the loaded text.
  render();
  try {
    QCoro::Task<Changelog> reading = fetchChangelog(m_documents, *m_version);
    Changelog loaded = co_await std::move(reading);
    if (!self) co_return;
    m_versionText = QString::fromStdString(loaded.version);
    m_bodyText = QString::fromStdString(loaded.body);
    // Moved last, because both texts above are read from loaded.
    m_changelog = std::move(loaded);
  } catch (const std::exception& error) {
    if (!self) co_return;
    m_errorMessage = kLoadFailed;
    VellLogger::error<ChangelogEditPage>(kLoadFailed, {.error = LogError(error)});
  }
  m_loading = false;
  render();
}

// Reads the live field while a form is up and the saved text otherwise. A version of two spaces
// trims to nothing and gets the message, while " 1.2 " passes.
QString ChangelogEditPage::versionError() const {
  const QString text = m_versionField ? m_versionField->text() : m_versionText;
  return text.trimmed().isEmpty() ? AppLocalizations::of(this).devChangelogVersionRequired()
                                  : QString();
}

QCoro::Task<> ChangelogEditPage::publish() {
  const QPointer<ChangelogEditPage> self(this);
  // The document is built from these copies, since render() below replaces the form with the
  // loading screen.
  if (m_versionField) m_versionText = m_versionField->text();
  if (m_bodyField) m_bodyText = m_bodyField->toPlainText();
  const QString problem = versionError();
  if (m_versionErrorLabel) {
    m_versionErrorLabel->setText(problem);
    m_versionErrorLabel->setVisible(!problem.isEmpty());
  }
  // A failed check leaves the form up with its message and writes nothing.
  if (!problem.isEmpty()) co_return;
  m_loading = true;
  m_errorMessage.reset();
  render();
  // The version is written as typed; only the check trims it.
  const Changelog changelog(m_versionText.toStdString(), m_bodyText.toStdString(),
                            QDateTime::currentDateTime());
  try {
    QCoro::Task<void> writing =
        m_documents.set(kChangelogsCollection, changelog.version, changelog.toJson(), false);
    co_await std::move(writing);
    if (!self) co_return;
    // After the pop no member is touched again, and m_loading stays true. Without a router that
    // can pop, control falls through to the end and the form returns with the published text.
    if (Router* router = Router::of(this); router && router->canPop()) {
      router->pop();
      co_return;
    }
  } catch (const std::exception& error) {
    if (!self) co_return;
    m_errorMessage = kPublishFailed;
    VellLogger::error<ChangelogEditPage>(kPublishFailed, {.error = LogError(error)});
  }
  m_loading = false;
  render();
}

// Saves typed text before the old screen is deleted. The field pointers turn null when their
// fields are destroyed, so renders without a form keep the texts saved earlier.
void ChangelogEditPage::render() {
  if (m_versionField) m_versionText = m_versionField->text();
  if (m_bodyField) m_bodyText = m_bodyField->toPlainText();
  QWidget* next = nullptr;
  if (m_loading) {
    next = new LoadingScreen(m_settings, true);
  } else if (m_errorMessage) {
    ErrorScreen::Options error;
    error.error = *m_errorMessage;
    error.onRetry = [this] { startDetached(open()); };
    error.onGoBack = [this] {
      if (Router* router = Router::of(this)) router->goNamed("/changelogs");
    };
    error.showScaffold = true;
    next = new ErrorScreen(m_settings, std::move(error));
  } else {
    next = buildForm();
  }
  // On the first render m_shown is null, and deleting null does nothing.
  delete m_shown;
  m_shown = next;
  layout()->addWidget(next);
}

QWidget* ChangelogEditPage::buildForm() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const AppTheme& theme = ThemeProvider::themeOf(this);

  auto* form = new QWidget;
  auto* column = new QVBoxLayout(form);
  column->setContentsMargins(kFormInset, kFormInset, kFormInset, kFormInset);
  column->setSpacing(8);
  auto* versionLabel = new QLabel(l10n.devChangelogVersionField());
  column->addWidget(versionLabel);
  m_versionField = new QLineEdit(m_versionText);
  m_versionField->setFont(theme.bodyMedium.font(theme.fontFamily));
  // The "v" is only a label beside the field: typing 1.2 stores "1.2", not "v1.2".
  auto* prefix = new QLabel("v");
  auto* versionRow = new QHBoxLayout;
  versionRow->setSpacing(4);
  versionRow->addWidget(prefix);
  versionRow->addWidget(m_versionField, 1);
  column->addLayout(versionRow);
  m_versionErrorLabel = new QLabel;
  QPalette errorColour = m_versionErrorLabel->palette();
  errorColour.setColor(QPalette::WindowText, theme.colors.error);
  m_versionErrorLabel->setPalette(errorColour);
  // Stays hidden until publish() finds a problem; a rebuilt form starts with a new, hidden label.
  m_versionErrorLabel->hide();
  column->addWidget(m_versionErrorLabel);
  column->addWidget(new QLabel(l10n.devChangelogBodyLabel()));
  m_bodyField = new QPlainTextEdit(m_bodyText);
  m_bodyField->setFont(theme.bodyMedium.font(theme.fontFamily));
  column->addWidget(m_bodyField, 1);

  // m_changelog is set only by a successful load, so it tells editing from creating. When editing,
  // the system title names the loaded version and the bar shows the general edit title; for a new
  // changelog both are the same.
  const QString title =
      m_changelog ? l10n.settingsChangelogVersionTitle(QString::fromStdString(m_changelog->version))
                  : l10n.devChangelogNewTitle();
  AdaptiveAppBar::Options bar;
  bar.title = m_changelog ? l10n.devChangelogEditTitle() : l10n.devChangelogNewTitle();
  bar.leading = new VellBackButton(
      {.popTarget = PopTarget{kChangelogsLocation, l10n.settingsChangelogsTitle()}});
  bar.actions = {new AppBarButton({.icon = "upload",
                                   .onPressed = [this] { startDetached(publish()); },
                                   .tooltip = l10n.devChangelogPublishAction()})};
  return new CustomScaffold(m_settings, {.body = form,
                                         .appBar = new AdaptiveAppBar(m_settings, std::move(bar)),
                                         .systemTitle = title});
}

}  // namespace meridale
