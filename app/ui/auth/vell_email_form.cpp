/*
 * Builds the e-mail and password form and keeps it in step with an AuthFlow. A submit validates
 * the registered fields and hands the credentials to the flow; the flow's statusChanged signal
 * leads back to onFlowChanged, which replaces the error box and refreshes the submit button. Two
 * states count as working, the flow's own status and the owner's isBusy flag: either one blocks a
 * submit and spins the button, but only isBusy locks the inputs.
 */
#include "app/ui/auth/vell_email_form.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/l10n/app_localizations.h"
#include "app/l10n/sign_in_view_labels.h"
#include "app/ui/auth/auth_flow.h"
#include "app/ui/auth/vell_error_text.h"
#include "app/ui/auth/vell_forgot_password.h"
#include "app/ui/elements/link_button.h"
#include "app/ui/elements/primary_button.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr int kFieldGap = 16;
constexpr int kSmallGap = 8;
constexpr double kConsentSize = 12;
constexpr qint64 kSubmitAnimationMs = 100;

// The href is a short key that the label's linkActivated handler compares, not an address to open.
// The text is escaped here, so callers pass it plain. All three values go into one arg call, so a
// "%1" inside the text is not substituted again.
QString consentLink(const QString& href, const QString& text, const QColor& color) {
  return QStringLiteral(
             "<a href=\"%1\" style=\"color: %2; text-decoration: underline; font-weight: 700;\">"
             "%3</a>")
      .arg(href, color.name(), text.toHtmlEscaped());
}

void addGap(QVBoxLayout* column, int gap) { column->addSpacing(gap); }

}  // namespace

VellForgotPasswordButton::VellForgotPasswordButton(AuthService& auth,
                                                   std::function<QString()> email, QWidget* parent)
    : QWidget(parent), m_auth(&auth), m_email(std::move(email)) {
  setObjectName("forgotPassword");
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch();
  // The guarded pointer turns a press that arrives after this widget is destroyed into a no-op.
  QPointer<VellForgotPasswordButton> self = this;
  LinkButton::Options link;
  link.onPressed = [self] {
    if (self) self->activate();
  };
  link.label = SignInViewLabels::of(parent).forgotPasswordButtonLabel();
  link.insets = QMargins(0, 0, 0, 0);
  link.color = kAccent;
  link.textStyle = ButtonTextStyle{.size = kTextSize, .weight = 600};
  m_link = new LinkButton(std::move(link), this);
  row->addWidget(m_link);
}

void VellForgotPasswordButton::activate() {
  if (m_busy) return;
  // The address is fetched at the press, so it is what the field holds now and not what it held
  // when the button was built.
  const QString email = m_email ? m_email() : QString();
  // An enclosing AuthStateActions with a forgotPassword handler takes precedence; the built-in
  // dialog is the fallback and needs the auth service to be still alive.
  if (AuthStateActions* actions = AuthStateActions::of(this); actions && actions->forgotPassword) {
    actions->forgotPassword(email);
    return;
  }
  if (m_auth) VellForgotPasswordView::showDialog(this, *m_auth, email);
}

