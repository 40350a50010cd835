/*
 * Builds the face of an alert as one column: heading, content, then a row of buttons pushed to the
 * end. The text constructor wraps its text in a label and hands over to the content constructor,
 * so both share one layout. Adding the widgets to the layouts makes them children of the panel,
 * and paintEvent draws the rounded surface behind them.
 */
#include "app/ui/update/alert_panel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "app/ui/elements/vell_text_button.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr int kPadding = 24;

QLabel* textLabel(const QString& text, double px, int weight, const QColor& color) {
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  QFont font = label->font();
  font.setPixelSize(qRound(px));
  font.setWeight(QFont::Weight(weight));
  label->setFont(font);
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}

QLabel* alertBodyLabel(const QString& text, const AppTheme& theme) {
  QLabel* label = textLabel(text, 14, 400, theme.colors.onSurfaceVariant);
  label->setObjectName("alertText");
  return label;
}

}  // namespace

// The theme is read from the parent because the panel itself is not built yet when the label is
// made.
AlertPanel::AlertPanel(const QString& title, const QString& text, std::vector<Action> actions,
                       QWidget* parent)
    : AlertPanel(title, alertBodyLabel(text, ThemeProvider::themeOf(parent)), std::move(actions),
                 parent) {}

AlertPanel::AlertPanel(const QString& title, QWidget* content, std::vector<Action> actions,
                       QWidget* parent)
    : QWidget(parent) {
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  setMaximumWidth(kMaxWidth);
  setFont(QFont(theme.fontFamily));
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kPadding, kPadding, kPadding, 16);
  column->setSpacing(16);
  auto* heading = textLabel(title, 24, 400, theme.colors.onSurface);
  heading->setObjectName("alertTitle");
  column->addWidget(heading);
  // A name the content already has is kept, such as "alertText" from the text constructor.
  if (content->objectName().isEmpty()) content->setObjectName("alertContent");
  column->addWidget(content);
  auto* buttons = new QHBoxLayout;
  buttons->setSpacing(8);
  buttons->addStretch();
  for (Action& action : actions) {
    auto* label = textLabel(action.label, 14, 600, theme.colors.primary);
    auto* button = new VellTextButton(label, {.onPressed = std::move(action.onPressed),
                                              .foregroundColor = theme.colors.primary,
                                              .insets = QMargins(12, 10, 12, 10)});
    // The label doubles as the object name, by which askInAlert finds the confirming button.
    button->setObjectName(action.label);
    buttons->addWidget(button);
    // The dialog it opens in gives the keys to the proxy.
    if (actions.size() == 1) setFocusProxy(button->well());
  }
  // These 8 pixels come on top of the column's spacing of 16.
  column->addSpacing(8);
  // The buttons become children of the panel here, since their row had no parent widget before.
  column->addLayout(buttons);
}

void AlertPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.setRenderHint(QPainter::Antialiasing);
  QPainterPath shape;
  shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
  // Looked up at each paint, so a changed colour scheme shows at the next repaint.
  painter.fillPath(shape, ThemeProvider::colorSchemeOf(this).surfaceContainerHigh);
}

}  // namespace meridale
