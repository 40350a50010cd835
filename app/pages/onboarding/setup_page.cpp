/*
 * Lets a new user enter an optional name and a location, then secures a session and writes the
 * account and the user entity. The widgets are built at the first show that finds a language
 * scope; afterwards a change of location, auto-detect choice or saving state goes through
 * `rebuild()`, which pushes the page's fields into the controls. Saving runs in a fixed order:
 * session, account, store start when needed, user entity, time zone choice, then the demo route.
 * The page can vanish during a wait, so the coroutines hold guarded pointers and check them before
 * touching it.
 */
#include "app/pages/onboarding/setup_page.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/onboarding/onboarding_page_parts.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/onboarding/setup_session.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/kit/first_field_focus.h"
#include "app/ui/location_selector/location_selector_field.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/settings_tiles/auto_detect_timezone_tile.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/theme/letter_spacing.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/core/role.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel/timer_source.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

constexpr int kSetupSideInset = 24;
// Below the white sun of this route.
constexpr int kSetupTopInset = 104;
constexpr int kSetupBottomInset = 32;
constexpr double kSetupEyebrowSize = 14;
constexpr double kSetupTitleSize = 28;
constexpr double kSetupHintSize = 12;
constexpr int kSetupTitleGap = 8;
constexpr int kSetupSectionGap = 32;
constexpr int kSetupFieldGap = 24;
constexpr int kSetupHintGap = 6;
constexpr int kSetupTileGap = 16;
constexpr int kSetupButtonGap = 8;

// The anonymous sign-in as the setup session asks for it. A free coroutine, so a sign-in that
// answers after the time-out holds nothing that is gone.
QCoro::Task<std::optional<AuthUser>> signInAnonymouslyFor(QPointer<AuthService> auth) {
  // The guard is checked before the call only; after the wait the coroutine uses nothing but its
  // own result.
  if (!auth) co_return std::nullopt;
  AuthUser user = co_await auth->signInAnonymously();
  co_return user;
}

// The switch has no default, so a compiler can warn when a new failure is left out; the return
// after it serves values the cases do not cover.
QString sessionFailureText(const AppLocalizations& l10n, SetupSessionFailure failure) {
  switch (failure) {
    case SetupSessionFailure::invalidSession:
      return l10n.onboardingSessionInvalid();
    case SetupSessionFailure::signInUnreachable:
      return l10n.onboardingSignInUnreachable();
    case SetupSessionFailure::anonymousSignInEmpty:
      return l10n.onboardingAnonymousSignInError();
  }
  return l10n.onboardingSetupGenericError();
}

// An exception pointer can only be read by throwing it again. `error` must not be null, as
// rethrowing a null one is undefined; `onSave()` calls this only after a catch has filled it.
std::string setupFailureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// Runs detached from `onGoBack()`, so nobody awaits its outcome and errors are logged here. The
// store and the page are held through guards, since either may be gone before the sign-out ends.
QCoro::Task<> signOutFromSetup(QPointer<AppManager> store, QPointer<QWidget> context) {
  if (!store) co_return;
  try {
    QCoro::Task<> leaving = store->signOut(context);
    co_await std::move(leaving);
  } catch (const std::exception& error) {
    VellLogger::error<SetupPage>("Sign-out from the setup failed.", {.error = LogError(error)});
  }
}

// The auto-detect choice is kept by the page and stored only when saving.
QCoro::Task<> setupChoiceKept() { co_return; }

QLabel* setupLabel() {
  auto* label = new QLabel;
  label->setWordWrap(true);
  return label;
}

}  // namespace

