/*
 * Hosts the sign-in screen in a scrolling scaffold and turns its authentication events into a
 * finished account and a route. The screen reports through the AuthStateActions built in the
 * constructor; onFlowState() logs a success and starts next(), which holds the busy flag while
 * completeAccount() runs. That coroutine asks whether the cloud has an account, writes one where
 * needed, starts the store and picks the route to show. The consent choice lives in the page
 * rather than in the check box, so it outlasts the form that shows it.
 */
#include "app/pages/onboarding/sign_in_page.h"

#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/pages/onboarding/onboarding_alert.h"
#include "app/pages/onboarding/onboarding_page_parts.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/routing/router_helper.h"
#include "app/services/app_manager/app_manager.h"
#include "app/services/onboarding/release_auth_session.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/auth/auth_flow.h"
#include "app/ui/auth/vell_login_view.h"
#include "app/ui/elements/kit_check_box.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/kit/first_field_focus.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "packages/vell_logger/vell_logger.h"
#include "platform/auth/auth_error.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

constexpr int kSignInMaxWidth = 800;
constexpr int kSignInTopMargin = 56;
constexpr int kGoBackInset = 8;
constexpr int kConsentGap = 8;
constexpr const char* kForgotPasswordRoute = "/forgot-password";
constexpr const char* kAccountRoute = "account";

// A blank text counts as none.
std::optional<std::string> nonBlankText(const std::optional<std::string>& text) {
  // Trimming is only for the test: " Ada " comes back with its spaces, while "   " becomes
  // nullopt.
  if (!text || QString::fromStdString(*text).trimmed().isEmpty()) return std::nullopt;
  return text;
}

// Rethrows to learn the type, as an exception_ptr cannot be inspected directly. The pointer must
// hold an exception: rethrowing a null one is undefined.
std::string failureText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return e.what();
  } catch (...) {
    return "unknown error";
  }
}

// The consent row: a tap anywhere on it toggles the check box, which holds the flag.
class PromotionalConsentRow : public QWidget {
 public:
  explicit PromotionalConsentRow(std::function<void()> onTap) : m_onTap(std::move(onTap)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
  }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Only a left release inside the row counts, so pressing and then dragging off it cancels the
    // tap.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) &&
        m_onTap)
      m_onTap();
  }

 private:
  std::function<void()> m_onTap;
};

// Rebuilds the account with only the consent replaced; the other eight values are handed on
// unchanged. A constructor argument added to Account has to be passed on here too, or linking
// would lose its value.
Account withPromotionalConsent(const Account& account, bool consent) {
  return Account(account.id(), account.name(), account.email(), consent,
                 account.isEarlyAccessUser(), account.entityIds(), account.favorites(),
                 account.tags(), account.debugUser());
}

}  // namespace

SignInPage::SignInPage(SessionPageServices services, SignInPageArgs args, QWidget* parent)
    : QWidget(parent), m_services(std::move(services)), m_args(args) {
  focusFirstTextFieldOnArrival(this);
  m_actions = new AuthStateActions(this);
  m_actions->handlers.push_back(
      [this](const AuthFlow& flow, const AuthFlowStatus& status) { onFlowState(flow, status); });
  m_actions->forgotPassword = [this](const QString& email) { onForgotPassword(email); };

  // The footer builder is a callback. Until the screen calls it m_consentRow stays null, and
  // completeAccount() then leaves a linked account's consent as it was.
  m_screen = new VellSignInScreen(*m_services.auth,
                                  {.actions = m_actions,
                                   .isLinking = m_args.linking,
                                   .startWithSignUp = m_args.flag,
                                   .showAuthActionSwitch = !m_args.linking,
                                   .signUpFooterBuilder = [this] { return buildConsentRow(); },
                                   .isBusy = false});
  m_screen->setMaximumWidth(kSignInMaxWidth);

  auto* content = new QWidget;
  auto* grid = new QGridLayout(content);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* screenColumn = new QVBoxLayout;
  screenColumn->setContentsMargins(0, kSignInTopMargin, 0, 0);
  // Centred by stretches, not by alignment: an aligned widget takes its size hint, which
  // follows the text typed into the form.
  auto* screenRow = new QHBoxLayout;
  screenRow->addStretch(1);
  // The stretch of 1000 against 1 gives the screen nearly the whole row until it reaches its
  // maximum of 800. What is left is then split evenly: a row 1200 wide leaves 200 on either side.
  screenRow->addWidget(m_screen, 1000);
  screenRow->addStretch(1);
  screenColumn->addLayout(screenRow);
  screenColumn->addStretch();
  grid->addLayout(screenColumn, 0, 0);
  // The label stays empty until retranslate() fills it, which needs the page to sit below a
  // LocalizationScope.
  m_goBack = new VellTextButton(new QLabel, {});
  // Shares the form's grid cell, so the button lies over the form's top margin and the form does
  // not shift when the button is shown or hidden.
  grid->addWidget(m_goBack, 0, 0, Qt::AlignTop | Qt::AlignLeading);
  grid->setContentsMargins(kGoBackInset, kGoBackInset, kGoBackInset, 0);
  m_goBack->hide();

  auto* scroll = new QScrollArea;
  scroll->setWidgetResizable(true);
  scroll->setWidget(content);
  makeClearScrollArea(scroll, this);
  // QScrollArea::setWidget() turns this on, so it is cleared after that call to let the background
  // show through.
  content->setAutoFillBackground(false);

  auto* scaffold = new CustomScaffold(*m_services.settings,
                                      {.body = scroll, .backgroundColor = QColor(Qt::transparent)});
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scaffold);
}

