/*
 * Builds the sign-in and sign-up screen in three layers: the outer screen holds the options and
 * creates the content, the middle one centres it and limits its width, and the inner view holds
 * the forms, the switch line and the provider buttons. The current action drives the inner view:
 * when it changes, the forms are rebuilt, the buttons' flows are told and the texts are set again.
 * The busy flag travels from the outer screen inwards and is stored on the way, so parts built
 * later start with it.
 */
#include "app/ui/auth/vell_login_view.h"

#include <QDesktopServices>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QUrl>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/sign_in_view_labels.h"
#include "app/ui/auth/auth_flow.h"
#include "app/ui/auth/provider_buttons.h"
#include "app/ui/auth/responsive_page.h"
#include "app/ui/elements/button_accessibility.h"
#include "app/ui/theme/letter_spacing.h"
#include "app/ui/theme/theme_provider.h"
#include "meridale_config.h"
#include "packages/tamsel_ui/ancestor_lookup.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

constexpr double kOutlineSize = 14;
constexpr double kOutlineLetterSpacing = 2;
constexpr double kTitleSize = 32;
constexpr double kSwitchSize = 14;
constexpr int kTitleGap = 8;
constexpr int kFormGap = 8;
constexpr int kSwitchGap = 16;
constexpr int kDividerHeight = 56;
constexpr int kDividerTextGap = 16;
constexpr int kAuthButtonGap = 4;

// A line that runs `onTap` when clicked, or on Space, Enter or Return once Tab reaches it; a
// screen reader reads it as a button named by its words.
class TappableLabel : public QLabel, public KitButtonTarget {
 public:
  // `onTap` must not be empty, as mouse, keyboard and simulateTap() all call it without a test.
  TappableLabel(std::function<void()> onTap, QWidget* parent)
      : QLabel(parent), m_onTap(std::move(onTap)) {
    installKitButtonAccessibility();
    setCursor(Qt::PointingHandCursor);
    // Tab reaches the label, but a mouse click doesn't move the focus to it.
    setFocusPolicy(Qt::TabFocus);
  }

  bool hasAction() const override { return true; }
  // Runs the same action as a click, without needing a mouse event.
  void simulateTap() override { m_onTap(); }

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override {
    // Letting go outside the label calls the tap off.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
      m_onTap();
  }
  void keyPressEvent(QKeyEvent* event) override {
    const int key = event->key();
    if (key == Qt::Key_Space || key == Qt::Key_Enter || key == Qt::Key_Return) {
      // A held key sends repeats; ignoring them makes one press run the action once. They are
      // still accepted below, so they don't travel on to the parent.
      if (!event->isAutoRepeat()) m_onTap();
      event->accept();
      return;
    }
    QLabel::keyPressEvent(event);
  }

 private:
  std::function<void()> m_onTap;
};

// One half of the "OR" row: a thin line across the middle of its height.
class OrDivider : public QWidget {
 public:
  explicit OrDivider(QWidget* parent) : QWidget(parent) {
    setFixedHeight(kDividerHeight);
    // Takes whatever width the row leaves, so the two halves stay equal beside the word between
    // them.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    const QColor color = withOpacity(ThemeProvider::colorSchemeOf(this).onSurface, 0.5);
    // Half a pixel is taken off to centre the one-pixel line: at a height of 56 it runs from 27.5
    // to 28.5.
    painter.fillRect(QRectF(0, height() / 2.0 - 0.5, width(), 1), color);
  }
};

// Starts from the theme's large title style and replaces its size, weight, spacing and line
// height, so the font family and the remaining traits still follow the theme. The label has no
// text until refreshTexts() sets it.
QLabel* titleLabel(const AppTheme& theme, double size, int weight, double spacing, QWidget* parent,
                   const char* name) {
  auto* label = new QLabel(parent);
  label->setObjectName(name);
  label->setAlignment(Qt::AlignHCenter);
  label->setWordWrap(true);
  label->setTextFormat(Qt::PlainText);
  AppTheme::TextStyle style = theme.titleLarge;
  style.size = size;
  style.weight = weight;
  style.letterSpacing = spacing;
  style.lineHeight = 1;
  label->setFont(style.font(theme.fontFamily));
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, theme.colors.onSurface);
  label->setPalette(palette);
  return label;
}

// Decides which providers get a button in the lower row. E-mail and phone are not OAuth and fail
// on each platform; buildForms() gives them their place instead.
bool qualifiesForThisPlatform(const AuthProvider& provider) {
#if defined(Q_OS_ANDROID) || defined(Q_OS_IOS) || defined(Q_OS_MACOS)
  // On these three platforms each OAuth provider qualifies.
  return provider.isOAuth();
#else
  // Elsewhere Google is the one OAuth provider offered; the others are left out of the row.
  return provider.isOAuth() && provider.providerId == AuthService::kGoogleProvider;
#endif
}

}  // namespace