SetupPage::SetupPage(SessionPageServices services, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)) {
  // From here on the clock is not null, and `save()` dereferences it without a check.
  if (!m_services.timers) m_services.timers = &TimerSource::qt();
  focusFirstTextFieldOnArrival(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
}

SetupPage::~SetupPage() = default;

// Asks the provider only while `m_store` is unset. The first use is in `buildBody()`, which reads
// the names to prefill, so creating the page alone does not fetch the store.
AppManager& SetupPage::store() {
  if (!m_store) m_store = &m_services.appManager();
  return *m_store;
}

// Creates the controls and their order, but leaves the hints, title and buttons without text.
// `retranslate()` and, through it, `rebuild()` fill them in, so the caller has to run
// `retranslate()` afterwards.
QWidget* SetupPage::buildBody() {
  auto* column = new QWidget;
  column->setMaximumWidth(kMaxContentWidth);
  auto* items = new QVBoxLayout(column);
  items->setContentsMargins(kSetupSideInset, kSetupTopInset, kSetupSideInset, kSetupBottomInset);
  items->setSpacing(0);

  m_eyebrow = setupLabel();
  items->addWidget(m_eyebrow);
  items->addSpacing(kSetupTitleGap);
  m_title = setupLabel();
  items->addWidget(m_title);
  items->addSpacing(kSetupSectionGap);

  const AppLocalizations& l10n = AppLocalizations::of(this);
  m_name = new NameInput(l10n.onboardingNameOptional());
  // The field is prefilled with the name of the user entity, else with that of the account, else
  // left empty. It is read once, so later changes in the store do not overwrite what the user
  // types.
  const std::optional<Entity> user = store().user();
  const std::optional<Account> account = store().account();
  if (user && user->name())
    m_name->edit()->setText(QString::fromStdString(*user->name()));
  else if (account && account->name())
    m_name->edit()->setText(QString::fromStdString(*account->name()));
  items->addWidget(m_name);
  items->addSpacing(kSetupHintGap);
  m_nameHint = setupLabel();
  items->addWidget(m_nameHint);
  items->addSpacing(kSetupFieldGap);

  m_locationField = new LocationSelectorField(
      *m_services.settings,
      {.location = m_location,
       .onChanged = [this](LocationModelPtr location) { onChanged(std::move(location)); },
       .closedColor = QColor(Qt::transparent),
       .enabled = true},
      m_services.locationSearch, this);
  items->addWidget(m_locationField);
  items->addSpacing(kSetupHintGap);
  m_locationHint = setupLabel();
  items->addWidget(m_locationHint);

  m_autoDetectTile = new AutoDetectTimezoneTile({});
  items->addSpacing(kSetupTileGap);
  items->addWidget(m_autoDetectTile);
  items->addStretch(1);

  items->addSpacing(kSetupFieldGap);
  m_next = new PrimaryButton({});
  items->addWidget(m_next);
  items->addSpacing(kSetupButtonGap);
  m_goBack = new LinkButton({});
  items->addWidget(m_goBack, 0, Qt::AlignHCenter);

  auto* content = new QWidget;
  auto* centre = new QHBoxLayout(content);
  centre->setContentsMargins(0, 0, 0, 0);
  // The column takes up to its maximum width; what is left goes to both sides.
  centre->addStretch(1);
  centre->addWidget(column, 1000);
  centre->addStretch(1);
  content->setAutoFillBackground(false);

  auto* scroll = new QScrollArea;
  // Lets the content grow to the height of the viewport. In a tall window the stretch above the
  // button then takes the spare height and keeps the buttons at the bottom; in a short one the
  // content scrolls.
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  makeClearScrollArea(scroll, this);
  return scroll;
}

void SetupPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Built once the page knows its language and theme.
  if (!m_loggedOpen && LocalizationScope::find(this)) {
    // Set before the build, so showing the page again neither builds a second body nor logs the
    // view twice. A show without a language scope above leaves the flag unset, and the next show
    // tries again.
    m_loggedOpen = true;
    // The white sun lies behind the title strip.
    auto* scaffold =
        new CustomScaffold(*m_services.settings, {.body = buildBody(),
                                                  .backgroundColor = QColor(Qt::transparent),
                                                  .titleColor = onboarding::kTextOnSun});
    layout()->addWidget(scaffold);
    retranslate();
    startDetached(StatService::logScreenView("SetupPage", "Setup"));
  }
}

void SetupPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A language change can arrive before the first show, when the labels that `retranslate()`
  // dereferences do not exist yet.
  if (event->type() == QEvent::LanguageChange && m_title) retranslate();
}

// Applies theme fonts, colours and translated texts to the labels, then ends in `rebuild()`
// because the button labels are translated there. It needs the body to be built.
void SetupPage::retranslate() {
  const AppLocalizations& l10n = AppLocalizations::of(this);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const QColor text = theme.colors.onSurface;

  QFont eyebrow = theme.bodyMedium.font(theme.fontFamily);
  eyebrow.setPixelSize(int(kSetupEyebrowSize));
  eyebrow.setWeight(QFont::DemiBold);
  m_eyebrow->setFont(eyebrow);
  applyTextColor(m_eyebrow, withOpacity(text, 0.7));
  setSpacedText(m_eyebrow, l10n.onboardingWelcomeLabel().toUpper(), 1.5);

  applyTextStyle(m_title, {kSetupTitleSize, 600, 0, 1.2, text}, theme.fontFamily);
  m_title->setText(l10n.onboardingSetupTitle());

  const AppTheme::TextStyle hint{kSetupHintSize, 400, 0, 1.3, withOpacity(text, 0.6)};
  applyTextStyle(m_nameHint, hint, theme.fontFamily);
  m_nameHint->setText(l10n.onboardingNameDescription());
  applyTextStyle(m_locationHint, hint, theme.fontFamily);
  m_locationHint->setText(l10n.onboardingLocationDescription());
  rebuild();
}