SignInPage::~SignInPage() = default;

// Looks the manager up on first use and again if the remembered one was destroyed, which clears
// the QPointer.
AppManager& SignInPage::store() {
  if (!m_store) m_store = &m_services.appManager();
  return *m_store;
}

void SignInPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  retranslate();
  refreshGoBack();
  // A page can be shown many times. Texts and the back button are refreshed on each show, while
  // the log entry and the router connection belong to the first one only, or every stack change
  // would call refreshGoBack() repeatedly.
  if (!m_loggedOpen) {
    m_loggedOpen = true;
    startDetached(StatService::logScreenView("SignInPage", "Sign in"));
    if (Router* router = Router::of(this))
      connect(router, &Router::stackChanged, this, &SignInPage::refreshGoBack);
  }
}

void SignInPage::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::LanguageChange) retranslate();
}

void SignInPage::retranslate() {
  // A language change can arrive before the page has a scope above it; the next show fills the
  // texts then.
  if (!LocalizationScope::find(this)) return;
  const AppLocalizations& l10n = AppLocalizations::of(this);
  if (auto* label = m_goBack->findChild<QLabel*>()) {
    label->setText(l10n.onboardingGoBackActionTitleCase());
  }
  VellTextButton::Options back;
  back.icon = "arrow_back";
  back.onPressed = [this] { onGoBack(); };
  back.foregroundColor = ThemeProvider::colorSchemeOf(this).onSurface;
  m_goBack->setOptions(std::move(back));
}

// A user who has a home page gets back to it from a sign-in reached by a link; on the first
// run only a pushed sign-in has a way back.
void SignInPage::refreshGoBack() {
  const Router* router = Router::of(this);
  m_goBack->setVisible(router && (router->canPop() || store().onboarded()));
}

void SignInPage::onGoBack() {
  // Leaving is refused both while the provider is being asked and while the account is being
  // completed.
  if (m_inProgress || m_busy) return;
  Router* router = Router::of(this);
  if (!router) return;
  if (router->canPop())
    router->pop();
  else
    router->go(kHomeLocation);
}

// Besides the screen's own state, the flag blocks onGoBack(), onForgotPassword() and further
// success events in onFlowState().
void SignInPage::setBusy(bool busy) {
  m_busy = busy;
  m_screen->setBusy(busy);
}

QWidget* SignInPage::buildConsentRow() {
  auto* row = new PromotionalConsentRow([this] { toggleConsent(); });
  auto* layout = new QHBoxLayout(row);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(kConsentGap);
  const QString consent = LocalizationScope::find(this)
                              ? AppLocalizations::of(this).authPromotionalMediaConsent()
                              : QString();
  // The box is the row's one Tab stop, read as the row's text; Space on it toggles the choice.
  auto* box = new KitCheckBox(m_receivePromotionalMedia);
  // Clicks pass through to the row, whose release handler toggles the box once. Keyboard input is
  // not affected by this attribute.
  box->setAttribute(Qt::WA_TransparentForMouseEvents);
  box->setAccessibleName(consent);
  box->setOwnFocusRing(true);
  // The flag follows the box however it is toggled, and a new box starts from the flag, so
  // rebuilding the form keeps the choice.
  connect(box, &QAbstractButton::toggled, this,
          [this](bool on) { m_receivePromotionalMedia = on; });
  layout->addWidget(box, 0, Qt::AlignTop);
  auto* text = new QLabel(consent);
  text->setWordWrap(true);
  const AppTheme& theme = ThemeProvider::themeOf(this);
  applyTextStyle(text, theme.bodyMedium, theme.fontFamily);
  layout->addWidget(text, 1);
  // Both are QPointers and turn null when the form is destroyed, which toggleConsent() and
  // completeAccount() test.
  m_consentRow = row;
  m_consentBox = box;
  return row;
}

