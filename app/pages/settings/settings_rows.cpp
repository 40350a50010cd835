/*
 * Builds the rows of the settings pages, a title over a description with a check box or a dropdown
 * at the end, and picks the colours of destructive buttons. A row owns no extra state: its
 * controls are found again by searching its children, by type for the check box and by object name
 * for the dropdown and the description. User input reaches the caller through `onChanged`, while
 * values set from code go to the control without calling it. Both builders call `onChanged`
 * unchecked, so it must not be empty.
 */
#include "app/pages/settings/settings_rows.h"

#include <QComboBox>
#include <QLabel>
#include <QListView>
#include <QPainter>
#include <QPainterPath>
#include <QStyleOptionComboBox>

#include "app/ui/elements/vell_well.h"
#include "app/ui/settings_tiles/settings_nav_tile.h"
#include "app/ui/theme/material_icon.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr double kDimmedOpacity = 0.38;
constexpr int kDropdownFontSize = 12;
constexpr double kDropdownTint = 0.05;
// `dropdownOf` and `descriptionOf` search for these two object names, so the builders and the
// lookups must keep using the same constants.
constexpr const char* kDropdownName = "settingsDropdown";
constexpr const char* kDescriptionName = "settingsRowDescription";
// Side of the square arrow; the style sheet reserves this plus 2, so 20 px, for the drop-down
// part.
constexpr int kDropdownArrowSize = 18;

QLabel* descriptionLabel(const QString& text) {
  auto* label = new QLabel(text);
  label->setObjectName(kDescriptionName);
  label->setWordWrap(true);
  return label;
}

// The row's dropdown: the style sheet's box and text with a down arrow at its end, where the
// style sheet leaves room.
class SettingsRowDropdown : public QComboBox {
 public:
  void setArrowColor(QColor color) {
    m_arrowColor = std::move(color);
    update();
  }

 protected:
  // The arrow goes on after the base class has painted, otherwise the box's background would cover
  // it. The style sheet switches the style's own arrow off, so there is just this one.
  void paintEvent(QPaintEvent* event) override {
    QComboBox::paintEvent(event);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    const QRect room =
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxArrow, this);
    // `QRect::center()` names a whole pixel, and the 0.5 moves to that pixel's middle. For a room
    // 20 px wide starting at x 0 the centre pixel is 9, so the arrow spans 0.5 to 18.5.
    const QRectF arrow(room.center().x() - kDropdownArrowSize / 2.0 + 0.5,
                       room.center().y() - kDropdownArrowSize / 2.0 + 0.5, kDropdownArrowSize,
                       kDropdownArrowSize);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (!isEnabled()) painter.setOpacity(kDimmedOpacity);
    MaterialIcon::paint(painter, "arrow_drop_down", arrow, m_arrowColor);
  }

 private:
  QColor m_arrowColor;
};

}  // namespace

SettingsNavTile* settingsCheckRow(const QString& title, const QString& description, bool value,
                                  std::function<void(bool)> onChanged, bool enabled) {
  auto* box = new SettingsCheckBox(value);
  box->setAccessibleName(title);
  box->setEnabled(enabled);
  // `clicked` follows a user's press or `click()`, but not `setChecked()`, so code can correct the
  // box without `onChanged` being called.
  QObject::connect(box, &QAbstractButton::clicked, box,
                   [onChanged](bool checked) { onChanged(checked); });
  // A tap on the row goes through `click()`, so it takes the same path as a press on the box
  // itself and `onChanged` is called once. A disabled row gets an empty `onTap`.
  auto* row = new SettingsNavTile(
      {.title = title,
       .onTap = enabled ? std::function<void()>([box] { box->click(); }) : std::function<void()>(),
       .trailing = box,
       .subtitle = descriptionLabel(description),
       .showLeading = false,
       .focusable = false});
  if (!enabled) row->textBlock()->setEnabled(false);
  return row;
}

