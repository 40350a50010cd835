/*
 * Builds the two groups of sign-in method rows: the methods already linked, which can be unlinked,
 * and those that can still be linked. Small helpers turn a provider id into a label, an icon and a
 * tile, and each widget gathers its tiles into one section. Unlinking and the non-OAuth link run
 * as detached coroutines that refresh the token and the user before calling the owner's callback,
 * while an OAuth row has its own flow whose status leads to the callback or to an error text. The
 * set of rows is fixed at construction, so the callbacks are how an owner learns that its list is
 * out of date.
 */
#include "app/ui/auth/provider_rows.h"

#include <QLabel>
#include <QVBoxLayout>
#include <stdexcept>

#include "app/l10n/app_localizations.h"
#include "app/l10n/sign_in_view_labels.h"
#include "app/ui/auth/auth_flow.h"
#include "app/ui/auth/profile_parts.h"
#include "app/ui/auth/provider_buttons.h"
#include "app/ui/auth/vell_error_text.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/kit/decorated_box.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/tamsel/detached_task.h"
#include "platform/auth/auth_error.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

constexpr int kProviderIconSize = 24;
constexpr int kProviderIconBox = 32;
constexpr int kErrorGap = 8;
constexpr const char* kAppleId = "apple.com";
constexpr const char* kTwitterId = "twitter.com";
constexpr const char* kFacebookId = "facebook.com";
constexpr const char* kPhoneId = "phone";
// Both code points lie in Unicode's private use area, so they only show as logos in the font that
// providerGlyphFont returns.
constexpr char16_t kTwitterGlyph = 0xf099;
constexpr char16_t kFacebookGlyph = 0xf09a;

// The brand glyph of an OAuth provider in the social-icons font; none for the others.
std::optional<QChar> brandGlyph(const std::string& id) {
  // Only these two ids may reach the call, which is declared to throw for any other; the glyphs of
  // the next two are therefore kept here.
  if (id == AuthService::kGoogleProvider || id == kAppleId)
    return resolveProviderButtonGlyph(id).at(0);
  if (id == kTwitterId) return QChar(kTwitterGlyph);
  if (id == kFacebookId) return QChar(kFacebookGlyph);
  // The empty result is what sends linkedProviderIcon to the kit icons.
  return std::nullopt;
}

// The icon on a small rounded box of the surface-container colour.
QWidget* iconBox(const QWidget* context, QWidget* icon) {
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(context);
  Decoration look;
  // A colour the theme leaves unset is an invalid QColor, so the plain surface colour stands in
  // for it.
  look.color = colors.surfaceContainer.isValid() ? colors.surfaceContainer : colors.surface;
  look.shape = Decoration::Shape::roundedSuperellipse;
  look.radii = {8, 8, 8, 8};
  auto* box = new DecoratedBox(look);
  box->setFixedSize(kProviderIconBox, kProviderIconBox);
  auto* layout = new QVBoxLayout(box);
  layout->setContentsMargins(0, 0, 0, 0);
  // The layout is already installed on the box, so adding the icon also makes the box its parent.
  // A 24 px icon centred in the 32 px box keeps 4 px free on each side.
  layout->addWidget(icon, 0, Qt::AlignCenter);
  return box;
}

// `first` and `last` round the outer corners of the group, so a lone row gets both. `leadingSide`
// is used as width and height; its default of 32 fits both iconBox and the compact OAuth button.
SettingsNavTile* providerTile(const QString& title, QWidget* leading, std::function<void()> onTap,
                              bool first, bool last, QWidget* trailing, bool showTrailing,
                              int leadingSide = kProviderIconBox) {
  return new SettingsNavTile({.title = title,
                              .leading = leading,
                              .onTap = std::move(onTap),
                              .roundTop = first,
                              .roundBottom = last,
                              .trailing = trailing,
                              .showTrailing = showTrailing,
                              .leadingWidth = leadingSide,
                              .leadingHeight = leadingSide});
}

}  // namespace

