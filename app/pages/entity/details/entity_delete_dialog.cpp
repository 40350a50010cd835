/*
 * Puts the delete question together from the localized texts and hands the chosen answer back to
 * the coroutine that awaits it.
 */
#include "app/pages/entity/details/entity_delete_dialog.h"

#include "app/l10n/app_localizations.h"
#include "app/ui/update/alert_question.h"

namespace meridale {

QCoro::Task<bool> confirmEntityDelete(QWidget* context) {
  const AppLocalizations& texts = AppLocalizations::of(context);
  // Each answer pairs a label with the value it yields, so cancelling gives false and deleting
  // gives true.
  auto asking = askInAlert(context, {.objectName = "entityDeleteDialog",
                                     .title = texts.entityDeleteDialogTitle(),
                                     .message = texts.entityDeleteDialogMessage(),
                                     .answers = {{texts.commonCancelAction(), false},
                                                 {texts.commonDeleteAction(), true}},
                                     .destructive = true});
  co_return co_await std::move(asking);
}

}  // namespace meridale
