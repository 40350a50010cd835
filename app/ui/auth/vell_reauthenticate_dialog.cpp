/*
 * Asks the signed-in user to sign in again and reports whether they did.
 * showVellReauthenticateDialog puts a separate set of auth-state actions, marked as
 * reauthenticating, on a holder widget and then builds the dialog inside it. The view looks those
 * actions up in its constructor and puts its own handler first, so they must be provided before
 * the dialog is made. A SignedIn status runs the caller's onSignedIn, which is expected to close
 * the dialog with true; Cancel closes it with false, and the waiting coroutine turns the result
 * into its answer.
 */
#include "app/ui/auth/vell_reauthenticate_dialog.h"

#include <QLabel>
#include <QVBoxLayout>
#include <map>

#include "app/l10n/sign_in_view_labels.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/auth_flow.h"
#include "app/ui/auth/vell_email_form.h"
#include "app/ui/auth/vell_login_view.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {
constexpr int kReauthDialogPadding = 24;
constexpr int kReauthTitleGap = 16;
}  // namespace

VellReauthenticateView::VellReauthenticateView(AuthService& auth, Options options, QWidget* parent)
    : QWidget(parent) {
  setObjectName("reauthenticateView");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // Keeps the configured providers the user has linked, in the user's order. With Google and
  // e-mail configured and the user holding e-mail, then phone, then Google, the view shows e-mail
  // and Google. If two configured entries share an id, the later one wins.
  std::map<std::string, AuthProvider> supported;
  for (const AuthProvider& provider : options.providers) supported[provider.providerId] = provider;
  if (const auto user = auth.currentUser()) {
    for (const std::string& id : user->providerIds)
      if (const auto found = supported.find(id); found != supported.end())
        m_shown.push_back(found->second);
  }
  // With no usable provider the view stays empty: no login view is made and no handler added.
  if (m_shown.empty()) return;

  // Every flow below hears these handlers first: the one that saw the sign-in closes.
  if (AuthStateActions* actions = AuthStateActions::of(this)) {
    // The handler stays in the list as long as the actions do, which can be longer than this view,
    // hence the weak pointer.
    QPointer<VellReauthenticateView> self = this;
    auto onSignedIn = options.onSignedIn;
    actions->handlers.insert(
        actions->handlers.begin(),
        [self, onSignedIn](const AuthFlow&, const AuthFlowStatus& status) {
          if (self && onSignedIn && status.kind == AuthFlowStatus::Kind::SignedIn) onSignedIn(self);
        });
  }
  m_login = new VellLoginView(auth,
                              {.action = AuthAction::signIn,
                               .providers = m_shown,
                               .showTitle = false,
                               .showAuthActionSwitch = false,
                               .actionButtonLabel = options.actionButtonLabel,
                               .actionButtonColors = options.actionButtonColors,
                               .isBusy = false,
                               .isLinking = false},
                              this);
  column->addWidget(m_login);
  // It is the signed-in person proving it again: their address is the only one that works.
  const auto user = auth.currentUser();
  if (VellEmailForm* form = m_login->emailForm(); form && form->content() && user && user->email) {
    form->content()->emailField()->edit()->setText(QString::fromStdString(*user->email));
    // The address is already filled in, so the password is all that is left to type.
    form->content()->passwordField()->edit()->setFocus();
  }
}