// Brand names are fixed text and only phone and e-mail are localized. An id outside the list still
// gets a readable row here, whereas providerLabel throws for it.
QString linkedProviderLabel(const QWidget* context, const std::string& providerId) {
  const AppLocalizations& texts = AppLocalizations::of(context);
  if (providerId == AuthService::kGoogleProvider) return QStringLiteral("Google");
  if (providerId == kAppleId) return QStringLiteral("Apple");
  if (providerId == kTwitterId) return QStringLiteral("X/Twitter");
  if (providerId == kFacebookId) return QStringLiteral("Facebook");
  if (providerId == kPhoneId) return texts.settingsAccountProviderPhone();
  if (providerId == AuthService::kPasswordProvider) return texts.settingsAccountProviderEmail();
  return QString::fromStdString(providerId);
}

// AvailableProvidersRow::build calls this for each provider without catching, so an id missing
// from this list makes that row's constructor throw. A new provider needs a branch here before it
// can be offered.
QString providerLabel(const QWidget* context, const std::string& providerId, bool anonymous) {
  const AppLocalizations& t = AppLocalizations::of(context);
  if (providerId == AuthService::kGoogleProvider)
    return anonymous ? t.settingsAccountSignUpWithGoogle() : t.settingsAccountLinkWithGoogle();
  if (providerId == kAppleId)
    return anonymous ? t.settingsAccountSignUpWithApple() : t.settingsAccountLinkWithApple();
  if (providerId == kTwitterId)
    return anonymous ? t.settingsAccountSignUpWithTwitter() : t.settingsAccountLinkWithTwitter();
  if (providerId == kFacebookId)
    return anonymous ? t.settingsAccountSignUpWithFacebook() : t.settingsAccountLinkWithFacebook();
  if (providerId == kPhoneId)
    return anonymous ? t.settingsAccountSignUpWithPhone() : t.settingsAccountLinkWithPhone();
  if (providerId == AuthService::kPasswordProvider)
    return anonymous ? t.settingsAccountSignUpWithEmail() : t.settingsAccountLinkWithEmail();
  throw std::invalid_argument("Unknown provider: " + providerId);
}

// The icon is made without a parent and handed over inside its box; the caller passes it on as the
// leading widget of a tile. An id that is neither a brand, phone nor password gets the "key" icon,
// matching the raw id that linkedProviderLabel shows.
QWidget* linkedProviderIcon(const QWidget* context, const std::string& providerId) {
  const QColor color = ThemeProvider::colorSchemeOf(context).onSurface;
  QWidget* icon = nullptr;
  if (const auto glyph = brandGlyph(providerId)) {
    auto* label = new QLabel(QString(*glyph));
    label->setFont(providerGlyphFont(kProviderIconSize));
    label->setAlignment(Qt::AlignCenter);
    label->setFixedSize(kProviderIconSize, kProviderIconSize);
    // QLabel draws its text in the WindowText role, so changing that one role on a copy of the
    // palette colours the glyph.
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    icon = label;
  } else {
    const char* name = providerId == kPhoneId                         ? "phone"
                       : providerId == AuthService::kPasswordProvider ? "mail_outline"
                                                                      : "key";
    icon = new KitIcon(name, kProviderIconSize, color);
  }
  // The name goes on the inner icon, whichever kind it is, and not on the box around it.
  icon->setObjectName("providerIcon");
  return iconBox(context, icon);
}

