/*
 * Builds two pages that each put one decision to the user: going on without registering, and going
 * on from a migration notice. Both constructors lay out their widgets without texts and put them
 * into a scaffold through noticeFrame(); rebuild() fills in texts and button options on each show
 * and each change of language. The first show also logs a screen view. The button handlers leave
 * through the router or onboarding::goTo(), so the pages must stand below a router by the time
 * they are used.
 */
#include "app/pages/onboarding/notice_pages.h"

#include <QEvent>
#include <QPointer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/onboarding/onboarding_page_parts.h"
#include "app/routing/router.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/vell_loading_button.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"

namespace meridale {

namespace {

constexpr double kNoticeIconSize = 72;
constexpr int kNoticeGap = 16;
constexpr int kNoticeInset = 32;
// With the sun reaching 250 down, this leaves 20 of space under it.
constexpr int kMigrationTopInset = 270;

// Installs the page's own layout, so it is called once per page: Qt refuses a second layout on a
// widget that already has one.
QWidget* noticeFrame(Box& settings, QWidget* page, QWidget* column,
                     std::optional<QColor> titleColor = std::nullopt) {
  auto* scaffold = new CustomScaffold(settings, {.body = onboarding::centredColumn(column),
                                                 .backgroundColor = QColor(Qt::transparent),
                                                 .titleColor = titleColor});
  auto* layout = new QVBoxLayout(page);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
  return scaffold;
}

}  // namespace

SkipRegistrationPage::SkipRegistrationPage(Box& settings, QWidget* parent) : QWidget(parent) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, kNoticeGap, 0, kNoticeInset);
  layout->setSpacing(kNoticeGap);
  // The label is made apart from its button because rebuild() sets the text on it directly. The
  // router is looked up at the press, since the page need not stand below one while it is being
  // built.
  m_backLabel = new QLabel;
  m_back = new VellTextButton(m_backLabel, {.icon = "arrow_back", .onPressed = [this] {
                                              if (Router* router = Router::of(this)) router->pop();
                                            }});
  layout->addWidget(m_back, 0, Qt::AlignLeft);
  layout->addStretch(1);
  auto* warning = new KitIcon("warning_amber", kNoticeIconSize);
  layout->addWidget(warning, 0, Qt::AlignLeft);
  m_title = onboarding::title(this);
  m_title->setAlignment(Qt::AlignLeft);
  layout->addWidget(m_title);
  m_description = onboarding::paragraph(this, Qt::AlignLeft);
  layout->addWidget(m_description);
  // The backdrop's pale sun lies behind the notice.
  for (QWidget* onSun : std::initializer_list<QWidget*>{warning, m_title, m_description})
    onboarding::onSun(onSun);
  layout->addStretch(1);
  m_skip = new PrimaryButton({});
  layout->addWidget(m_skip);
  noticeFrame(settings, this, column, onboarding::kTextOnSun);
}

void SkipRegistrationPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_opened) {
    m_opened = true;
    startDetached(StatService::logScreenView("SkipRegistrationPage", "Skip Registration"));
  }
  rebuild();
}

void SkipRegistrationPage::rebuild() {
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  m_title->setText(l10n.onboardingSkipRegistrationTitle());
  m_description->setText(l10n.onboardingSkipRegistrationDescription());
  m_backLabel->setText(l10n.onboardingGoBackActionTitleCase());
  // With nothing to go back to, for example when this is the only page on the stack, the back
  // button is hidden. The check is repeated on each show, since the stack may have changed by
  // then.
  Router* router = Router::of(this);
  m_back->setVisible(router && router->canPop());
  PrimaryButton::Options skip;
  skip.label = l10n.onboardingSkipAnyway();
  skip.fillWidth = true;
  skip.onPressed = [this] { onboarding::goTo(this, "/setup"); };
  m_skip->setOptions(std::move(skip));
}

void SkipRegistrationPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
}

MigrationPage::MigrationPage(Box& settings, std::function<bool()> notOnboarded, QWidget* parent)
    : QWidget(parent), m_notOnboarded(std::move(notOnboarded)) {
  auto* column = new QWidget;
  auto* layout = new QVBoxLayout(column);
  // Below the white sun, which hangs 250 down from the top edge.
  layout->setContentsMargins(0, kMigrationTopInset, 0, kNoticeInset);
  layout->setSpacing(kNoticeGap);
  layout->addStretch(1);
  layout->addWidget(new KitIcon("timer", kNoticeIconSize), 0, Qt::AlignHCenter);
  m_title = onboarding::title(this);
  layout->addWidget(m_title);
  m_description = onboarding::paragraph(this);
  layout->addWidget(m_description);
  layout->addStretch(1);
  m_migrateLabel = new QLabel;
  m_migrateLabel->setAlignment(Qt::AlignCenter);
  m_migrate = new VellLoadingButton(m_migrateLabel, {});
  layout->addWidget(m_migrate);
  // The white sun lies behind the title strip.
  noticeFrame(settings, this, column, onboarding::kTextOnSun);
}

// Moves no data itself: it shows the loading state and navigates, to "/setup" if m_notOnboarded
// returns true, to "/home" if it returns false or is empty. Navigating may destroy the page, so
// self is tested before a member is touched again.
void MigrationPage::migrate() {
  QPointer<MigrationPage> self(this);
  m_migrating = true;
  rebuild();
  try {
    onboarding::goTo(this, m_notOnboarded && m_notOnboarded() ? "/setup" : "/home");
  } catch (...) {
    // Takes the button out of its loading state, so the user can try again, before the error goes
    // on to the caller.
    if (self) {
      m_migrating = false;
      rebuild();
    }
    throw;
  }
  if (!self) return;
  m_migrating = false;
  rebuild();
}

void MigrationPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_opened) {
    m_opened = true;
    startDetached(StatService::logScreenView("MigrationPage", "Migration"));
  }
  rebuild();
}

// Reads m_migrating, so migrate() sets the flag before each call. The button's options are
// replaced as a whole, so the press handler has to be given again along with the loading state.
void MigrationPage::rebuild() {
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  m_title->setText(l10n.onboardingMigrateTitle());
  m_description->setText(l10n.onboardingMigrateDescription());
  m_migrateLabel->setText(l10n.onboardingMigrateAction());
  m_migrate->setOptions({.loading = m_migrating, .onPressed = [this] { migrate(); }});
}

void MigrationPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) rebuild();
}

}  // namespace meridale
