/*
 * Asks a question in a modal alert and hands back the chosen answer as a bool. Each button closes
 * the dialog with its own answer, and the coroutine waits for that result.
 */
#include "app/ui/update/alert_question.h"

#include <QLabel>
#include <QPointer>
#include <algorithm>
#include <memory>

#include "app/ui/elements/vell_text_button.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/update/alert_panel.h"

namespace meridale {

namespace {

void paintDestructive(VellTextButton* button, const ColorScheme& colors) {
  VellTextButton::Options look = button->options();
  look.foregroundColor = colors.onError;
  look.backgroundColor = colors.error;
  button->setOptions(std::move(look));
  // The labels carry a palette of their own, set by AlertPanel, so they are recoloured one by one.
  for (QLabel* label : button->findChildren<QLabel*>()) {
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, colors.onError);
    label->setPalette(palette);
  }
}

}  // namespace

QCoro::Task<bool> askInAlert(QWidget* context, AlertQuestion question) {
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(context);
  // The callbacks are made before the panel exists, so they share a pointer that is filled in
  // below. It turns null when the panel is destroyed, and a press then does nothing.
  auto panel = std::make_shared<QPointer<QWidget>>();
  std::vector<AlertPanel::Action> actions;
  for (const AlertQuestion::Answer& answer : question.answers)
    actions.push_back({answer.label, [panel, result = answer.answer] {
                         if (*panel) ModalEntry::closeFrom(*panel, result);
                       }});
  auto* alert = new AlertPanel(question.title, question.message, std::move(actions), context);
  *panel = alert;
  alert->setObjectName(question.objectName);
  // The first answer that stands for true; without one, no button is painted as destructive.
  const auto confirming =
      std::find_if(question.answers.begin(), question.answers.end(),
                   [](const AlertQuestion::Answer& answer) { return answer.answer; });
  if (question.destructive && confirming != question.answers.end())
    if (auto* confirm = alert->findChild<VellTextButton*>(confirming->label))
      paintDestructive(confirm, colors);
  ModalEntry::Options options;
  options.panel.radii = {AlertPanel::kRadius, AlertPanel::kRadius, AlertPanel::kRadius,
                         AlertPanel::kRadius};
  QCoro::Task<QVariant> dialog = ModalDialog::show(context, alert, std::move(options));
  const QVariant result = co_await std::move(dialog);
  // A result that is not a bool, an empty one included, counts as false.
  co_return result.typeId() == QMetaType::Bool&& result.toBool();
}

}  // namespace meridale
