/*
 * Supplies the text labels, card boxes and alerts that the profile views are put together from.
 */
#include "app/ui/auth/profile_parts.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/kit/decorated_box.h"
#include "app/ui/theme/theme_provider.h"
#include "app/ui/update/alert_question.h"

namespace meridale {

namespace {
constexpr int kCardPadding = 16;
}  // namespace

QLabel* profileText(const QWidget* context, const QString& text, double pixelSize, int weight,
                    const QColor& color) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  QFont font(ThemeProvider::themeOf(context).fontFamily);
  // QFont takes whole pixels here: 14.4 becomes 14 and 14.5 becomes 15.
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
  // The verification banner fetches this layout with layout() and casts it to QVBoxLayout, so its
  // type is part of the contract.
  auto* column = new QVBoxLayout(card);
  column->setContentsMargins(kCardPadding, kCardPadding, kCardPadding, kCardPadding);
  // No automatic spacing: callers put their own gaps between rows.
  column->setSpacing(0);
  return card;
}

QCoro::Task<bool> showProfileAlert(QWidget* context, QString title, QString message,
                                   QString confirmLabel, std::optional<QString> cancelLabel,
                                   bool destructive) {
  // With no context there is nothing to show the alert over, and the answer is the same as a
  // refusal.
  if (!context) co_return false;
  AlertQuestion question{.objectName = "profileAlert",
                         .title = std::move(title),
                         .message = std::move(message),
                         .answers = {{confirmLabel, true}},
                         .destructive = destructive};
  // Each label carries its own result, and appending keeps confirm first; without a cancel label
  // the alert has that one button.
  if (cancelLabel) question.answers.push_back({*cancelLabel, false});
  auto asking = askInAlert(context, std::move(question));
  co_return co_await std::move(asking);
}

}  // namespace meridale