// The action decides which parts exist. Signing in gets the forgot-password link; signing up and
// linking get a second password field and the optional footer; the consent sentence is for signing
// up alone. Parts that are not built stay null, so the other methods test m_confirm and m_forgot
// before use.
SignInFormContent::SignInFormContent(AuthFlow& flow, const EmailFormOptions& options,
                                     QWidget* parent)
    : QWidget(parent), m_flow(flow), m_options(options) {
  setObjectName("signInFormContent");
  const SignInViewLabels& labels = SignInViewLabels::of(parent);
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  const AuthAction action = flow.action();
  const bool signIn = action == AuthAction::signIn;

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  m_email = new EmailInput(this);
  // Each input is added to m_form as well as to the column, because submit validates through
  // m_form; a field placed only in the column would go unchecked.
  m_form.add(m_email);
  column->addWidget(m_email);
  addGap(column, kFieldGap);

  m_password = new VellPasswordInput({.label = labels.passwordInputLabel()}, this);
  m_password->setObjectName("password");
  m_form.add(m_password);
  column->addWidget(m_password);

  if (signIn) {
    addGap(column, kSmallGap);
    QPointer<EmailInput> email = m_email;
    m_forgot = new VellForgotPasswordButton(
        flow.auth(), [email] { return email ? email->text() : QString(); }, this);
    column->addWidget(m_forgot);
  } else {
    addGap(column, kFieldGap);
    m_confirm = newConfirmPasswordInput(*m_password, this);
    m_form.add(m_confirm);
    column->addWidget(m_confirm);
    addGap(column, kSmallGap);
  }

  // The slot keeps a fixed place in the column for the error box. While hidden it takes up no
  // room, and onFlowChanged shows it on a failure.
  m_errorSlot = new QWidget(this);
  m_errorSlot->setObjectName("errorSlot");
  auto* slot = new QVBoxLayout(m_errorSlot);
  slot->setContentsMargins(0, kSmallGap, 0, kSmallGap);
  m_errorSlot->hide();
  column->addWidget(m_errorSlot);

  if (!signIn && m_options.signUpFooterBuilder) {
    m_footer = m_options.signUpFooterBuilder();
    if (m_footer) column->addWidget(m_footer);
  }
  addGap(column, kSmallGap);

  // The button starts with empty options; refreshSubmit, at the end of this constructor, gives it
  // its label, handler and look.
  m_submit = new PrimaryButton({}, this);
  m_submit->setObjectName("submit");
  column->addWidget(m_submit);

  if (action == AuthAction::signUp) {
    m_consent = new QLabel(this);
    m_consent->setObjectName("consent");
    m_consent->setWordWrap(true);
    m_consent->setTextFormat(Qt::RichText);
    m_consent->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    m_consent->setContentsMargins(kSmallGap, 0, 0, 0);
    AppTheme::TextStyle style = theme.bodyMedium;
    style.size = kConsentSize;
    m_consent->setFont(style.font(theme.fontFamily));
    QPalette palette = m_consent->palette();
    palette.setColor(QPalette::WindowText, theme.colors.onSurface);
    m_consent->setPalette(palette);
    m_consent->setText(buildConsentSpans());
    // QLabel emits linkActivated instead of opening the link itself, since external links are off
    // by default. The keys here must match those that buildConsentSpans writes.
    connect(m_consent, &QLabel::linkActivated, this, [this](const QString& link) {
      if (link == "terms") onOpenTerms();
      if (link == "privacy") onOpenPrivacy();
    });
    addGap(column, kSmallGap);
    column->addWidget(m_consent);
  }

  // The validation result is not used: focus moves on to the password whether or not the form
  // passes.
  connect(m_email, &AuthTextField::submitted, this, [this] {
    m_form.validate();
    m_password->edit()->setFocus(Qt::OtherFocusReason);
  });
  connect(m_password, &AuthTextField::submitted, this,
          [this](const QString& text) { submit(text); });
  if (m_confirm)
    connect(m_confirm, &AuthTextField::submitted, this,
            [this](const QString& text) { submit(text); });
  connect(&m_flow, &AuthFlow::statusChanged, this, &SignInFormContent::onFlowChanged);
  // isBusy may already be set in the options, and both calls use widgets made above, so they come
  // last.
  applyBusy();
  refreshSubmit();
}

void SignInFormContent::submit(std::optional<QString> password) {
  // One attempt at a time: a second would drop the first's answer, whose account then exists.
  if (m_flow.status().isWorking() || m_options.isBusy) return;
  // Only focus held inside this form is dropped; focus elsewhere in the application stays where it
  // is.
  if (QWidget* focused = QApplication::focusWidget(); focused && isAncestorOf(focused))
    focused->clearFocus();
  const QString email = m_email->text().trimmed();
  if (!m_form.validate()) return;
  const QString secret = password.value_or(m_password->text());
  m_flow.signInWithEmail(email.toStdString(), secret.toStdString());
}

QString SignInFormContent::chooseButtonLabel() const {
  const SignInViewLabels& labels = SignInViewLabels::of(this);
  switch (m_flow.action()) {
    case AuthAction::signIn:
      return m_options.actionButtonLabel.value_or(labels.signInActionText());
    case AuthAction::signUp:
      return labels.registerActionText();
    case AuthAction::link:
      // Linking asks for the same new credentials as registering.
      return labels.registerActionText();
  }
  throw std::invalid_argument("Invalid auth action: " +
                              authActionName(m_flow.action()).toStdString());
}