QUrl termsPage() { return productWebsitePage("/terms-and-conditions"); }

QUrl privacyPage() { return productWebsitePage("/privacy-policy"); }

// Joins the product website and a path that begins with a slash. The result is an invalid URL when
// no website is set, and the login screen uses that to leave the terms and privacy handlers empty.
QUrl productWebsitePage(const QString& path) {
  // The environment variable wins over the built-in address whenever it is set. Setting it to an
  // empty string therefore gives no website rather than the built-in one.
  const QString site =
      qEnvironmentVariable("MERIDALE_PRODUCT_WEBSITE", QStringLiteral(MERIDALE_PRODUCT_WEBSITE));
  if (site.isEmpty()) return {};
  // Trailing slashes are cut because the path brings its own: "host//" with "/privacy-policy"
  // becomes "host/privacy-policy".
  QString base = site;
  while (base.endsWith('/')) base.chop(1);
  return QUrl(base + path);
}

// m_action is read from m_options, not from the parameter that was moved away, so m_options has to
// be initialised before it.
VellLoginView::VellLoginView(AuthService& auth, Options options, QWidget* parent)
    : QWidget(parent), m_auth(auth), m_options(std::move(options)), m_action(m_options.action) {
  setObjectName("loginView");
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);

  if (m_options.showTitle) {
    m_outline = titleLabel(theme, kOutlineSize, 400, 0, this, "outline");
    m_title = titleLabel(theme, kTitleSize, 600, 0, this, "title");
    column->addWidget(m_outline);
    column->addWidget(m_title);
    column->addSpacing(kTitleGap);
  }

  // The forms have a holder of their own, so buildForms() can empty and refill it while the title,
  // switch line and buttons stay in place.
  m_formsHolder = new QWidget(this);
  m_formsHolder->setObjectName("forms");
  auto* forms = new QVBoxLayout(m_formsHolder);
  forms->setContentsMargins(0, 0, 0, 0);
  forms->setSpacing(0);
  column->addWidget(m_formsHolder);
  column->addSpacing(kSwitchGap);

  if (m_options.showAuthActionSwitch) {
    m_switch = new TappableLabel([this] { switchAction(); }, this);
    m_switch->setObjectName("switchLine");
    m_switch->setAlignment(Qt::AlignHCenter);
    // The line is two differently coloured spans, which is why refreshTexts() escapes the words it
    // puts in.
    m_switch->setTextFormat(Qt::RichText);
    AppTheme::TextStyle style = theme.bodyMedium;
    style.size = kSwitchSize;
    m_switch->setFont(style.font(theme.fontFamily));
    column->addWidget(m_switch);
  }

  // Filtered before anything is created, so the "OR" row and the buttons are left out together
  // when no provider qualifies.
  std::vector<AuthProvider> oauth;
  for (const AuthProvider& provider : m_options.providers)
    if (qualifiesForThisPlatform(provider)) oauth.push_back(provider);
  if (!oauth.empty()) {
    m_orRow = new QWidget(this);
    m_orRow->setObjectName("orRow");
    auto* row = new QHBoxLayout(m_orRow);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(kDividerTextGap);
    auto* orText = new QLabel(AppLocalizations::of(parent).authOr(), m_orRow);
    orText->setObjectName("or");
    orText->setFont(theme.bodyMedium.font(theme.fontFamily));
    QPalette palette = orText->palette();
    palette.setColor(QPalette::WindowText, theme.colors.onSurface);
    orText->setPalette(palette);
    row->addWidget(new OrDivider(m_orRow), 1);
    row->addWidget(orText);
    row->addWidget(new OrDivider(m_orRow), 1);
    column->addWidget(m_orRow);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(0);
    buttons->addStretch();
    for (const AuthProvider& provider : oauth) {
      // These buttons outlive a change of action, unlike the forms; buildForms() passes the new
      // action to their flows.
      auto* button = new VellAuthButton(
          m_auth, {.provider = provider, .action = m_action, .isBusy = m_options.isBusy}, this);
      // Each button has a gap of 4 on both sides, which puts 8 between neighbours and keeps the
      // row symmetrical between its stretches.
      buttons->addSpacing(kAuthButtonGap);
      buttons->addWidget(button);
      buttons->addSpacing(kAuthButtonGap);
      m_authButtons.push_back(button);
    }
    buttons->addStretch();
    column->addLayout(buttons);
  }
  column->addStretch();

  // Comes after the buttons are made, because it also sets the action on each button's flow.
  buildForms();
  refreshTexts();
}

