#include "app/ui/auth/profile_parts.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/kit/decorated_box.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
constexpr int kCardPadding = 16;
}  // namespace

QLabel* profileText(const QWidget* context, const QString& text, double pixelSize, int weight,
                    const QColor& color) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  QFont font(ThemeProvider::themeOf(context).fontFamily);
  font.setPixelSize(qRound(pixelSize));
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

DecoratedBox* profileCard(const QColor& color, double radius) {
  Decoration look;
  look.color = color;
  look.shape = Decoration::Shape::roundedSuperellipse;
  look.radii = {radius, radius, radius, radius};
  auto* card = new DecoratedBox(look);
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  column->setSpacing(0);
  return card;
}

}  // namespace meridale

#include <QPointer>
#include <memory>

#include "app/ui/elements/vell_text_button.h"
#include "app/ui/sheets/modal_dialog.h"
#include "app/ui/update/alert_panel.h"

namespace meridale {

QCoro::Task<bool> showProfileAlert(QWidget* context, QString title, QString message,
                                   QString confirmLabel, std::optional<QString> cancelLabel,
                                   bool destructive) {
  if (!context) co_return false;
  const ColorScheme& colors = ThemeProvider::colorSchemeOf(context);
  auto panel = std::make_shared<QPointer<QWidget>>();
  const auto closeWith = [panel](bool result) {
    return [panel, result] {
      if (*panel) ModalEntry::closeFrom(*panel, result);
    };
  };
  std::vector<AlertPanel::Action> actions;
  actions.push_back({confirmLabel, closeWith(true)});
  if (cancelLabel) actions.push_back({*cancelLabel, closeWith(false)});
  auto* alert = new AlertPanel(title, message, std::move(actions), context);
  *panel = alert;
  alert->setObjectName("profileAlert");
  if (auto* confirm = destructive ? alert->findChild<VellTextButton*>(confirmLabel) : nullptr) {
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
