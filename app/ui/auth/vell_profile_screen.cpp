/*
 * Builds the account page from the signed-in user and the loaded account. buildContent picks
 * either the note or the page and wraps it in a centred, scrolling column. buildPage reads the
 * user once for the fixed parts, while the parts that can change sit in rebuild scopes whose
 * callbacks read the current user again. The linked and the available rows share one key, so a
 * link or unlink reported by either refreshes both; a change between anonymous and registered
 * rebuilds the whole screen instead. Deletion asks for a fresh sign-in through
 * reauthenticateForDeletion, whose dialog answers with a bool.
 */
#include "app/ui/auth/vell_profile_screen.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/l10n/sign_in_view_labels.h"
#include "app/services/app_manager/app_manager.h"
#include "app/ui/auth/auth_fields.h"
#include "app/ui/auth/email_verification_banner.h"
#include "app/ui/auth/profile_parts.h"
#include "app/ui/auth/provider_rows.h"
#include "app/ui/auth/rebuild_scope.h"
#include "app/ui/auth/vell_delete_account_button.h"
#include "app/ui/auth/vell_reauthenticate_dialog.h"
#include "app/ui/auth/vell_user_avatar.h"
#include "app/ui/auth/vell_user_display_name.h"
#include "app/ui/elements/kit_icon.h"
#include "app/ui/formatted_input/formatted_line_edit.h"
#include "app/ui/kit/decorated_box.h"
#include "app/ui/kit/thumb_reach_spacer.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/settings_tiles/settings_nav_tile_section.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/sheets/snack_bar.h"
#include "app/ui/theme/theme_provider.h"
#include "platform/auth/auth_service.h"