void VellLoginView::setAction(AuthAction action) {
  // Setting the same action again must not rebuild the forms, as that would throw away what the
  // user has typed.
  if (action == m_action) return;
  m_action = action;
  buildForms();
  refreshTexts();
}

void VellLoginView::setBusy(bool busy) {
  // Stored as well as passed on, so an e-mail form built after this call starts out busy too.
  m_options.isBusy = busy;
  if (m_emailForm) m_emailForm->setBusy(busy);
  for (VellAuthButton* button : m_authButtons) button->setBusy(busy);
}

void VellLoginView::switchAction() {
  // Switching deletes the current forms, so it waits until the view is no longer busy.
  if (m_options.isBusy) return;
  setAction(m_action == AuthAction::signIn ? AuthAction::signUp : AuthAction::signIn);
}

// Deletes the old forms and creates one slot for each provider that is not OAuth, in the order of
// the options. Called by the constructor and by each real change of action.
void VellLoginView::buildForms() {
  // The form is keyed by the action: a new action brings empty fields and a fresh flow.
  QLayout* forms = m_formsHolder->layout();
  // takeAt() hands over the layout item but leaves its widget alive under the holder, so both are
  // deleted here. The widget goes first, while the item still leads to it.
  while (QLayoutItem* item = forms->takeAt(0)) {
    if (QWidget* widget = item->widget()) delete widget;
    delete item;
  }
  // The form it pointed to was just deleted. With no e-mail provider it stays null, which
  // setBusy() checks for.
  m_emailForm = nullptr;
  const SignInViewLabels& labels = SignInViewLabels::of(this);
  for (const AuthProvider& provider : m_options.providers) {
    if (provider.isOAuth()) continue;
    auto* slot = new QWidget(m_formsHolder);
    auto* slotLayout = new QVBoxLayout(slot);
    // The gap belongs to the slot's top margin, so it exists just where there is a form.
    slotLayout->setContentsMargins(0, kFormGap, 0, 0);
    if (provider.kind == AuthProvider::Kind::email) {
      m_emailForm = new VellEmailForm(m_auth,
                                      {.action = m_action,
                                       .provider = provider,
                                       .actionButtonLabel = m_options.actionButtonLabel,
                                       .actionButtonColors = m_options.actionButtonColors,
                                       .onTermsTap = m_options.onTermsTap,
                                       .onPrivacyTap = m_options.onPrivacyTap,
                                       .signUpFooterBuilder = m_options.signUpFooterBuilder,
                                       .isBusy = m_options.isBusy},
                                      slot);
      slotLayout->addWidget(m_emailForm);
    } else if (provider.kind == AuthProvider::Kind::phone) {
      slotLayout->addWidget(new VellPhoneVerificationButton(
          m_auth, m_action, labels.signInWithPhoneButtonText(), slot));
    }
    forms->addWidget(slot);
  }
  for (VellAuthButton* button : m_authButtons) button->flow()->setAction(m_action);
}

void VellLoginView::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // The language change sets this view's own lines again and leaves the forms standing, so typed
  // text is kept.
  if (event->type() == QEvent::LanguageChange) refreshTexts();
}

// The title names the current action, while the hint and the bold word name the one a tap leads
// to. In sign-in mode the title is the sign-in text and the bold word is the register text;
// sign-up mode swaps them.
void VellLoginView::refreshTexts() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  const SignInViewLabels& labels = SignInViewLabels::of(this);
  QString outline, title, hint, action;
  // Linking is tested first, so its outline and register texts appear whichever action is set.
  if (m_options.isLinking) {
    outline = texts.authLinkYourAccountOutline();
    title = labels.registerText();
    hint = labels.registerHintText();
    action = labels.registerText();
  } else if (m_action == AuthAction::signIn) {
    outline = texts.authWelcomeBackOutline();
    title = labels.signInText();
    hint = labels.registerHintText();
    action = labels.registerText();
  } else {
    outline = texts.authHelloThereOutline();
    title = labels.registerText();
    hint = labels.signInHintText();
    action = labels.signInText();
  }
  // The outline and title exist when the title was asked for, and the switch line when the switch
  // was, so each is tested before use.
  if (m_outline) setSpacedText(m_outline, outline.toUpper(), kOutlineLetterSpacing);
  if (m_title) m_title->setText(title);
  if (m_switch) {
    const QColor text = ThemeProvider::colorSchemeOf(this).onSurface;
    // The translated words are escaped so that characters such as "&" or "<" show as text. All
    // four values go into one arg() call, so a "%1" inside a translation is not taken for a
    // placeholder.
    m_switch->setText(
        QStringLiteral("<span style=\"color: %1;\">%2 </span>"
                       "<span style=\"color: %3; font-weight: 700;\">%4</span>")
            .arg(text.name(), hint.toHtmlEscaped(), kAccent.name(), action.toHtmlEscaped()));
    // Read as its words, without the markup.
    m_switch->setAccessibleName(hint + ' ' + action);
  }
}

