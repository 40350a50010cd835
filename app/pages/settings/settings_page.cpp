/*
 * Builds the settings hub on its first show rather than in the constructor, because texts and the
 * locale controller are looked up through the widget's ancestors. The frame then stays for good,
 * while the row sections and the account button are thrown away and rebuilt when the language
 * changes. A press of the account button runs a coroutine that asks for confirmation and then
 * signs out, with the button shown as loading. The page or the store can vanish while a coroutine
 * waits, so QPointers are held and tested again after resuming.
 */
#include "app/pages/settings/settings_page.h"

#include <QCoro/QCoroTimer>
#include <QEvent>
#include <QLabel>
#include <QPointer>
#include <QUrl>
#include <QVBoxLayout>
#include <algorithm>

#include "app/l10n/app_localizations.h"
#include "app/l10n/app_number_format.h"
#include "app/l10n/locale_controller.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/settings/app_version_info.h"
#include "app/pages/settings/notifications_reminder.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/pages/settings/settings_rows.h"
#include "app/routing/app_routes.h"
#include "app/routing/router_helper.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/stats/stat_service.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/elements/confirmation_bottom_sheet.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/elements/well_decoration.h"
#include "app/ui/kit/url_opener.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "packages/tamsel_ui/async_loading_builder.h"
#include "packages/tamsel_ui/observable.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace {

constexpr int kHubMaxWidth = 600;
constexpr int kSectionGap = 16;
constexpr int kFooterGap = 32;
constexpr double kAccountButtonRadius = 16;
constexpr double kBadgeTint = 0.08;
// The pause between two looks at the unsent count in signOutOnceSent: once the last write is
// through, the sign-out follows about a quarter of a second later at most.
constexpr std::chrono::milliseconds kUnsentPollInterval{250};

QWidget* languageBadgeLabel(const QWidget* context) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  auto* badge = new QLabel(QStringLiteral("Language"));
  badge->setObjectName("languageBadge");
  QFont font(theme.fontFamily);
  font.setPixelSize(11);
  font.setWeight(QFont::DemiBold);
  badge->setFont(font);
  // The height is fixed so that half of it can serve as the corner radius, which gives round ends:
  // a font height of 14 makes 18 and a radius of 9.
  const int height = QFontMetrics(font).height() + 4;
  badge->setFixedHeight(height);
  // HexArgb keeps the alpha of the tinted background; the plain name() used for the text colour
  // would drop it and paint the badge solid.
  badge->setStyleSheet(
      QString("QLabel { color: %1; background: %2; border-radius: %3px;"
              " padding: 0px 6px; }")
          .arg(theme.badge.name(), withOpacity(theme.badge, kBadgeTint).name(QColor::HexArgb))
          .arg(height / 2));
  return badge;
}

// Without word wrap a long translated description would widen the row instead of breaking onto a
// second line.
QLabel* rowDescription(const QString& text) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  return label;
}

// The deletion step of "Reset App": it runs in place of the plain sign-out.
QCoro::Task<> deleteAndSignOut(QPointer<QWidget> hub, std::function<QCoro::Task<>()> deleteUser,
                               std::function<QCoro::Task<>()> signOutOfProviders) {
  // An empty deletion hook goes straight on to the providers. A deletion that throws leaves the
  // coroutine here, so the providers are not signed out after a failure.
  if (deleteUser) {
    auto deletion = deleteUser();
    co_await std::move(deletion);
  }
  if (!hub || !signOutOfProviders) co_return;
  auto signOut = signOutOfProviders();
  co_await std::move(signOut);
}

}  // namespace

// A chosen German with the title "Sprache" gives true. A chosen English gives false, as "Language"
// matches once lowered, and following the system gives false whatever the title.
bool showsLanguageBadge(LocalePreference preference, const QString& localizedTitle) {
  return preference.value() != LocalePreference::system &&
         localizedTitle.toLower() != QStringLiteral("language");
}

