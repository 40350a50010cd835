/*
 * Offers the user, a single time, to start the app at login, and switches that on after a yes. The
 * overload without a service looks it up and passes null when none is registered, which ends the
 * other one at once.
 */
#include "app/ui/reminders/start_at_login_offer.h"

#include <QPointer>

#include "app/l10n/app_localizations.h"
#include "app/services/start_at_login/start_at_login.h"
#include "app/ui/elements/confirmation_bottom_sheet.h"
#include "packages/tamsel/service_locator.h"

namespace meridale {

QCoro::Task<> offerStartAtLogin(QWidget* context, StartAtLogin* startAtLogin) {
  // The page may be destroyed while the coroutine waits; the QPointer then turns null, hence the
  // second check after the wait. The service is a plain pointer used after both waits, so it must
  // outlive the coroutine.
  QPointer<QWidget> page(context);
  if (!page || !startAtLogin || startAtLogin->offered()) co_return;
  // Asked once, whatever the answer: a dismissal counts too.
  co_await startAtLogin->markOffered();
  if (!page || !page->isVisible()) co_return;
  const AppLocalizations& texts = AppLocalizations::of(page);
  ConfirmationBottomSheet::Options options{.title = texts.remindersStartAtLoginOfferTitle(),
                                           .message = texts.remindersStartAtLoginOfferMessage(),
                                           .confirmLabel = texts.remindersStartAtLoginOfferAction(),
                                           .destructive = false};
  // Built before the co_await: g++ 12 destroys temporaries of a co_await expression twice.
  QWidget* anchor = page;
  QCoro::Task<bool> sheet = ConfirmationBottomSheet::show(anchor, std::move(options));
  const bool yes = co_await std::move(sheet);
  if (yes) startAtLogin->set(true);
}

QCoro::Task<> offerStartAtLogin(QWidget* context) {
  ServiceLocator& locator = ServiceLocator::instance();
  StartAtLogin* service =
      locator.isRegistered<StartAtLogin>() ? &locator.get<StartAtLogin>() : nullptr;
  co_await offerStartAtLogin(context, service);
}

}  // namespace meridale