namespace meridale {

namespace {

constexpr int kProfileGap = 16;
constexpr double kPlaceholderTint = 0.2;
constexpr double kWhyRegisterTextOpacity = 0.8;
constexpr double kWhyRegisterRadius = 16;

QWidget* profileDivider(const QWidget* context) {
  auto* line = new QWidget;
  line->setFixedHeight(1);
  // A plain child widget paints its Window colour only with this on; without it the line would not
  // show. The colour is taken from `context` because the line has no parent yet, and it stays as
  // it was at build time.
  line->setAutoFillBackground(true);
  QPalette palette = line->palette();
  palette.setColor(QPalette::Window, ThemeProvider::themeOf(context).divider);
  line->setPalette(palette);
  return line;
}

// `child` with a gap above it, or null without a child.
QWidget* withGapAbove(QWidget* child, int gap) {
  if (!child) return nullptr;
  auto* box = new QWidget;
  auto* column = new QVBoxLayout(box);
  // The gap is the box's own top margin, so it comes and goes with the child: a scope callback
  // that returns null adds no space either.
  column->setContentsMargins(0, gap, 0, 0);
  column->addWidget(child);
  return box;
}

}  // namespace

// m_store is read out of m_services, and members are initialised in declaration order, so
// m_services must stay declared before m_store. No page is built here; that waits for
// buildContent.
VellProfileScreen::VellProfileScreen(Options options, QWidget* parent)
    : MultiProviderScreen(parent),
      m_services(options.services.resolved()),
      m_store(m_services.appManager),
      m_children(std::move(options.children)) {
  setObjectName("profileScreen");
}

std::vector<std::string> VellProfileScreen::linkedSignInMethodIds(const AuthUser& user) {
  return user.providerIds;
}

// Drops the providers the user already has, then those not offered on this platform: e-mail and
// Google pass everywhere, others only on macOS, and phone not even there. With e-mail, Google,
// phone and one other provider configured and Google already linked, macOS gives e-mail and the
// other one; elsewhere only e-mail is left.
std::vector<AuthProvider> VellProfileScreen::getAvailableProviders(const AuthUser& user) const {
  std::vector<AuthProvider> available;
  for (const AuthProvider& provider : providers()) {
    if (std::ranges::find(user.providerIds, provider.providerId) != user.providerIds.end())
      continue;
    const bool always = provider.kind == AuthProvider::Kind::email ||
                        provider.providerId == AuthService::kGoogleProvider;
#ifdef Q_OS_MACOS
    const bool here = always || provider.kind != AuthProvider::Kind::phone;
#else
    const bool here = always;
#endif
    if (here) available.push_back(provider);
  }
  return available;
}

VellUserAvatar* VellProfileScreen::avatar() const { return m_avatar; }
VellUserDisplayName* VellProfileScreen::displayName() const { return m_displayName; }
RebuildScope* VellProfileScreen::linkedScope() const { return m_linkedScope; }
RebuildScope* VellProfileScreen::availableScope() const { return m_availableScope; }

// Looked up on each call rather than stored, because a rebuild of the scope makes a new row and a
// kept pointer would still name the old one.
LinkedProvidersRow* VellProfileScreen::linkedRow() const {
  return m_linkedScope ? m_linkedScope->findChild<LinkedProvidersRow*>() : nullptr;
}

AvailableProvidersRow* VellProfileScreen::availableRow() const {
  return m_availableScope ? m_availableScope->findChild<AvailableProvidersRow*>() : nullptr;
}

QWidget* VellProfileScreen::buildContent() {
  // Unlike the QPointer members, this raw pointer does not clear itself when the layout it names
  // is destroyed. It is reset before either branch, and only buildPage sets it again, for a
  // registered user.
  m_deleteSlot = nullptr;
  // buildPage dereferences the auth service and its current user without a check, so both tests
  // must stay ahead of it. The account is needed too: a signed-in user whose account is not loaded
  // yet gets the note.
  const bool ready =
      m_services.auth && m_services.auth->currentUser() && m_store && m_store->account();
  QWidget* column = ready ? buildPage() : buildNote();

  // At most 500 wide, centred, with the thumb-reach space below.
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch();
  // The column keeps its margins inside this width, so the limit is 500 + 2 * 16 = 532 and the
  // content itself gets at most 500.
  column->setMaximumWidth(kMaxWidth + 2 * kMargin);
  // Only the column has a stretch factor, so it takes the width first and the side stretches share
  // what is left beyond its maximum. In a holder 800 wide the column gets 532 and each side 134;
  // in one 400 wide the column fills it all.
  row->addWidget(column, 1);
  row->addStretch();
  auto* page = new QWidget;
  auto* stack = new QVBoxLayout(page);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->setSpacing(0);
  stack->addWidget(holder);
  stack->addWidget(new ThumbReachSpacer);
  // The scroll area stretches the page to at least the viewport's height; this takes up the
  // surplus, so short content stays at the top instead of spreading out.
  stack->addStretch();

  auto* scroll = new QScrollArea;
  scroll->setObjectName("profileScroll");
  // A Tab stop of its own while it scrolls (for the arrow keys): readers hear it as the page.
  scroll->setAccessibleName(AppLocalizations::of(this).settingsAccountTitle());
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setWidget(page);
  scroll->viewport()->setAutoFillBackground(false);
  // Has to follow setWidget, which turns autoFillBackground on for the widget it is given. Set
  // earlier, it would be undone and the page would paint over the background behind it.
  page->setAutoFillBackground(false);
  return scroll;
}

QWidget* VellProfileScreen::buildNote() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  auto* column = new QWidget(this);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  QLabel* note = profileText(this, AppLocalizations::of(this).settingsAccountUnavailableNote(),
                             theme.bodyMedium.size, 400, theme.colors.onSurfaceVariant);
  note->setObjectName("accountUnavailable");
  note->setAlignment(Qt::AlignCenter);
  layout->addWidget(note);
  return column;
}