// Only an empty layout is made here; showEvent fills it. The box is kept by reference and must
// outlive the page.
SettingsPage::SettingsPage(Box& settings, SettingsPageServices services, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_services(std::move(services)) {
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
}

// Defined here because the header only declares Reaction, and the unique_ptr needs the full type
// to delete it.
SettingsPage::~SettingsPage() = default;

// Runs again each time the hub comes back into view, so the screen view is logged once and an
// existing frame is left alone. If build() gave up, m_frame is still null and the next show tries
// again.
void SettingsPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_logged) {
    m_logged = true;
    startDetached(StatService::logScreenView("SettingsPage", "Settings"));
  }
  if (m_frame) return;
  m_locale = AncestorLookup::find<LocaleController>(this);
  // The badge depends on the chosen preference and not just on the texts, so this signal rebuilds
  // the rows as well.
  if (m_locale) connect(m_locale, &LocaleController::changed, this, [this] { buildSections(); });
  build();
}

void SettingsPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange && m_frame) {
    // The hub stays under the language page that changes the language.
    if (auto* bar = m_frame->findChild<AdaptiveAppBar*>())
      bar->setTitle(AppLocalizations::of(this).settingsManageTitle());
    buildSections();
    buildAccountButton();
  }
}

bool SettingsPage::eventFilter(QObject* watched, QEvent* event) {
  // Wider than the list may be, the rest is shared out on both sides.
  if (watched == m_centred && event->type() == QEvent::Resize) {
    // A width of 1000 leaves 200 on each side and a list of 600; a width of 500 would give -50,
    // which the max turns into no margin.
    const int side = std::max(0, (m_centred->width() - kHubMaxWidth) / 2);
    const QMargins margins(side, 0, side, 0);
    // Setting margins invalidates the layout, so equal ones are skipped to avoid another layout
    // pass for each resize.
    if (m_centred->layout()->contentsMargins() != margins)
      m_centred->layout()->setContentsMargins(margins);
  }
  return QWidget::eventFilter(watched, event);
}

void SettingsPage::build() {
  // Without a scope there are no texts to show; nothing has been created yet, so a later show can
  // start afresh.
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& texts = AppLocalizations::of(this);

  auto* content = new QWidget;
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_bannerHolder = new QWidget;
  auto* bannerLayout = new QVBoxLayout(m_bannerHolder);
  bannerLayout->setContentsMargins(0, 0, 0, 0);
  m_banner = new NotificationsReminder(m_services, m_bannerHolder);
  bannerLayout->addWidget(m_banner);
  column->addWidget(m_bannerHolder);
  if (const QPointer<AppManager> central = m_services.appManager) {
    // Sets the state for the first display; the reaction below follows later changes, when the
    // first entity arrives or the last one goes.
    m_bannerHolder->setVisible(!central->entities().empty());
    // The page owns the reaction, but the store may go before it. The QPointers cover that, and a
    // store that is gone counts as having no entities.
    m_entitiesReaction = std::make_unique<Reaction<bool>>(
        [central] { return central && !central->entities().empty(); },
        [holder = QPointer<QWidget>(m_bannerHolder)](const bool& any) {
          if (holder) holder->setVisible(any);
        });
  } else {
    m_bannerHolder->hide();
  }

  // The rows get a container of their own, so buildSections can empty its layout without touching
  // the banner, the account button or the footer.
  m_sections = new QWidget;
  m_sectionsLayout = new QVBoxLayout(m_sections);
  m_sectionsLayout->setContentsMargins(0, 0, 0, 0);
  m_sectionsLayout->setSpacing(0);
  column->addWidget(m_sections);
  column->addSpacing(kSectionGap);
  m_accountSlot = new QWidget;
  (new QVBoxLayout(m_accountSlot))->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_accountSlot);
  column->addSpacing(kFooterGap);
  m_version = new AppVersionInfo(m_services.packageInfo);
  column->addWidget(m_version);

  m_centred = new QWidget;
  auto* row = new QVBoxLayout(m_centred);
  row->setContentsMargins(0, 0, 0, 0);
  row->addWidget(content);
  // The filter reads the layout of m_centred, so that layout must be in place before the first
  // resize arrives.
  m_centred->installEventFilter(this);

  // Opened by its shortcut, the menu or the tray, the hub is the only page: back goes home.
  m_frame = settingsPageFrame(m_settings, texts.settingsSystemTitle(), texts.settingsManageTitle(),
                              m_centred, PopTarget{kHomeLocation, texts.commonHome()});
  layout()->addWidget(m_frame);
  // Both fill the empty holders made above and are the same calls that a language change repeats.
  buildSections();
  buildAccountButton();
}