void SignInPage::toggleConsent() {
  // Toggling the box emits toggled, which writes the flag. Flipping the flag here as well would
  // leave it opposite to the box.
  if (m_consentBox)
    m_consentBox->toggle();
  else
    m_receivePromotionalMedia = !m_receivePromotionalMedia;
}

// m_inProgress covers the time from the start of an attempt to its outcome; after a success next()
// takes over with m_busy. Kinds not handled here leave both flags alone.
void SignInPage::onFlowState(const AuthFlow& flow, const AuthFlowStatus& status) {
  using Kind = AuthFlowStatus::Kind;
  switch (status.kind) {
    case Kind::SigningIn:
    case Kind::SigningUp:
      m_inProgress = true;
      return;
    case Kind::AuthFailed: {
      m_inProgress = false;
      VellLogger::debug<SignInPage>(failureText(status.error));
      try {
        // Rethrown to sort by type: an AuthError may reach the user with its reason, anything else
        // stays in the log entry above.
        std::rethrow_exception(status.error);
      } catch (const AuthError& error) {
        // A cancelled attempt was the user's own choice and gets no message.
        if (error.code() == "canceled" || !LocalizationScope::find(this)) return;
        // The e-mail form shows its failure in its own error box: one message is enough.
        if (flow.providerId() == AuthService::kPasswordProvider) return;
        const AppLocalizations& l10n = AppLocalizations::of(this);
        const QString reason = QString::fromUtf8(error.what());
        showFailure(flow.action() == AuthAction::signIn
                        ? l10n.authSignInErrorWithReason(reason)
                        : l10n.authRegisterAccountErrorWithReason(reason));
      } catch (...) {
      }
      return;
    }
    case Kind::UserCreated: {
      // A success reported while next() still runs is dropped, so two completions cannot write the
      // account and navigate side by side.
      if (m_busy) return;
      m_inProgress = false;
      // A flow without a provider id is logged as "password".
      const std::string method = flow.providerId().empty() ? "password" : flow.providerId();
      startDetached(StatService::logAccountRegistered(method));
      startDetached(next());
      return;
    }
    case Kind::SignedIn:
      if (m_busy) return;
      m_inProgress = false;
      startDetached(StatService::logSignedIn("password"));
      startDetached(next());
      return;
    case Kind::CredentialLinked:
      if (m_busy) return;
      m_inProgress = false;
      startDetached(StatService::logAccountLinked());
      startDetached(next(true));
      return;
    default:
      return;
  }
}

void SignInPage::onForgotPassword(const QString& email) {
  if (m_busy) return;
  m_inProgress = false;
  // The address typed here is the one to recover.
  startDetached(RouterHelper::pushTitleNamed(this, kForgotPasswordRoute,
                                             AppLocalizations::of(this).authSignInSystemTitle(),
                                             {}, email));
}

void SignInPage::showFailure(const QString& message) { SnackBar::show(this, message); }

// Expected failures show their own message inside completeAccount() and return normally. Whatever
// it throws ends up here as a log entry and one general message.
QCoro::Task<> SignInPage::next(bool isAnonymousLink) {
  QPointer<SignInPage> self(this);
  // Set before the first wait, so that a second success event already finds the page busy.
  setBusy(true);
  std::exception_ptr failure;
  try {
    QCoro::Task<> steps = completeAccount(isAnonymousLink);
    co_await std::move(steps);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    VellLogger::error<SignInPage>("Failed to complete sign-in.",
                                  {.error = LogError(failureText(failure))});
    if (self) showFailure(AppLocalizations::of(self).authRegisterAccountError());
  }
  // Reached after success and failure alike. Navigation may have destroyed the page by now, hence
  // the check.
  if (self) self->setBusy(false);
}

