/*
 * Stacks a title, a dimmed description and the contact link card in one column. The view keeps no
 * link state of its own: link, callback and services go straight on to the card, which callers
 * reach for the current link.
 */
#include "app/pages/entity/editors/associations_view.h"

#include <QLabel>
#include <QVBoxLayout>

#include "app/l10n/app_localizations.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
constexpr int kAssociationsTitleGap = 4;
constexpr int kAssociationsCardGap = 12;

QLabel* associationsText(const QString& text, const AppTheme::TextStyle& style, const QColor& color,
                         const AppTheme& theme) {
  // Created without a parent; adding it to the column hands it to the view.
  auto* label = new QLabel(text);
  label->setWordWrap(true);
  label->setFont(style.font(theme.fontFamily));
  // Changes a copy of the palette, so the colour applies to this label alone.
  QPalette palette = label->palette();
  palette.setColor(QPalette::WindowText, color);
  label->setPalette(palette);
  return label;
}
}  // namespace

AssociationsView::AssociationsView(ContactLinkPtr link, ContactChanged onChanged,
                                   ContactLinkServices services, QWidget* parent)
    : QWidget(parent) {
  const AppTheme& theme = ThemeProvider::themeOf(parent);
  const AppLocalizations& texts = AppLocalizations::of(parent);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  // With no default spacing, the gaps are exactly the ones added below: 4 under the title and 12
  // above the card.
  column->setSpacing(0);
  auto* title = associationsText(texts.entityUiAssociationsTitle(), theme.titleSmall,
                                 theme.colors.onSurface, theme);
  title->setObjectName("AssociationsTitle");
  column->addWidget(title);
  column->addSpacing(kAssociationsTitleGap);
  auto* description = associationsText(texts.entityUiAssociationsDescription(), theme.bodySmall,
                                       withOpacity(theme.colors.onSurface, 0.5), theme);
  description->setObjectName("AssociationsDescription");
  column->addWidget(description);
  column->addSpacing(kAssociationsCardGap);
  // The arguments are moved out here and must not be used afterwards.
  m_card = new ContactLinkCard(std::move(link), std::move(onChanged), std::move(services), this);
  column->addWidget(m_card);
}

}  // namespace meridale