// Expects buildContent to have found an auth service and a current user. `user` is a copy taken
// now: the address field and the choice between the registered and the anonymous blocks keep to it
// until the whole page is built again, while the scopes ask the service afresh.
QWidget* VellProfileScreen::buildPage() {
  AuthService& auth = *m_services.auth;
  const AuthUser user = *auth.currentUser();
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const ColorScheme& colors = theme.colors;
  const AppLocalizations& texts = AppLocalizations::of(this);
  const bool anonymous = user.isAnonymous;

  // Made inside the screen, so every view finds the theme and the texts as it is built.
  auto* column = new QWidget(this);
  column->setObjectName("profileColumn");
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(kMargin, kMargin, kMargin, kMargin);
  layout->setSpacing(0);
  // New keys each build: the scopes below follow the key their callbacks name.
  auto* providersKey = new RebuildScopeKey(column);
  // The banner has a key of its own, so linking or unlinking a provider does not remake it. Both
  // keys are children of the column and go with this page.
  auto* verificationKey = new RebuildScopeKey(column);

  m_avatar = new VellUserAvatar(m_services, kAvatarSize,
                                withOpacity(colors.secondary, kPlaceholderTint), column);
  layout->addWidget(m_avatar, 0, Qt::AlignHCenter);
  layout->addSpacing(kProfileGap);
  m_displayName = new VellUserDisplayName(m_store, column);
  layout->addWidget(m_displayName);

  const bool hasEmail = user.email && !user.email->empty() && !anonymous;
  if (hasEmail) {
    layout->addSpacing(kProfileGap);
    auto* email = new AuthTextField({.label = SignInViewLabels::of(this).emailInputLabel()});
    email->setObjectName("emailField");
    email->layout()->setSpacing(8);
    email->edit()->setText(QString::fromStdString(*user.email));
    email->setReadOnly(true);
    layout->addWidget(email);
  }
  // The scope is made only if the address is unverified now, and its callback checks again at each
  // build: once the address is verified, or nobody is signed in, it returns null and the banner
  // goes.
  if (hasEmail && !user.emailVerified) {
    QPointer<AuthService> authRef = &auth;
    std::shared_ptr<AppLifecycle> lifecycle = m_services.lifecycle;
    auto* scope = new RebuildScope(
        [authRef, lifecycle](QWidget* context) -> QWidget* {
          const auto now = authRef ? authRef->currentUser() : std::nullopt;
          if (!now || now->emailVerified) return nullptr;
          return withGapAbove(new EmailVerificationBanner(*authRef, lifecycle, context),
                              kProfileGap);
        },
        verificationKey, column);
    scope->setObjectName("verificationScope");
    layout->addWidget(scope);
  }

  QPointer<AuthService> authRef = &auth;
  m_linkedScope = new RebuildScope(
      [authRef, providersKey](QWidget* context) -> QWidget* {
        const auto now = authRef ? authRef->currentUser() : std::nullopt;
        const std::vector<std::string> ids =
            now ? linkedSignInMethodIds(*now) : std::vector<std::string>{};
        // Ids can only come from a live service with a user, so past this line authRef is known to
        // be set and may be dereferenced.
        if (ids.empty()) return nullptr;
        // Held weakly because the key belongs to the column: if the row reports an unlink after
        // its page was replaced, there is nothing left to refresh. While the key lives, its signal
        // rebuilds the linked and the available row together, so a provider moves from one to the
        // other.
        QPointer<RebuildScopeKey> key = providersKey;
        return withGapAbove(new LinkedProvidersRow(
                                *authRef, ids,
                                [key] {
                                  if (key) emit key->rebuild();
                                },
                                context),
                            kProfileGap);
      },
      providersKey, column);
  m_linkedScope->setObjectName("linkedScope");
  layout->addWidget(m_linkedScope);

  QPointer<VellProfileScreen> self = this;
  m_availableScope = new RebuildScope(
      [self, authRef, providersKey](QWidget* context) -> QWidget* {
        const auto now = authRef ? authRef->currentUser() : std::nullopt;
        if (!self || !now) return nullptr;
        std::vector<AuthProvider> available = self->getAvailableProviders(*now);
        if (available.empty()) return nullptr;
        const AppLocalizations& l10n = AppLocalizations::of(context);
        QPointer<QWidget> scope = context;
        QPointer<RebuildScopeKey> key = providersKey;
        // Remembers which of the two page layouts this row was built for. When an anonymous user
        // links e-mail, true meets false and the whole screen is rebuilt; when a registered user
        // links a second provider, both are false and only the two rows are.
        const bool builtAnonymous = now->isAnonymous;
        AvailableProvidersRow::Options options{
            .providers = std::move(available),
            .onProviderLinked =
                [self, authRef, scope, key, builtAnonymous] {
                  // A link that finishes after the row's scope was destroyed or hidden refreshes
                  // nothing.
                  if (!scope || !scope->isVisible()) return;
                  const auto user = authRef ? authRef->currentUser() : std::nullopt;
                  // A registered account shows another page: its address, Copy User ID and
                  // the delete block. Rebuilt after this call, which the old page is making.
                  if (self && user && user->isAnonymous != builtAnonymous) {
                    QMetaObject::invokeMethod(
                        self.data(),
                        [self] {
                          if (self) self->rebuild();
                        },
                        Qt::QueuedConnection);
                  } else if (key) {
                    // Also reached when no user is left: both scopes then return null and show
                    // nothing.
                    emit key->rebuild();
                  }
                },
            .isAnonymous = now->isAnonymous,
            .openEmailLinking = self->m_services.openEmailLinking};
        if (now->isAnonymous) options.title = l10n.settingsAccountRegisterTitle();
        return withGapAbove(new AvailableProvidersRow(*authRef, std::move(options), context),
                            kProfileGap);
      },
      providersKey, column);
  m_availableScope->setObjectName("availableScope");
  layout->addWidget(m_availableScope);

  // Called at each page build. The layout hands the widgets to this page, so the function has to
  // make new ones each time rather than return some it keeps.
  if (m_children)
    for (QWidget* child : m_children()) layout->addWidget(child);

  if (!anonymous) {
    layout->addSpacing(kProfileGap);
    layout->addWidget(profileDivider(this));
    layout->addSpacing(kProfileGap);
    auto* copy =
        new SettingsNavTile({.title = texts.settingsAccountCopyUserIdAction(),
                             .leading = new KitIcon("person", SettingsNavTile::kLeadingIconSize),
                             .onTap = [this] { copyUserId(); },
                             .roundTop = true,
                             .roundBottom = true});
    copy->setObjectName("copyUserId");
    layout->addWidget(new SettingsNavTileSection({.children = {copy}}));
    layout->addSpacing(kProfileGap);
    layout->addWidget(profileDivider(this));
    layout->addSpacing(kProfileGap);
    QLabel* heading = profileText(this, texts.settingsAccountDeleteTitle(), theme.titleMedium.size,
                                  600, colors.onSurface);
    heading->setObjectName("deleteHeading");
    layout->addWidget(heading);
    layout->addSpacing(4);
    QLabel* description = profileText(this, texts.settingsAccountDeleteDescription(),
                                      theme.bodyMedium.size, 400, colors.onSurfaceVariant);
    description->setObjectName("deleteDescription");
    layout->addWidget(description);
    layout->addSpacing(12);
    m_deleteSlot = new QVBoxLayout;
    m_deleteSlot->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(m_deleteSlot);
    // Without a deleteAccount function the heading and the description still stand and the slot
    // stays empty, though deleteSlot() gives it out all the same.
    if (m_services.deleteAccount) {
      QPointer<VellProfileScreen> self = this;
      m_deleteSlot->addWidget(new VellDeleteAccountButton(
          {.deleteAccount = m_services.deleteAccount,
           .signInRequired = [self](QWidget* context) -> QCoro::Task<bool> {
             // `self` is read only ahead of the co_await. A coroutine lambda reaches its captures
             // through the closure object, which the button may take with it while the dialog is
             // open; after the wait only locals of the coroutine are used.
             if (!self) co_return false;
             auto asking = self->reauthenticateForDeletion(context);
             const bool again = co_await std::move(asking);
             co_return again;
           }},
          column));
    }
  } else {
    layout->addSpacing(24);
    DecoratedBox* card = profileCard(colors.tertiaryContainer, kWhyRegisterRadius);
    card->setObjectName("whyRegisterCard");
    // The cast is unchecked: it relies on profileCard giving the card a QVBoxLayout.
    auto* inside = static_cast<QVBoxLayout*>(card->layout());
    inside->addWidget(profileText(this, texts.settingsAccountWhyRegisterTitle(),
                                  theme.titleMedium.size, 600, colors.onTertiaryContainer));
    inside->addSpacing(8);
    inside->addWidget(
        profileText(this, texts.settingsAccountWhyRegisterDescription(), theme.bodyMedium.size, 400,
                    withOpacity(colors.onTertiaryContainer, kWhyRegisterTextOpacity)));
    layout->addWidget(card);
  }
  return column;
}