LinkedProvidersRow::LinkedProvidersRow(AuthService& auth, std::vector<std::string> providerIds,
                                       std::function<void()> onProviderUnlinked, QWidget* parent)
    : QWidget(parent),
      m_auth(&auth),
      m_providerIds(std::move(providerIds)),
      m_onUnlinked(std::move(onProviderUnlinked)) {
  setObjectName("linkedProvidersRow");
  const AppLocalizations& texts = AppLocalizations::of(parent);
  const auto user = auth.currentUser();
  // A missing user counts as anonymous and gets the register title without a description.
  const bool anonymous = !user || user->isAnonymous;
  // Decided once for all rows: one id gives no tap handler and no clear icon, two ids give both
  // rows each of them. This is what keeps the last method from being removed.
  const bool editable = m_providerIds.size() > 1;
  const QColor clearColor = ThemeProvider::colorSchemeOf(parent).secondary;
  QList<QWidget*> rows;
  for (size_t i = 0; i < m_providerIds.size(); ++i) {
    const std::string id = m_providerIds[i];
    std::function<void()> onTap;
    // The id is captured by value because the loop variable is gone by the time of a tap.
    if (editable) onTap = [this, id] { _toggleEdit(id); };
    QWidget* clear =
        editable ? new KitIcon("clear", SettingsNavTile::kLeadingIconSize, clearColor) : nullptr;
    if (clear) clear->setObjectName("clearIcon");
    // With three ids, i = 0 is first and i = 2 is last, since 2 + 1 equals the size.
    SettingsNavTile* tile =
        providerTile(linkedProviderLabel(parent, id), linkedProviderIcon(parent, id), onTap, i == 0,
                     i + 1 == m_providerIds.size(), clear, editable);
    tile->setObjectName(QString::fromStdString(id));
    m_tiles.push_back(tile);
    rows.append(tile);
  }
  m_section = new SettingsNavTileSection(
      {.children = rows,
       .title = anonymous ? texts.settingsAccountRegisterTitle()
                          : texts.settingsAccountLinkedMethodsTitle(),
       .description = anonymous ? QString() : texts.settingsAccountLinkedMethodsDescription()});
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(m_section);
}

// A tap handler cannot await, so the coroutine is started detached and nobody receives its result.
void LinkedProvidersRow::_toggleEdit(const std::string& providerId) {
  startDetached(_unlinkProvider(providerId));
}

// The id is taken by value: the coroutine's frame keeps its own copy, while the reference passed
// to _toggleEdit may end at the first suspension.
QCoro::Task<> LinkedProvidersRow::_unlinkProvider(std::string providerId) {
  QPointer<LinkedProvidersRow> self = this;
  const SignInViewLabels& labels = SignInViewLabels::of(this);
  auto asking =
      showProfileAlert(this, labels.unlinkProviderAlertTitle(), labels.unlinkProviderAlertMessage(),
                       labels.confirmUnlinkButtonLabel(), labels.cancelLabel(), true);
  const bool confirmed = co_await std::move(asking);
  // The row may have been destroyed while the question was open. `self` is tested before m_auth
  // because m_auth is itself a member of the row.
  if (!confirmed || !self || !m_auth || !m_auth->currentUser()) co_return;
  // Local copies, so that the steps after the next suspensions do not read members of a row that
  // may be gone by then.
  QPointer<AuthService> auth = m_auth;
  const std::function<void()> onUnlinked = m_onUnlinked;
  try {
    // The order matters: the forced token refresh and the reload are there to pick up the
    // unlinking, so they follow it. A failure in one step skips the later ones and the callback.
    co_await auth->unlink(providerId);
    co_await auth->getIdToken(true);
    co_await auth->reload();
  } catch (const AuthError&) {
    // The rows stay as they were; the service said why in its own log.
    co_return;
  }
  if (self && onUnlinked) onUnlinked();
}

AvailableProvidersRow::AvailableProvidersRow(AuthService& auth, Options options, QWidget* parent)
    : QWidget(parent), m_auth(&auth), m_options(std::move(options)) {
  setObjectName("availableProvidersRow");
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // Runs after the layout is installed, because build() and showFailure() both reach the column
  // through layout().
  build();
}