// Copies `m_location`, `m_autoDetect` and `m_saving` into the controls; call it after changing one
// of them. Before the body is built it does nothing.
void SetupPage::rebuild() {
  if (!m_next) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  // Starts from the field's present parameters and changes only the location, so the callback and
  // the colour given in `buildBody()` are kept.
  LocationSelectorField::Params field = m_locationField->params();
  field.location = m_location;
  m_locationField->setParams(std::move(field));

  // The choice is offered only once a location is set. Hiding the tile does not reset
  // `m_autoDetect`.
  m_autoDetectTile->setVisible(m_location != nullptr);
  m_autoDetectTile->setParams({.value = m_autoDetect, .onChanged = [this](bool value) {
                                 m_autoDetect = value;
                                 rebuild();
                                 return setupChoiceKept();
                               }});

  // Without a location `onPressed` stays empty. The timer has the page as its context, so a page
  // destroyed before it fires also drops the save.
  PrimaryButton::Options next;
  next.label = l10n.onboardingNextAction();
  next.fillWidth = true;
  next.isLoading = m_saving;
  // Started after the press: the save rebuilds this button's options.
  if (m_location)
    next.onPressed = [this] { QTimer::singleShot(0, this, [this] { startDetached(onSave()); }); };
  m_next->setOptions(std::move(next));

  LinkButton::Options back;
  back.label = l10n.onboardingGoBackAction();
  back.onPressed = [this] { onGoBack(); };
  m_goBack->setOptions(std::move(back));
}

void SetupPage::onChanged(LocationModelPtr location) {
  m_location = std::move(location);
  rebuild();
}

void SetupPage::setSaving(bool saving) {
  m_saving = saving;
  rebuild();
}

void SetupPage::showFailure(const QString& message) { SnackBar::show(this, message); }

// Wraps `save()` with the saving state and the last line of error handling. An exception is logged
// and shown as the generic message, and the saving state is cleared after success, an early return
// or a failure alike, as long as the page still exists.
QCoro::Task<> SetupPage::onSave() {
  // Two presses can both queue a save before the first one starts. The first sets `m_saving`
  // before its first wait, so the second ends here.
  if (m_saving) co_return;
  if (!m_location) {
    showFailure(AppLocalizations::of(this).onboardingTimezoneRequired());
    co_return;
  }
  QPointer<SetupPage> self(this);
  setSaving(true);
  std::exception_ptr failure;
  try {
    QCoro::Task<> steps = save();
    co_await std::move(steps);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    VellLogger::error<SetupPage>("Setup failed.", {.error = LogError(setupFailureText(failure))});
    if (self) self->showFailure(AppLocalizations::of(self).onboardingSetupGenericError());
  }
  if (self) self->setSaving(false);
}

