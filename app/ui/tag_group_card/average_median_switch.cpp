/*
 * Shows the tag mode as two tappable segments. A tap only writes the mode to the shared holder;
 * the holder's modeChanged signal then runs refresh, so a mode changed elsewhere shows here in the
 * same way. refresh reads the theme, texts, direction and mode anew on each call and can be
 * repeated at no harm.
 */
#include "app/ui/tag_group_card/average_median_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>

#include "app/l10n/app_localizations.h"
#include "app/l10n/localization_scope.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {
constexpr double kSwitchCorner = 4;
}  // namespace

AverageMedianSwitch::AverageMedianSwitch(QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  // Both labels must exist before makeSegment, which picks one by mode and puts it in its segment.
  m_averageLabel = new QLabel;
  m_medianLabel = new QLabel;
  m_average = makeSegment(TagClockMode::average);
  m_median = makeSegment(TagClockMode::median);
  row->addWidget(m_average);
  row->addWidget(m_median);
  row->addStretch();
  setFixedHeight(kHeight);
  connect(&inMemoryTagMode(), &TagModeHolder::modeChanged, this, [this] { refresh(); });
  refresh();
}

VellWell* AverageMedianSwitch::segment(TagClockMode mode) const {
  return mode == TagClockMode::average ? m_average : m_median;
}

VellWell* AverageMedianSwitch::makeSegment(TagClockMode mode) {
  QLabel* label = mode == TagClockMode::average ? m_averageLabel : m_medianLabel;
  label->setAlignment(Qt::AlignCenter);
  label->setContentsMargins(8, 0, 8, 0);
  label->setFixedHeight(kHeight);
  WellOptions options;
  options.onTap = [mode] { inMemoryTagMode().setMode(mode); };
  return new VellWell(label, std::move(options), this);
}

void AverageMedianSwitch::refresh() {
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const QColor on = theme.colors.onSurface;
  const QFont font = AppTheme::TextStyle{10, 200, 0, 1.0, {}}.font(theme.fontFamily);
  // Without a localization scope above, the labels keep the text they had, none at first;
  // showEvent tries again once the switch is in its tree.
  if (LocalizationScope::find(this)) {
    const AppLocalizations& texts = AppLocalizations::of(this);
    m_averageLabel->setText(texts.entityUiAverage());
    m_medianLabel->setText(texts.entityUiMedian());
  }
  const TagClockMode current = inMemoryTagMode().mode();
  // The outer corners are rounded; which side is outer follows the layout direction.
  const bool rtl = isRightToLeft();
  // The order is top left, top right, bottom right, bottom left. Left to right this gives {4, 0,
  // 0, 4}, rounded on the left; right to left it gives {0, 4, 4, 0}.
  const CornerRadii startSide{rtl ? 0 : kSwitchCorner, rtl ? kSwitchCorner : 0,
                              rtl ? kSwitchCorner : 0, rtl ? 0 : kSwitchCorner};
  // The mirror image: left and right are swapped in each row, so {4, 0, 0, 4} becomes {0, 4, 4,
  // 0}.
  const CornerRadii endSide{startSide.topRight, startSide.topLeft, startSide.bottomLeft,
                            startSide.bottomRight};
  for (const TagClockMode mode : {TagClockMode::average, TagClockMode::median}) {
    QLabel* label = mode == TagClockMode::average ? m_averageLabel : m_medianLabel;
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, on);
    label->setPalette(palette);
    VellWell* well = segment(mode);
    // Starts from the segment's present options so that the onTap set in makeSegment survives.
    WellOptions options = well->options();
    options.color = withOpacity(on, mode == current ? 0.2 : 0.1);
    options.borderRadius = mode == TagClockMode::average ? startSide : endSide;
    well->setOptions(std::move(options));
  }
}

void AverageMedianSwitch::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  // A new direction swaps the rounded sides, a new language the texts; other changes need nothing
  // here.
  if (event->type() == QEvent::LayoutDirectionChange || event->type() == QEvent::LanguageChange)
    refresh();
}

void AverageMedianSwitch::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // The theme and the language come from the tree the switch is shown in.
  refresh();
}

}  // namespace meridale