SettingsNavTile* settingsDropdownRow(const QWidget* context, const QString& title,
                                     const QString& description,
                                     const QList<DropdownChoice>& choices, const QVariant& value,
                                     std::function<void(const QVariant&)> onChanged) {
  auto* combo = new SettingsRowDropdown;
  combo->setObjectName(kDropdownName);
  combo->setAccessibleName(title);
  combo->setView(new QListView);  // lets the style sheet reach the items
  for (const DropdownChoice& choice : choices) combo->addItem(choice.label, choice.value);
  // `findData` gives -1 for a value that is not among the choices, and the dropdown then shows no
  // choice.
  combo->setCurrentIndex(combo->findData(value));
  combo->setCursor(Qt::PointingHandCursor);
  // `activated` is sent when the user picks an item, even the current one, and not by
  // `setCurrentIndex`. That is what keeps `setDropdownValue` from reaching `onChanged`.
  QObject::connect(combo, &QComboBox::activated, combo,
                   [combo, onChanged](int index) { onChanged(combo->itemData(index)); });
  auto* row = new SettingsNavTile({.title = title,
                                   .trailing = combo,
                                   .subtitle = descriptionLabel(description),
                                   .showLeading = false});
  const AppTheme& theme = ThemeProvider::themeOf(context);
  QFont font(theme.fontFamily);
  font.setPixelSize(kDropdownFontSize);
  combo->setFont(font);
  combo->view()->setFont(font);
  combo->setArrowColor(theme.colors.onSurface);
  // HexArgb keeps the alpha in the colour's name; the default format would drop it and turn the
  // tint into a solid colour.
  const QString tint = withOpacity(theme.colors.onSurface, kDropdownTint).name(QColor::HexArgb);
  // The first `arg` fills %1 to %4 in one pass, which leaves %5 as the lowest marker for the width
  // in the second.
  combo->setStyleSheet(
      QString("QComboBox { background: %1; color: %2; border: none; border-radius: 8px;"
              " padding: 4px 2px 4px 10px; }"
              "QComboBox::drop-down { border: none; width: %5px; }"
              "QComboBox::down-arrow { image: none; }"
              "QComboBox QAbstractItemView { background: %3; color: %2; border: none;"
              " selection-background-color: %4; selection-color: %2; outline: 0; }")
          .arg(tint, theme.colors.onSurface.name(), theme.colors.surfaceContainerHigh.name(),
               withOpacity(theme.colors.primary, 0.2).name(QColor::HexArgb))
          .arg(kDropdownArrowSize + 2));
  return row;
}

QComboBox* dropdownOf(const SettingsNavTile* row) {
  return row ? row->findChild<QComboBox*>(kDropdownName) : nullptr;
}

SettingsCheckBox* checkBoxOf(const SettingsNavTile* row) {
  return row ? row->findChild<SettingsCheckBox*>() : nullptr;
}

QLabel* descriptionOf(const SettingsNavTile* row) {
  return row ? row->findChild<QLabel*>(kDescriptionName) : nullptr;
}

// Does nothing for a null row or one without a dropdown. An unknown value clears the shown choice,
// as the index becomes -1.
void setDropdownValue(const SettingsNavTile* row, const QVariant& value) {
  if (QComboBox* combo = dropdownOf(row)) combo->setCurrentIndex(combo->findData(value));
}

QList<QColor> destructiveGradient(const QWidget* context) {
  const ColorScheme& scheme = ThemeProvider::colorSchemeOf(context);
  // A light scheme's on-error is white: there the error colour is the red.
  const QColor base = scheme.dark ? scheme.onError : scheme.error;
  // `lighter(125)` multiplies the HSV value by 1.25, so a base with value 160 starts the gradient
  // at 200.
  return {base.lighter(125), base};
}

// Must branch on `dark` just as `destructiveGradient` does: on a dark scheme the on-error colour
// is already the fill, so the label takes on-surface to stay readable.
QColor destructiveLabel(const QWidget* context) {
  const ColorScheme& scheme = ThemeProvider::colorSchemeOf(context);
  return scheme.dark ? scheme.onSurface : scheme.onError;
}

}  // namespace meridale