// The sign-in callback closes the dialog with true, and that value travels back through
// showVellReauthenticateDialog as the result; Cancel or a missing auth service gives false. Theme,
// labels and providers are read before the wait and no member is touched after it, so keep it that
// way if code is added below.
QCoro::Task<bool> VellProfileScreen::reauthenticateForDeletion(QWidget* context) {
  if (!m_services.auth) co_return false;
  const AppTheme& theme = ThemeProvider::themeOf(context);
  // A grave action looks it: the scheme's error colours, as everywhere deletion is offered.
  auto asking = showVellReauthenticateDialog(
      context, providers(), *m_services.auth,
      [](QWidget* dialog) { ModalEntry::closeFrom(dialog, true); },
      SignInViewLabels::of(context).deleteAccount(),
      ActionButtonColors{theme.colors.error, theme.colors.onError});
  const bool again = co_await std::move(asking);
  co_return again;
}

// Takes the id of the account in m_store, not one from the auth user. Without a loaded account the
// clipboard is left alone and no message appears; on a hidden screen the id is copied without the
// message.
void VellProfileScreen::copyUserId() {
  const auto account = m_store ? m_store->account() : std::nullopt;
  if (!account) return;
  QGuiApplication::clipboard()->setText(QString::fromStdString(account->id()));
  if (isVisible()) SnackBar::show(this, AppLocalizations::of(this).settingsAccountUserIdCopied());
}

}  // namespace meridale