QCoro::Task<> SignInPage::completeAccount(bool isAnonymousLink) {
  QPointer<SignInPage> self(this);
  AuthService& auth = *m_services.auth;
  AppManager& appManager = store();
  QPointer<AppManager> alive(&appManager);
  // Both consent values are read before the first wait, so a form that goes away meanwhile cannot
  // change what is written.
  const bool consent = m_receivePromotionalMedia;
  const bool consentShown = !m_consentRow.isNull();

  QCoro::Task<AccountExistence> checking = appManager.checkAccountExistence();
  const AccountExistence existence = co_await std::move(checking);
  // A failed read says nothing about whether an account exists, so it is kept apart from
  // AccountNotFound: the steps end here, before any write, and the session is released.
  if (std::holds_alternative<AccountReadError>(existence)) {
    const SessionServices& services = appManager.sessionServices();
    NotificationsReset* notifications = services.notifications ? services.notifications() : nullptr;
    QCoro::Task<> releasing = releaseAuthSession(auth, notifications);
    co_await std::move(releasing);
    if (self) showFailure(AppLocalizations::of(self).authVerifyAccountServerError());
    co_return;
  }
  if (!alive) throw std::runtime_error("The account store went away.");

  const std::optional<AuthUser> user = auth.currentUser();
  // Both writes below use this option, and a false result from either ends the steps before the
  // store is started.
  const UpdateAccountOptions waited{.waitForServer = true};
  // Linking updates the account the anonymous user already has. With no account loaded the next
  // branch decides, and if one exists in the cloud nothing is written at all.
  if (isAnonymousLink && appManager.account()) {
    Account linked = appManager.account()->copyWith(
        {.name = user ? nonBlankText(user->displayName) : std::nullopt,
         .email = user ? nonBlankText(user->email) : std::nullopt});
    // The form showed the consent box: the account takes what it showed.
    if (consentShown) linked = withPromotionalConsent(linked, consent);
    QCoro::Task<bool> writing = appManager.updateAccount(std::move(linked), waited);
    const bool written = co_await std::move(writing);
    if (!written) {
      if (self) showFailure(AppLocalizations::of(self).authLinkAccountServerError());
      co_return;
    }
  } else if (std::holds_alternative<AccountNotFound>(existence)) {
    if (!user) throw std::runtime_error("Nobody is signed in.");
    // The signed-in user's uid becomes the account id; the closing true is the early-access flag.
    Account created(user->uid, nonBlankText(user->displayName), nonBlankText(user->email), consent,
                    true);
    QCoro::Task<bool> writing = appManager.updateAccount(std::move(created), waited);
    const bool written = co_await std::move(writing);
    if (!written) {
      if (self) showFailure(AppLocalizations::of(self).onboardingServerAccountError());
      co_return;
    }
  }
  if (!alive) throw std::runtime_error("The account store went away.");

  QCoro::Task<bool> starting = appManager.init(true);
  const bool started = co_await std::move(starting);
  // With the page or the store gone there is nothing left to show, so the steps end quietly; a
  // write made above stands.
  if (!self || !alive) co_return;
  const AppLocalizations& l10n = AppLocalizations::of(self);
  if (!started) {
    showFailure(l10n.authInitializeAppError());
    co_return;
  }
  // The store can start without having an account, which counts as a failed registration here.
  if (!appManager.account()) {
    showFailure(l10n.authRegisterAccountError());
    co_return;
  }

  // Held by QPointer because the alert below waits for the user, and the router may be gone when
  // it closes.
  QPointer<Router> router = Router::of(self);
  if (!router) throw std::runtime_error("No router above the sign-in page.");
  if (isAnonymousLink) {
    // "Backed up" would be untrue where the cloud is a file on this computer.
    const QString message = appManager.keepsDataOnThisComputer()
                                ? l10n.authAccountLinkedMessageOnThisComputer()
                                : l10n.authAccountLinkedMessage();
    QCoro::Task<> alert =
        showOnboardingAlert(self.data(), l10n.onboardingAccountLinkedTitle(), message);
    co_await std::move(alert);
    if (self && router) router->goNamed(kAccountRoute);
    co_return;
  }
  // Read again after the waits. An unverified e-mail comes first, then setup, then the tray
  // question or home: a verified user who is not onboarded goes to kSetupLocation.
  const std::optional<AuthUser> now = auth.currentUser();
  if (now && !now->emailVerified)
    router->goNamed(kVerifyEmailLocation);
  else if (appManager.notOnboarded())
    router->goNamed(kSetupLocation);
  else
    router->goNamed(onboarding::trayQuestionOrHome(m_services.settings));
}

}  // namespace meridale