void SettingsPage::buildSections() {
  // The locale signal is connected before build() runs, so it can arrive while there is no layout
  // yet.
  if (!m_sectionsLayout || !LocalizationScope::find(this)) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  // A layout item does not own its widget, so the two are deleted separately; the spacing between
  // the sections is an item without a widget.
  while (QLayoutItem* item = m_sectionsLayout->takeAt(0)) {
    // Deferred, because the rebuild may have been set off while one of these widgets is still
    // handling an event.
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // These point at the widgets just given up and must be emptied before anyone reads rows() or
  // languageBadge() again.
  m_rows.clear();
  m_badge = nullptr;

  const LocalePreference preference = m_locale ? m_locale->preference() : LocalePreference();
  if (showsLanguageBadge(preference, texts.settingsLanguageTitle()))
    m_badge = languageBadgeLabel(this);

  struct Row {
    const char* icon;
    QString title;
    QString description;
    QString route;  // empty: the report row
  };
  // The tap handlers run long after the Row is gone, so they copy the route and do not refer to
  // the row.
  const auto makeRow = [this](const Row& row, bool first, bool last, QWidget* badge) {
    auto* tile = new SettingsNavTile(
        {.title = row.title,
         .leading = new KitIcon(row.icon, SettingsNavTile::kLeadingIconSize),
         .onTap = row.route.isEmpty()
                      ? std::function<void()>([this] { reportIssue(); })
                      : std::function<void()>([this, route = row.route] { openRoute(route); }),
         .roundTop = first,
         .roundBottom = last,
         .trailing = row.route.isEmpty()
                         ? new KitIcon("open_in_new", SettingsNavTile::kTrailingIconSize)
                         : nullptr,
         .subtitle = rowDescription(row.description),
         .titleBadge = badge});
    m_rows.append(tile);
    return tile;
  };
  // Rounding goes by position: of five rows the first gets the top corners and the fifth the
  // bottom ones, and a single row would get both. A badgeAt of -1 matches no row.
  const auto section = [&](const QString& title, const QList<Row>& rows, int badgeAt) {
    QList<QWidget*> tiles;
    for (int i = 0; i < rows.size(); ++i)
      tiles.append(
          makeRow(rows[i], i == 0, i == rows.size() - 1, i == badgeAt ? m_badge : nullptr));
    return new SettingsNavTileSection({.children = tiles, .title = title});
  };
  // The final 1 is the index of the Language row, which carries the badge; it has to follow that
  // row if the order changes.
  m_sectionsLayout->addWidget(section(
      texts.settingsGeneralHeading(),
      {{"person", texts.settingsAccountTitle(), texts.settingsAccountDescription(), "account"},
       {"language", texts.settingsLanguageTitle(), texts.settingsLanguageDescription(), "language"},
       {"schedule", texts.settingsTimezoneTitle(), texts.settingsTimezoneRowDescription(),
        "timezone"},
       {"notifications_active", texts.settingsRemindersTitle(),
        texts.settingsRemindersDescription(), "reminders"},
       {"desktop_windows", texts.settingsAppTitle(), texts.settingsAppDescription(), "app"}},
      1));
  m_sectionsLayout->addSpacing(kSectionGap);
  // Three rows with a support address, two without; in the second case the changelogs row comes
  // first and gets the rounded top.
  QList<Row> extras;
  // Without a support address the report would open nothing.
  if (!m_services.supportEmail.isEmpty())
    extras.append({"bug_report",
                   texts.settingsReportIssueTitle(),
                   texts.settingsReportIssueDescription(),
                   {}});
  extras.append({"history", texts.settingsChangelogsTitle(), texts.settingsChangelogsDescription(),
                 "/changelogs"});
  extras.append({"info", texts.settingsAboutTitle(), texts.settingsAboutDescription(), "about"});
  m_sectionsLayout->addWidget(section(texts.settingsExtrasHeading(), extras, -1));
}

void SettingsPage::buildAccountButton() {
  if (!m_accountSlot || !LocalizationScope::find(this)) return;
  // A running sign-out keeps its button; the hub goes when it ends. The sign-out's end took
  // the store down with it: a redraw then (the language reset's) keeps the button too.
  if (m_accountBuilder && m_accountBuilder->loading()) return;
  if (m_accountButton && !m_services.appManager) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const bool anonymous = m_services.appManager && m_services.appManager->isAnonymous();

  PrimaryButton::Options options;
  options.onPressed = [this] { startDetached(onAccountButtonPressed()); };
  options.isLoading = false;
  options.label = anonymous ? texts.settingsResetAppAction() : texts.settingsLogOutAction();
  options.icon = anonymous ? "restart_alt" : "logout";
  options.fillWidth = true;
  options.foregroundColor = destructiveLabel(this);
  options.gradientColors = destructiveGradient(this);
  options.shape = allCorners(kAccountButtonRadius);
  // Kept for accountButtonLabel() and for the loading callback, which needs the full options to
  // redraw the button.
  m_accountOptions = options;

  QLayout* slot = m_accountSlot->layout();
  while (QLayoutItem* item = slot->takeAt(0)) {
    if (item->widget()) item->widget()->deleteLater();
    delete item;
  }
  // The old button is on its way out, and the new builder's callback tests this pointer until its
  // own button exists.
  m_accountButton = nullptr;
  m_accountBuilder = new AsyncLoadingBuilder([this](bool loading) {
    if (!m_accountButton) return;
    // Works on a copy, so the stored options stay in the idle state and the end of loading
    // restores the button exactly.
    PrimaryButton::Options shown = m_accountOptions;
    shown.isLoading = loading;
    m_accountButton->setOptions(std::move(shown));
  });
  auto* holder = new QVBoxLayout(m_accountBuilder);
  holder->setContentsMargins(0, 0, 0, 0);
  m_accountButton = new PrimaryButton(options);
  m_accountButton->setObjectName("accountButton");
  holder->addWidget(m_accountButton);
  slot->addWidget(m_accountBuilder);
}

void SettingsPage::openRoute(const QString& name) {
  // Read when the hub shows again: the language page may have changed the language.
  const QPointer<SettingsPage> page(this);
  // Read now as the fallback: if the page is gone when the callback runs, there is no widget left
  // to look the texts up through.
  const QString opened = AppLocalizations::of(this).settingsSystemTitle();
  startDetached(RouterHelper::pushTitleNamed(this, name, [page, opened] {
    return page ? AppLocalizations::of(page).settingsSystemTitle() : opened;
  }));
}

// Reached only from the report row, which exists only when the address is not empty.
void SettingsPage::reportIssue() {
  UrlOpener::of(this)->open(QUrl(QStringLiteral("mailto:") + m_services.supportEmail));
}

QCoro::Task<> SettingsPage::onAccountButtonPressed() {
  // A press during a running sign-out is dropped, as is one after the store has gone.
  if (!m_accountBuilder || m_accountBuilder->loading() || !m_services.appManager) co_return;
  const QPointer<SettingsPage> self(this);
  const AppLocalizations& texts = AppLocalizations::of(this);
  const bool anonymous = m_services.appManager->isAnonymous();
  // A guest's reset deletes the account, and its writes with it.
  const size_t unsent = anonymous ? 0 : m_services.appManager->unsentChanges();
  bool waitForUnsent = false;
  if (unsent > 0) {
    auto asking = askAboutUnsentChanges(unsent);
    // No answer stays signed in, true signs out at once and loses the writes, false signs out
    // after they are sent.
    const std::optional<bool> discard = co_await std::move(asking);
    if (!discard) co_return;
    waitForUnsent = !*discard;
  } else {
    auto asking = ConfirmationBottomSheet::show(
        this, {.title = anonymous ? texts.settingsResetAppConfirmTitle()
                                  : texts.settingsLogOutConfirmTitle(),
               .message = anonymous ? texts.settingsResetAppConfirmMessage()
                                    : texts.settingsLogOutConfirmMessage(),
               .confirmLabel =
                   anonymous ? texts.settingsResetAppAction() : texts.settingsLogOutAction()});
    if (!co_await std::move(asking)) co_return;
  }
  // A sign-out elsewhere may have taken the store down while the sheet was open.
  if (!self || !m_accountBuilder || !m_services.appManager) co_return;

  // Taken after the last wait of the dialogs and used before the next one, so the reference cannot
  // outlive the check above.
  AppManager& central = *m_services.appManager;
  SignOutOptions options{.clearPreferences = true};
  // Asked again and not taken from before the sheet: only a user who is anonymous at this moment
  // gets the deletion step.
  if (central.isAnonymous()) {
    options.onDeleteAccount = [hub = QPointer<QWidget>(this),
                               deleteUser = m_services.deleteSignedInUser,
                               providers = m_services.signOutOfProviders] {
      // This lambda is no coroutine itself. deleteAndSignOut takes its arguments by value, so its
      // frame holds them even if the closure is destroyed while it runs.
      return deleteAndSignOut(hub, deleteUser, providers);
    };
  }
  // The wait for unsent writes is part of the task given to the builder, so the button shows
  // loading during the wait too, and buildAccountButton leaves it in place.
  auto signingOut = waitForUnsent ? signOutOnceSent(std::move(options))
                                  : central.signOut(this, std::move(options));
  auto followed = m_accountBuilder->setFuture(std::move(signingOut));
  co_await std::move(followed);
}

QCoro::Task<std::optional<bool>> SettingsPage::askAboutUnsentChanges(size_t unsent) {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const SettingsBox settings(m_settings);
  // The message takes the count twice, as a plain number and as text in the user's number format.
  const QString count = AppNumberFormat::of(this, &settings).integer(qint64(unsent));
  auto asking = ConfirmationBottomSheet::ask(
      this, {.title = texts.settingsLogOutUnsentTitle(),
             .message = texts.settingsLogOutUnsentMessage(int(unsent), count),
             .confirmLabel = texts.settingsLogOutDiscardAction(),
             .cancelLabel = texts.settingsLogOutWaitAction()});
  co_return co_await std::move(asking);
}

// The options come by value because they must survive the pauses. With nothing left to send, the
// loop is skipped and the sign-out starts without a delay.
QCoro::Task<> SettingsPage::signOutOnceSent(SignOutOptions options) {
  const QPointer<SettingsPage> self(this);
  const QPointer<AppManager> store = m_services.appManager;
  // Leaving the page, or a sign-out from elsewhere, ends the wait with the user signed in.
  while (self && store && store->unsentChanges() > 0) co_await QCoro::sleepFor(kUnsentPollInterval);
  // The loop also ends when the page or the store is gone, and then there must be no sign-out.
  if (!self || !store) co_return;
  co_await store->signOut(self.data(), std::move(options));
}

}  // namespace meridale
