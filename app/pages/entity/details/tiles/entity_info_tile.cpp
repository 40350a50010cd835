/*
 * Lays out a label and a value side by side, and makes the theme-styled labels used for their
 * texts. Each side is either a widget given by the caller or a text label made here, and from then
 * on both are treated alike. The text getters look at the widget's class, not at how it came in.
 */
#include "app/pages/entity/details/tiles/entity_info_tile.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

#include "app/ui/kit/eliding_label.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
constexpr double kValueOpacity = 0.7;
}  // namespace

QLabel* detailsTextLabel(const QString& text, const QWidget* context, QColor color,
                         QWidget* parent) {
  // The theme comes from `context` because the label may be made without a parent and placed
  // later.
  const AppTheme& theme = ThemeProvider::themeOf(context);
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  AppTheme::TextStyle style = theme.bodyMedium;
  style.color = color.isValid() ? color : theme.colors.onSurface;
  applyTextStyle(label, style, theme.fontFamily);
  return label;
}

ElidingLabel* detailsElidedLabel(const QString& text, const QWidget* context, QColor color) {
  const AppTheme& theme = ThemeProvider::themeOf(context);
  auto* label = new ElidingLabel(text);
  AppTheme::TextStyle style = theme.bodyMedium;
  style.color = color.isValid() ? color : theme.colors.onSurface;
  applyTextStyle(label, style, theme.fontFamily);
  return label;
}

EntityInfoTile::EntityInfoTile(EntityInfoTileOptions options, QWidget* parent) : QWidget(parent) {
  const AppTheme& theme = ThemeProvider::themeOf(parent ? parent : this);
  m_label = options.labelView
                ? options.labelView
                : detailsTextLabel(options.labelText.value_or(QString()), parent ? parent : this);
  m_value = options.valueView
                ? options.valueView
                : detailsTextLabel(options.valueText.value_or(QString()), parent ? parent : this,
                                   withOpacity(theme.colors.onSurface, kValueOpacity));
  // Also reaches a QLabel given as valueView; a container widget keeps its own alignment.
  if (auto* value = qobject_cast<QLabel*>(m_value)) value->setAlignment(Qt::AlignRight);
  // The pair is centred in the row's height; the alignment places label and value against
  // each other.
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(kInset, 0, kInset, 0);
  column->setSpacing(0);
  auto* row = new QHBoxLayout;
  row->setSpacing(kGap);
  // Only the vertical bits are kept, so a horizontal flag in the options cannot clash with the
  // value's AlignRight.
  const Qt::Alignment vertical = options.alignment & Qt::AlignVertical_Mask;
  row->addWidget(m_label, 1, vertical);
  row->addWidget(m_value, 0, Qt::AlignRight | vertical);
  // With the stretch below, this shares out the spare height: a pair 20 high in a row of 42 gets
  // 11 above and 11 below.
  column->addStretch();
  column->addLayout(row);
  column->addStretch();
  if (options.height) setFixedHeight(*options.height);
}

// A given view that is itself a QLabel yields its text too; only other widgets give an empty
// string.
QString EntityInfoTile::labelText() const {
  const auto* label = qobject_cast<const QLabel*>(m_label);
  return label ? label->text() : QString();
}

QString EntityInfoTile::valueText() const {
  const auto* value = qobject_cast<const QLabel*>(m_value);
  return value ? value->text() : QString();
}

}  // namespace meridale
