#pragma once

#include <memory>

#include "app/l10n/locale_controller.h"
#include "app/pages/onboarding/internet_required_page.h"
#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/routing/tests/guard_states.h"
#include "app/ui/tests/page_fixture.h"
#include "packages/tamsel/completer.h"
#include "packages/tamsel/timer_source.h"

namespace meridale::test {

// The place search's configurations as a test sets them; a fetch answers at once with
// `answer`, or waits for `release` when it is empty.
class FakeConfigs : public BackendConfigsSource {
 public:
  bool hasConfigs() const override { return present; }
  std::optional<UntrustedCertificate> untrustedServer() const override { return untrusted; }
  QCoro::Task<bool> fetchConfigsOnce() override {
    ++fetches;
    if (answer) co_return *answer;
    pending = Completer<bool>();
    QCoro::Task<bool> waiting = pending.future();
    const bool found = co_await std::move(waiting);
    co_return found;
  }
  void release(bool found) { pending.complete(found); }
  void arrive() {
    present = true;
    emit changed();
  }

  bool present = false;
  std::optional<UntrustedCertificate> untrusted;
  std::optional<bool> answer;
  int fetches = 0;
  Completer<bool> pending;
};

// A page window with the real router of the app's routes and the language controller, for
// the onboarding pages and the settings pages they open.
struct OnboardingFixture : PageFixture {
  OnboardingFixture() {
    AncestorLookup::provide(&window, &locale);
    QObject::connect(&locale, &LocaleController::changed, scope,
                     [this] { scope->setLocale(locale.preference().locale()); });
  }

  Router& makeRouter(const QString& location) {
    appRouter = std::make_unique<Router>(appRouterConfig(location, [this] { return values; }));
    AncestorLookup::provide(&window, appRouter.get());
    return *appRouter;
  }

  RouteGuardValues values = signedOut();
  LocaleController locale{settings};
  std::unique_ptr<Router> appRouter;
  VirtualTimerSource timers;
};

}  // namespace meridale::test