QString SignInFormContent::buildConsentSpans() const {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const QColor color = ThemeProvider::colorSchemeOf(this).onSurface;
  // Marker characters stand in for the two names, so a translation can put them in either order
  // and the loop below still finds each one.
  const QString sentence =
      texts.authEmailFormConsent(QString(QChar(kPrivacyMarker)), QString(QChar(kTermsMarker)));
  QString html;
  QString piece;
  // Plain text gathers in piece and is escaped when flushed, while links go into html as they are
  // because consentLink has escaped them. Flushing before each link keeps the order: for "See X."
  // with X a linked marker, "See " is written first, then the link, then "." by the last flush.
  const auto flush = [&] {
    if (!piece.isEmpty()) html += piece.toHtmlEscaped();
    piece.clear();
  };
  for (const QChar c : sentence) {
    // Without a page to open, the name reads as plain text.
    if (c == QChar(kTermsMarker) && m_options.onTermsTap) {
      flush();
      html += consentLink("terms", texts.authTermsLinkTitle(), color);
    } else if (c == QChar(kPrivacyMarker) && m_options.onPrivacyTap) {
      flush();
      html += consentLink("privacy", texts.commonPrivacyPolicyAction(), color);
    } else if (c == QChar(kTermsMarker)) {
      piece += texts.authTermsLinkTitle();
    } else if (c == QChar(kPrivacyMarker)) {
      piece += texts.commonPrivacyPolicyAction();
    } else {
      piece += c;
    }
  }
  // Text after the last link, or the whole sentence when there are no links, is still waiting in
  // piece.
  flush();
  return html;
}

void SignInFormContent::onOpenTerms() {
  if (m_options.onTermsTap) m_options.onTermsTap();
}

void SignInFormContent::onOpenPrivacy() {
  if (m_options.onPrivacyTap) m_options.onPrivacyTap();
}

void SignInFormContent::setBusy(bool busy) {
  // The flag has to change first, because both calls below read it.
  m_options.isBusy = busy;
  applyBusy();
  refreshSubmit();
}

void SignInFormContent::applyBusy() {
  const bool busy = m_options.isBusy;
  // Busy, the e-mail field takes neither pointer nor focus; the passwords turn read-only.
  m_email->edit()->setAttribute(Qt::WA_TransparentForMouseEvents, busy);
  m_email->edit()->setFocusPolicy(busy ? Qt::NoFocus : Qt::StrongFocus);
  // Changing the focus policy does not take away focus the field already has, so it is cleared
  // here.
  if (busy && m_email->edit()->hasFocus()) m_email->edit()->clearFocus();
  m_password->setReadOnly(busy);
  if (m_confirm) m_confirm->setReadOnly(busy);
  if (m_forgot) m_forgot->setBusy(busy);
}

// Builds the button's options from scratch out of the flow's status, the owner's busy flag and the
// action. It therefore has to be called again whenever one of these changes, as setBusy and
// onFlowChanged do.
void SignInFormContent::refreshSubmit() {
  QPointer<SignInFormContent> self = this;
  PrimaryButton::Options options;
  options.onPressed = [self] {
    if (self) self->submit();
  };
  options.isLoading = m_flow.status().isWorking() || m_options.isBusy;
  options.animationDurationMs = kSubmitAnimationMs;
  options.label = chooseButtonLabel();
  options.fillWidth = true;
  // The owner's colours apply to signing in alone. The same background is given for both ends of
  // the gradient, which makes the button a flat colour.
  if (m_options.actionButtonColors && m_flow.action() == AuthAction::signIn) {
    options.gradientColors = {m_options.actionButtonColors->background,
                              m_options.actionButtonColors->background};
    options.foregroundColor = m_options.actionButtonColors->foreground;
  }
  m_submit->setOptions(std::move(options));
}

void SignInFormContent::onFlowChanged() {
  const AuthFlowStatus& status = m_flow.status();
  // Deleting the box also clears the QPointer and takes the box out of the slot's layout. Repeated
  // failures therefore show one box at a time, and errorText() is null again after any other
  // status.
  if (m_errorText) delete m_errorText;
  if (status.kind == AuthFlowStatus::Kind::AuthFailed) {
    m_errorText = new VellErrorText(status.error, m_errorSlot);
    m_errorSlot->layout()->addWidget(m_errorText);
    m_errorSlot->show();
  } else {
    m_errorSlot->hide();
  }
  refreshSubmit();
}

// The flow is created before the content, which keeps a reference to it and reads its action while
// building. Both are children of this form, so Qt deletes them with it.
VellEmailForm::VellEmailForm(AuthService& auth, EmailFormOptions options, QWidget* parent)
    : QWidget(parent),
      m_flow(new AuthFlow(auth, options.action, options.provider.providerId, this)),
      m_content(nullptr) {
  setObjectName("emailForm");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_content = new SignInFormContent(*m_flow, options, this);
  layout->addWidget(m_content);
}

AuthAction VellEmailForm::action() const { return m_flow->action(); }

}  // namespace meridale