void AvailableProvidersRow::build() {
  const AppLocalizations& texts = AppLocalizations::of(this);
  QList<QWidget*> rows;
  const auto& providers = m_options.providers;
  for (size_t i = 0; i < providers.size(); ++i) {
    // Copied, since the handler of a non-OAuth row captures the provider and runs long after this
    // loop.
    const AuthProvider provider = providers[i];
    const QString label = providerLabel(this, provider.providerId, m_options.isAnonymous);
    const bool first = i == 0;
    const bool last = i + 1 == providers.size();
    SettingsNavTile* tile = nullptr;
    if (provider.isOAuth()) {
      // Each OAuth row gets its own flow, a child of this widget, so the flows live as long as the
      // rows that start them.
      auto* flow = new AuthFlow(*m_auth, AuthAction::link, provider.providerId, this);
      connect(flow, &AuthFlow::statusChanged, this, [this, flow] { onFlowChanged(flow); });
      auto* button = new VellOAuthProviderButtonBase({.provider = provider, .compact = true});
      // The row takes the taps; the button only shows the logo and the spinner.
      button->setAttribute(Qt::WA_TransparentForMouseEvents);
      // The button follows the same flow as the row: the button shows its progress, while
      // onFlowChanged handles its outcome.
      button->attach(flow);
      QPointer<AuthFlow> started = flow;
      tile = providerTile(
          label, button,
          [this, started] {
            if (!started) return;
            // The failure of an earlier attempt, perhaps from another row, is cleared first so
            // that it does not stand beside the new one.
            m_failure = nullptr;
            showFailure();
            started->signInWithProvider();
          },
          first, last, nullptr, true);
      tile->setObjectName(QString::fromStdString(provider.providerId));
    } else {
      tile = providerTile(
          label, linkedProviderIcon(this, provider.providerId),
          [this, provider] { startDetached(connectProvider(provider)); }, first, last, nullptr,
          true);
      tile->setObjectName(QString::fromStdString(provider.providerId));
    }
    m_tiles.push_back(tile);
    rows.append(tile);
  }
  // A title given in the options wins, even an empty one; the default is used only when none is
  // set.
  m_section = new SettingsNavTileSection(
      {.children = rows,
       .title = m_options.title.value_or(texts.settingsAccountAddSignInMethodTitle()),
       .description =
           m_options.isAnonymous ? QString() : texts.settingsAccountAddSignInMethodDescription()});
  layout()->addWidget(m_section);
}

// All the flows report here and share one m_failure, so a later failure replaces an earlier one.
// Status kinds other than these two leave the rows and the error text alone.
void AvailableProvidersRow::onFlowChanged(AuthFlow* flow) {
  using Kind = AuthFlowStatus::Kind;
  const AuthFlowStatus& status = flow->status();
  if (status.kind == Kind::CredentialLinked) {
    if (m_options.onProviderLinked) m_options.onProviderLinked();
  } else if (status.kind == Kind::AuthFailed) {
    m_failure = status.error;
    showFailure();
  }
}

// Brings the column in line with m_failure, from scratch each time, so callers set or clear
// m_failure first. After a failure the column holds section, gap and text; deleting the text
// leaves two items and the loop removes the gap, which leaves the section at index 0.
void AvailableProvidersRow::showFailure() {
  // Deleted explicitly because deleting a layout item, as the loop below does, does not delete the
  // widget it holds.
  delete m_errorText;
  m_errorText = nullptr;
  auto* column = static_cast<QVBoxLayout*>(layout());
  // The gap above the error text is the layout item after the section.
  while (column->count() > 1) delete column->takeAt(1);
  if (!m_failure) return;
  column->addSpacing(kErrorGap);
  m_errorText = new VellErrorText(m_failure);
  m_errorText->setObjectName("linkError");
  column->addWidget(m_errorText);
}

QCoro::Task<> AvailableProvidersRow::connectProvider(AuthProvider provider) {
  QPointer<AvailableProvidersRow> self = this;
  QPointer<AuthService> auth = m_auth;
  m_failure = nullptr;
  showFailure();
  // The sign-in page links the address and password, then comes back to the account page;
  // nothing below this page is popped, so the way back always has a page to show.
  if (provider.providerId == AuthService::kPasswordProvider && m_options.openEmailLinking) {
    // The page is awaited, so the refresh below starts only after it has closed. `self` and `auth`
    // are guarded pointers because the row or the service may go away during that wait.
    auto opening = m_options.openEmailLinking(this);
    co_await std::move(opening);
  }
  // Without a signed-in user there is nothing to refresh, and the owner is not notified.
  if (!auth || !auth->currentUser()) co_return;
  co_await auth->getIdToken(true);
  co_await auth->reload();
  // The sign-in page linked it, or was left: either way the rows follow the reloaded user.
  if (self && m_options.onProviderLinked) m_options.onProviderLinked();
}

}  // namespace meridale
