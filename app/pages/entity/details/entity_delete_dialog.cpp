#include "app/pages/entity/details/entity_delete_dialog.h"

#include <QLabel>
#include <QPointer>

#include "app/l10n/app_localizations.h"
#include "app/ui/elements/vell_text_button.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/update/alert_panel.h"

namespace meridale {

QCoro::Task<bool> confirmEntityDelete(QWidget* context) {
  const AppLocalizations& texts = AppLocalizations::of(context);
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(context);
  auto panel = std::make_shared<QPointer<QWidget>>();
  const auto closeWith = [panel](bool result) {
    return [panel, result] {
      if (*panel) ModalEntry::closeFrom(*panel, result);
    };
  };
  std::vector<AlertPanel::Action> actions;
  actions.push_back({texts.commonCancelAction(), closeWith(false)});
  actions.push_back({texts.commonDeleteAction(), closeWith(true)});
  auto* alert = new AlertPanel(texts.entityDeleteDialogTitle(), texts.entityDeleteDialogMessage(),
                               std::move(actions), context);
  *panel = alert;
  alert->setObjectName("entityDeleteDialog");
  // The confirming button stands out in the error colours.
  if (auto* confirm = alert->findChild<VellTextButton*>(texts.commonDeleteAction())) {
    VellTextButton::Options look = confirm->options();
    look.foregroundColor = colors.onError;
    look.backgroundColor = colors.error;
    confirm->setOptions(std::move(look));
    for (QLabel* label : confirm->findChildren<QLabel*>()) {
      QPalette palette = label->palette();
      palette.setColor(QPalette::WindowText, colors.onError);
      label->setPalette(palette);
    }
  }
  ModalEntry::Options options;
  options.panel.radii = {AlertPanel::kRadius, AlertPanel::kRadius, AlertPanel::kRadius,
                         AlertPanel::kRadius};
  QCoro::Task<QVariant> dialog = ModalDialog::show(context, alert, std::move(options));
  const QVariant result = co_await std::move(dialog);
  co_return result.typeId() == QMetaType::Bool&& result.toBool();
}

}  // namespace meridale
