/*
 * Builds a row of one or two text lines once, in the constructor, and leaves its fonts and colours
 * to applyTheme. That runs at the end of construction and again on each show, so a row picks up
 * the theme that holds where and when it appears. The well wraps the whole content widget and gets
 * the tap action, while the row itself only passes it on.
 */
#include "app/ui/settings_tiles/settings_list_row.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

#include "app/ui/elements/vell_well.h"
#include "app/ui/scaffold/text_style.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

SettingsListRow::SettingsListRow(Options options, QWidget* parent) : QWidget(parent) {
  auto* content = new QWidget;
  // A minimum, not a fixed height: both labels wrap, so long text can make the row taller. The
  // layout below has no vertical margins, so short text gets its space above and below from this.
  content->setMinimumHeight(options.subtitle.isEmpty() ? kMinHeight : kTwoLineMinHeight);
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(kInset, 0, kInset, 0);
  row->setSpacing(kGap);
  if (options.leading) row->addWidget(options.leading, 0, Qt::AlignVCenter);
  auto* text = new QVBoxLayout;
  text->setSpacing(0);
  m_title = new QLabel(options.title, content);
  m_title->setWordWrap(true);
  text->addWidget(m_title);
  if (!options.subtitle.isEmpty()) {
    m_subtitle = new QLabel(options.subtitle, content);
    m_subtitle->setWordWrap(true);
    text->addWidget(m_subtitle);
  }
  row->addLayout(text, 1);
  if (options.trailing) row->addWidget(options.trailing, 0, Qt::AlignVCenter);

  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // As tall as its content, also where a column has room to spare.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  VellWell::Options well;
  well.onTap = std::move(options.onTap);
  WellDecoration square;
  square.radii = allCorners(0);
  well.decoration = square;
  m_well = new VellWell(content, std::move(well), this);
  outer->addWidget(m_well);
  applyTheme();
}

void SettingsListRow::applyTheme() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  AppTheme::TextStyle title = theme.titleSmall;
  title.color = theme.colors.onSurface;
  applyTextStyle(m_title, title, theme.fontFamily);
  // Stays null when the subtitle was empty at construction.
  if (m_subtitle) {
    AppTheme::TextStyle subtitle = theme.bodySmall;
    subtitle.size = 12;
    subtitle.color = withOpacity(theme.colors.onSurface, 0.7);
    applyTextStyle(m_subtitle, subtitle, theme.fontFamily);
  }
}

void SettingsListRow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  applyTheme();
}

}  // namespace meridale
