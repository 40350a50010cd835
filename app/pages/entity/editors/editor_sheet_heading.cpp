/*
 * Appends the top part of an editor sheet to a caller's column: a row with icon, title and close
 * button, then a wrapping description. Margins and the space after the description are left to the
 * caller. The sheet argument serves both for the theme lookup and as the widget from which the
 * button closes the modal.
 */
#include "app/pages/entity/editors/editor_sheet_heading.h"

#include <QBoxLayout>
#include <QLabel>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/secondary_button.h"
#include "app/ui/sheets/modal_entry.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
constexpr int kHeadingIconSize = 24;
constexpr int kHeadingIconGap = 8;
constexpr int kHeadingCloseSize = 40;
constexpr int kDescriptionGap = 4;

void paintText(QLabel* label, const QColor& color) {
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
}
}  // namespace

void addEditorSheetHeading(QBoxLayout* column, QWidget* sheet, const QString& glyph,
                           const QString& title, const QString& description,
                           const QColor& glyphColor) {
  const AppTheme& theme = ThemeProvider::themeOf(sheet);
  auto* row = new QHBoxLayout;
  row->setSpacing(0);
  // An invalid colour, such as a default-constructed QColor, selects the theme's onSurface for the
  // icon.
  row->addWidget(new KitIcon(glyph, kHeadingIconSize,
                             glyphColor.isValid() ? glyphColor : theme.colors.onSurface));
  row->addSpacing(kHeadingIconGap);
  auto* heading = new QLabel(title);
  heading->setObjectName("SheetTitle");
  heading->setFont(theme.titleMedium.font(theme.fontFamily));
  paintText(heading, theme.colors.onSurface);
  row->addWidget(heading, 1);
  SecondaryButton::Options close;
  close.icon = QStringLiteral("close");
  close.iconOnlySize = QSize(kHeadingCloseSize, kHeadingCloseSize);
  // Closes with an empty QVariant, which ContactImportFilter::show turns into no answer. The
  // captured raw pointer requires the sheet to outlive the button, as it does when the column is
  // the sheet's own layout.
  close.onPressed = [sheet] { ModalEntry::closeFrom(sheet, {}); };
  auto* closeButton = new SecondaryButton(std::move(close));
  closeButton->setObjectName("SheetClose");
  row->addWidget(closeButton);
  column->addLayout(row);

  column->addSpacing(kDescriptionGap);
  auto* text = new QLabel(description);
  text->setObjectName("SheetDescription");
  text->setWordWrap(true);
  text->setFont(theme.bodyMedium.font(theme.fontFamily));
  paintText(text, withOpacity(theme.colors.onSurface, 0.7));
  column->addWidget(text);
}

}  // namespace meridale
