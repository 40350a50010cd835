/*
 * Shows the profile screen under an app bar, built at the first show event. Two hooks lead from
 * the screen to other routes: openEmailLinking, filled in by the constructor when the caller
 * leaves it empty, and forgotPassword on the AuthStateActions that the page provides to its
 * descendants. A non-null m_screen marks the tree as built, so later show events change nothing.
 */
#include "app/pages/settings/account/account_page.h"

#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/pages/settings/settings_page_frame.h"
#include "app/routing/app_routes.h"
#include "app/routing/router_helper.h"
#include "app/services/stats/stat_service.h"
#include "app/ui/auth/auth_flow.h"
#include "app/ui/auth/vell_profile_screen.h"
#include "app/ui/scaffold/adaptive_app_bar.h"
#include "app/ui/scaffold/custom_scaffold.h"
#include "packages/tamsel/detached_task.h"
#include "packages/tamsel_ui/ancestor_lookup.h"

namespace meridale {

namespace {
constexpr const char* kForgotPasswordRoute = "/forgot-password";
}  // namespace

AccountPage::AccountPage(Box& settings, ProfileServices services, QWidget* parent)
    : QWidget(parent), m_settings(settings), m_services(std::move(services)) {
  setObjectName("accountPage");
  // A caller's own handler is kept. The default takes its title from the widget it is given, not
  // from the page, so the lambda needs no hold on the page.
  if (!m_services.openEmailLinking) {
    m_services.openEmailLinking = [](QWidget* context) -> QCoro::Task<> {
      const QString title = AppLocalizations::of(context).settingsAccountTitle();
      auto pushing = RouterHelper::pushTitleNamed(context, QString(kSignInLocation), title, {},
                                                  QString(kSignInLinkingExtra));
      co_await std::move(pushing);
    };
  }
}

void AccountPage::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  if (!m_logged) {
    m_logged = true;
    startDetached(StatService::logScreenView("AccountPage", "Account"));
  }
  if (m_screen) return;
  const AppLocalizations& texts = AppLocalizations::of(this);
  m_actions = new AuthStateActions(this);
  // The address the action carries is not passed on: the page asks for it itself.
  m_actions->forgotPassword = [this](const QString&) {
    // The title is looked up at the moment of the action instead of being captured from texts at
    // build time.
    startDetached(RouterHelper::pushTitleNamed(this, kForgotPasswordRoute,
                                               AppLocalizations::of(this).settingsAccountTitle()));
  };
  AncestorLookup::provide(this, m_actions);
  // A copy goes to the screen, so m_services stays filled for the page.
  ProfileServices services = m_services;
  m_screen = new VellProfileScreen({.services = std::move(services)});
  auto* scaffold = new CustomScaffold(
      m_settings,
      {.body = m_screen,
       .appBar = new AdaptiveAppBar(m_settings, {.title = texts.settingsAccountTitle(),
                                                 .popTarget = settingsHubTarget(texts)}),
       .systemTitle = texts.settingsAccountTitle()});
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->addWidget(scaffold);
}

}  // namespace meridale