// Does the actual work of `onSave()`, which has checked that a location is set. Steps with a
// message of their own show it and return; other failures leave as exceptions and get the generic
// one. The form values are copied before the first wait, so what is written does not change with
// the page.
QCoro::Task<> SetupPage::save() {
  QPointer<SetupPage> self(this);
  // Blank input counts as no name: three spaces become an absent value, while " Sam " is stored as
  // "Sam".
  const QString typed = m_name ? m_name->text().trimmed() : QString();
  const std::optional<std::string> name =
      typed.isEmpty() ? std::nullopt : std::optional(typed.toStdString());
  const LocationModelPtr location = m_location;
  const bool autoDetect = m_autoDetect;
  AuthService& auth = *m_services.auth;
  AppManager& appManager = store();
  // `appManager` is a plain reference and would dangle if the store were destroyed during a wait.
  // Call `requireStore()` after each wait before using the store again; its exception ends the
  // save in `onSave()`.
  QPointer<AppManager> alive(&appManager);
  const auto requireStore = [&alive] {
    if (!alive) throw std::runtime_error("The account store went away.");
  };

  // A session: the current user, else a new anonymous one.
  AnonymousSignIn signIn = [authRef = QPointer<AuthService>(&auth)] {
    return signInAnonymouslyFor(authRef);
  };
  QCoro::Task<SetupSessionResult> resolving =
      resolveSetupSession(auth.currentUser(), std::move(signIn), *m_services.timers);
  const SetupSessionResult session = co_await std::move(resolving);
  if (const auto* failed = std::get_if<SetupSessionFailed>(&session)) {
    if (self) self->showFailure(sessionFailureText(AppLocalizations::of(self), failed->failure));
    co_return;
  }
  const SetupSessionReady ready = std::get<SetupSessionReady>(session);
  requireStore();

  // The account, from the one the store holds when there is one.
  const std::optional<Account> current = appManager.account();
  // Read again here, because the session step may have signed a user in since the first reading.
  // Its email serves only when the held account has none.
  const std::optional<AuthUser> user = auth.currentUser();
  std::optional<std::string> email = current ? current->email() : std::nullopt;
  if (!email && user) email = user->email;
  // The name comes from the form alone, so an emptied field gives an account without a name. The
  // other values carry over from the held account; without one, promotional media is off, early
  // access is on and the lists are empty.
  Account account(ready.uid, name, email, current ? current->receivePromotionalMedia() : false,
                  current ? current->isEarlyAccessUser() : true,
                  current ? current->entityIds() : std::vector<std::string>{},
                  current ? current->favorites() : std::vector<std::string>{},
                  current ? current->tags() : TagSlots{}, current ? current->debugUser() : false);
  const UpdateAccountOptions waited{.waitForServer = true};
  QCoro::Task<bool> writingAccount = appManager.updateAccount(std::move(account), waited);
  const bool accountWritten = co_await std::move(writingAccount);
  if (!accountWritten) {
    if (self) self->showFailure(AppLocalizations::of(self).onboardingServerAccountError());
    co_return;
  }
  requireStore();

  // The store is started after the account is written and before the user entity is. A session
  // that existed already, with an authenticated store, skips this step.
  if (ready.justCreated || !appManager.isAuthenticated()) {
    QCoro::Task<bool> starting = appManager.init(true);
    const bool started = co_await std::move(starting);
    if (!started) {
      if (self) self->showFailure(AppLocalizations::of(self).onboardingSetupInitError());
      co_return;
    }
    requireStore();
  }
  // Reached only if the store started, so a failed start does not count as a sign-in. It runs
  // detached and the save does not wait for it.
  if (ready.justCreated) startDetached(StatService::logSignedIn("anonymous"));

  // The session's uid fills the first two arguments and is also the sole admin and the sole listed
  // user.
  Entity own(ready.uid, ready.uid, {{ready.uid, Role::admin}}, location,
             {.name = name, .users = {ready.uid}});
  QCoro::Task<bool> writingUser = appManager.updateUser(std::move(own), true);
  const bool userWritten = co_await std::move(writingUser);
  if (!userWritten) {
    if (self) self->showFailure(AppLocalizations::of(self).onboardingSetupAccountError());
    co_return;
  }
  requireStore();

  // The account and the user are written by now, so a standard exception from this setting is
  // logged and the setup still completes with the route onward.
  try {
    QCoro::Task<> applying = appManager.setUseSystemTimezone(autoDetect);
    co_await std::move(applying);
  } catch (const std::exception& error) {
    VellLogger::error<SetupPage>("Failed to save Auto Detect during setup.",
                                 {.error = LogError(error)});
  }

  startDetached(StatService::logOnboardingCompleted());
  // Completion is logged even when the page has gone; only the routing needs it.
  if (!self) co_return;
  if (Router* router = Router::of(self)) router->goNamed(kDemoLocation);
}

// Leaves the setup in one of two ways. A signed-in user whose store is not anonymous is signed
// out, and this method then does no routing itself; an anonymous or absent user goes one page
// back, or to the welcome page when the stack has nothing to pop. During a save the press is
// ignored, so the session is not removed beneath the running steps.
void SetupPage::onGoBack() {
  if (m_saving) return;
  const std::optional<AuthUser> user = m_services.auth->currentUser();
  if (user && !store().isAnonymous()) {
    startDetached(signOutFromSetup(&store(), this));
    return;
  }
  Router* router = Router::of(this);
  if (!router) return;
  if (router->canPop())
    router->pop();
  else
    router->go(kWelcomeLocation);
}

}  // namespace meridale