// Wraps the view in a box of limited width, the box in a centring row, and the row in the
// responsive page.
VellLoginScreen::VellLoginScreen(AuthService& auth, Options options, QWidget* parent)
    : QWidget(parent) {
  setObjectName("loginScreen");
  auto* box = new QWidget(this);
  box->setObjectName("loginBox");
  box->setMaximumWidth(kMaxContentWidth);
  // Expanding: beside the centring stretches a preferred box would keep to its hint, which
  // changes with the typed text.
  box->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  auto* boxLayout = new QVBoxLayout(box);
  boxLayout->setContentsMargins(kSidePadding, 0, kSidePadding, 0);
  // The terms and privacy handlers are set when their pages have a valid address and are null
  // otherwise. The title is always shown here.
  m_view = new VellLoginView(
      auth,
      {.action = options.action,
       .providers = std::move(options.providers),
       .showTitle = true,
       .showAuthActionSwitch = options.showAuthActionSwitch,
       .signUpFooterBuilder = std::move(options.signUpFooterBuilder),
       .onTermsTap = termsPage().isValid() ? &VellLoginScreen::onOpenTermsOfService : nullptr,
       .onPrivacyTap = privacyPage().isValid() ? &VellLoginScreen::onOpenPrivacyPolicy : nullptr,
       .isBusy = options.isBusy,
       .isLinking = options.isLinking},
      box);
  boxLayout->addWidget(m_view);
  auto* centred = new QWidget(this);
  auto* centring = new QHBoxLayout(centred);
  centring->setContentsMargins(0, 0, 0, 0);
  // The box takes up to its maximum width, centred by the stretches.
  centring->addStretch(1);
  // A stretch of 1000 against 1 on each side gives the box nearly all the width until it reaches
  // its maximum; what is left over is then split evenly.
  centring->addWidget(box, 1000);
  centring->addStretch(1);
  m_page = new ResponsivePage(centred, {.breakpoint = kBreakpoint}, this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(m_page);
}

// The address is worked out again at the tap, by the same function that decided whether to set the
// handler.
void VellLoginScreen::onOpenTermsOfService() { QDesktopServices::openUrl(termsPage()); }

void VellLoginScreen::onOpenPrivacyPolicy() { QDesktopServices::openUrl(privacyPage()); }

VellSignInScreen::VellSignInScreen(AuthService& auth, Options options, QWidget* parent)
    : MultiProviderScreen(parent), m_auth(auth), m_options(std::move(options)) {
  setObjectName("signInScreen");
  // Offered on the screen itself, so widgets placed below it can find the actions by looking up
  // through their ancestors.
  if (m_options.actions) AncestorLookup::provide(this, m_options.actions);
}

AuthAction VellSignInScreen::action() const {
  // Linking an account always begins with sign-up, whatever startWithSignUp says.
  return m_options.isLinking || m_options.startWithSignUp ? AuthAction::signUp : AuthAction::signIn;
}

VellLoginScreen* VellSignInScreen::loginScreen() const {
  // Gives null while there is no content or when the content is another kind of widget, so callers
  // must test the result.
  return qobject_cast<VellLoginScreen*>(content());
}

void VellSignInScreen::setBusy(bool busy) {
  // Kept in the options so that content built later starts with the same state; a screen that
  // already exists is told directly.
  m_options.isBusy = busy;
  if (VellLoginScreen* screen = loginScreen()) screen->view()->setBusy(busy);
}

// The options are copied, not moved, so the screen still has them if its content is built again.
// The busy state is the one last given to setBusy(), or the initial one.
QWidget* VellSignInScreen::buildContent() {
  return new VellLoginScreen(m_auth,
                             {.action = action(),
                              .providers = providers(),
                              .showAuthActionSwitch = m_options.showAuthActionSwitch,
                              .signUpFooterBuilder = m_options.signUpFooterBuilder,
                              .isBusy = m_options.isBusy,
                              .isLinking = m_options.isLinking},
                             this);
}

}  // namespace meridale