VellReauthenticateDialog::VellReauthenticateDialog(AuthService& auth,
                                                   VellReauthenticateView::Options options,
                                                   QWidget* parent)
    : QWidget(parent) {
  setObjectName("reauthenticateDialog");
  // The same text as the visible title, so a screen reader announces the dialog by what it shows.
  setAccessibleName(SignInViewLabels::of(parent).verifyItsYouText());
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kReauthDialogPadding, kReauthDialogPadding, kReauthDialogPadding,
                             kReauthDialogPadding);
  column->setSpacing(0);
  auto* title = new QLabel(SignInViewLabels::of(parent).verifyItsYouText());
  title->setObjectName("title");
  title->setWordWrap(true);
  title->setFont(theme.titleLarge.font(theme.fontFamily));
  QPalette palette = title->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onSurface);
  title->setPalette(palette);
  column->addWidget(title);
  column->addSpacing(kReauthTitleGap);
  // Made as a child of the dialog, so that its constructor can find the actions on the holder
  // further up.
  m_view = new VellReauthenticateView(auth, std::move(options), this);
  column->addWidget(m_view);

  auto* cancelLabel = new QLabel(SignInViewLabels::of(parent).cancelLabel());
  QFont font(theme.fontFamily);
  font.setPixelSize(14);
  font.setWeight(QFont::DemiBold);
  cancelLabel->setFont(font);
  cancelLabel->setAlignment(Qt::AlignCenter);
  QPointer<QWidget> self = this;
  auto* cancel = new VellTextButton(cancelLabel, {.onPressed =
                                                      [self] {
                                                        if (self)
                                                          ModalEntry::closeFrom(self, false);
                                                      },
                                                  .foregroundColor = theme.colors.primary});
  cancel->setObjectName("cancel");
  column->addWidget(cancel);
}

QCoro::Task<bool> showVellReauthenticateDialog(
    QWidget* context, std::vector<AuthProvider> providers, AuthService& auth,
    std::function<void(QWidget* context)> onSignedIn, std::optional<QString> actionButtonLabel,
    std::optional<ActionButtonColors> actionButtonColors) {
  // Without a context or a signed-in user no dialog opens and the answer is false.
  if (!context || !auth.currentUser()) co_return false;
  const AppTheme& theme = ThemeProvider::themeOf(context);
  // The caller's handlers hear the dialog's flows too; the dialog's own flows sign in again.
  auto* actions = new AuthStateActions;
  if (const AuthStateActions* outer = AuthStateActions::of(context)) {
    // A copy, so the handler the view inserts stays with this dialog and the caller's own list
    // does not change.
    actions->handlers = outer->handlers;
    actions->forgotPassword = outer->forgotPassword;
  }
  actions->reauthenticate = true;

  // Made over the caller, so the views find its theme and texts; the dialog takes it over.
  auto* holder = new QWidget(context);
  holder->setObjectName("reauthenticateHolder");
  actions->setParent(holder);
  // Must come before the dialog is constructed below, as the view searches its ancestors only
  // once. The holder also owns the actions, so they last exactly as long as the widgets that use
  // them.
  AncestorLookup::provide(holder, actions);
  // Leaves 48 in all beside the dialog in a narrow window: one 320 wide allows at most 272. The
  // inner max turns a window under 48 into width 0 instead of a negative one.
  holder->setFixedWidth(
      std::min(VellReauthenticateDialog::kMaxWidth, std::max(0, context->window()->width() - 48)));
  auto* layout = new QVBoxLayout(holder);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(
      new VellReauthenticateDialog(auth,
                                   {.providers = std::move(providers),
                                    .onSignedIn = std::move(onSignedIn),
                                    .actionButtonLabel = std::move(actionButtonLabel),
                                    .actionButtonColors = std::move(actionButtonColors)},
                                   holder));

  ModalEntry::Options options;
  options.enterMs = VellReauthenticateDialog::kEnterMs;
  options.panel.shape = Decoration::Shape::roundedSuperellipse;
  const double r = VellReauthenticateDialog::kRadius;
  options.panel.radii = {r, r, r, r};
  options.panel.color = theme.colors.surfaceContainerHigh;
  QCoro::Task<QVariant> dialog = ModalDialog::show(context, holder, std::move(options));
  const QVariant result = co_await std::move(dialog);
  // Only a real bool counts. A dialog closed without a value gives false, and so would an int 1,
  // which toBool alone would accept.
  co_return result.typeId() == QMetaType::Bool&& result.toBool();
}

}  // namespace meridale
