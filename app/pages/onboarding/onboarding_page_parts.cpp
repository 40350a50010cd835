/*
 * Builds the labels and layout holders shared by the first-run pages, and picks or performs some
 * of their route changes. The label makers go through one helper that takes its font from the
 * theme found at the context. The labels and holders come back without a parent, so the caller's
 * layout has to adopt them.
 */
#include "app/pages/onboarding/onboarding_page_parts.h"

#include <QHBoxLayout>

#include "app/routing/app_routes.h"
#include "app/routing/router.h"
#include "app/settings_boxes/settings_box.h"
#include "app/ui/theme/letter_spacing.h"
#include "app/ui/theme/theme_provider.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale::onboarding {

namespace {

QLabel* styledLabel(const QWidget* context, int pixelSize, QFont::Weight weight,
                    Qt::Alignment alignment) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  // This is a copy of the theme's font, so a label already made keeps it when the theme changes
  // later.
  QFont font = theme.bodyMedium.font(theme.fontFamily);
  font.setPixelSize(pixelSize);
  font.setWeight(weight);
  auto* label = new QLabel;
  label->setFont(font);
  label->setWordWrap(true);
  label->setAlignment(alignment);
  return label;
}

}  // namespace

void onSun(QWidget* widget) {
  QPalette palette = widget->palette();
  palette.setColor(QPalette::WindowText, kTextOnSun);
  palette.setColor(QPalette::Text, kTextOnSun);
  widget->setPalette(palette);
}

QLabel* eyebrow(const QWidget* context) {
  QLabel* label = styledLabel(context, 14, QFont::DemiBold, Qt::AlignHCenter);
  QFont font = label->font();
  font.setCapitalization(QFont::AllUppercase);
  label->setFont(font);
  return label;
}

void setEyebrowText(QLabel* eyebrow, const QString& text) { setSpacedText(eyebrow, text, 1.5); }

QLabel* title(const QWidget* context) {
  return styledLabel(context, 28, QFont::Bold, Qt::AlignHCenter);
}

QLabel* paragraph(const QWidget* context, Qt::Alignment alignment) {
  return styledLabel(context, 16, QFont::Normal, alignment);
}

QLabel* note(const QWidget* context) {
  return styledLabel(context, 13, QFont::Normal, Qt::AlignHCenter);
}

QWidget* centredColumn(QWidget* column) {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(kSideInset, 0, kSideInset, 0);
  column->setMaximumWidth(kColumnMaxWidth);
  // Expanding, so the centred column takes the width offered up to its maximum.
  column->setSizePolicy(QSizePolicy::Expanding, column->sizePolicy().verticalPolicy());
  // Centred by stretches, not by an alignment: an aligned column is narrowed to its size hint
  // after its height was reckoned for the whole width, which cuts a text that wraps once more.
  row->addStretch(1);
  // Stretches of 1, 1000 and 1 offer the column nearly the whole width until its maximum stops it.
  // A holder 1064 wide has 1000 left inside the insets: the column takes 500 and each side gets
  // 250.
  row->addWidget(column, 1000);
  row->addStretch(1);
  return holder;
}

QString trayQuestionOrHome(Box* settings, const QString& question) {
  // A null box counts as not asked, so the question comes up.
  const bool asked = settings && SettingsBox(*settings).get(SettingsBox::kSystemTrayAsked, false);
  return asked ? QString(kHomeLocation) : question;
}

void goTo(const QWidget* context, const QString& location) {
  Router* router = Router::of(context);
  if (!router) {
    VellLogger::error<Router>("No router above the onboarding page for " + location.toStdString());
    return;
  }
  router->go(location);
}

QWidget* partWidth(QWidget* widget, int percent) {
  auto* holder = new QWidget;
  auto* row = new QHBoxLayout(holder);
  row->setContentsMargins(0, 0, 0, 0);
  // The halves are whole numbers: 80 gives stretches of 10, 80 and 10, while 75 gives 12, 75 and
  // 12, a share of 75 in 99.
  const int side = (100 - percent) / 2;
  row->addStretch(side);
  row->addWidget(widget, percent);
  row->addStretch(side);
  return holder;
}

}  // namespace meridale::onboarding
