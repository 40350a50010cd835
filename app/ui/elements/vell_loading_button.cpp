/*
 * Puts a row of content into a well and swaps a spinner slot in ahead of it while the caller's
 * loading flag is on. The constructor builds the widgets once; setOptions restyles the content and
 * hands the well fresh options. m_shownLoading records which slot is up, so a repeated call with
 * the same flag leaves the switcher alone.
 */
#include "app/ui/elements/vell_loading_button.h"

#include <QHBoxLayout>

#include "app/ui/elements/vell_well.h"
#include "app/ui/elements/well_content_style.h"
#include "app/ui/kit/animated_switcher.h"
#include "app/ui/kit/sized_box.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

constexpr int kSpinnerSide = 16;
constexpr int kSpinnerGap = 8;

// A shape decoration is dropped in favour of the plain box. A box that sets just a border keeps
// radius 16, because mergedOver replaces only the fields that are set.
WellDecoration loadingDecoration(const std::optional<WellDecoration>& given) {
  WellDecoration base;
  base.radii = allCorners(16);
  if (!given || given->kind != WellDecoration::Kind::box) return base;
  return given->mergedOver(base);
}

}  // namespace

VellLoadingButton::VellLoadingButton(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent) {
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  m_content = new QWidget;
  auto* row = new QHBoxLayout(m_content);
  row->setSpacing(0);
  row->addStretch();
  m_leading = new AnimatedSwitcher(AnimatedSwitcher::Transition::scaleFade, kSwitchMs, m_content);
  m_leading->setCurve(Curves::easeOutQuart());
  m_leading->setAnimatesSize(true);
  row->addWidget(m_leading);
  if (child) row->addWidget(child, 1);
  row->addStretch();
  m_well = new VellWell(m_content, {}, this);
  outer->addWidget(m_well);
  // Set ahead of setOptions, which then finds the flag unchanged and does not switch the slot a
  // second time.
  m_shownLoading = options.loading;
  m_leading->setCurrent(leadingSlot(), false);
  setOptions(std::move(options));
}

QWidget* VellLoadingButton::leadingSlot() const {
  if (!m_shownLoading) return new SizedBox({0, 0});
  auto* box = new SizedBox({kSpinnerSide + kSpinnerGap, kSpinnerSide});
  // The spinner's own default is the primary colour.
  auto* spinner = new Spinner(
      m_options.foregroundColor.value_or(ThemeProvider::colorSchemeOf(this).primary), box);
  const bool rtl = layoutDirection() == Qt::RightToLeft;
  // The slot is 16 + 8 = 24 wide. Right-to-left puts the spinner at x = 8 to 24, so the gap stays
  // on the side of the content.
  spinner->setGeometry(rtl ? kSpinnerGap : 0, 0, kSpinnerSide, kSpinnerSide);
  return box;
}

void VellLoadingButton::setOptions(Options options) {
  m_options = std::move(options);
  if (m_options.loading != m_shownLoading) {
    m_shownLoading = m_options.loading;
    m_leading->setCurrent(leadingSlot());
  }
  const AppTheme& theme = ThemeProvider::themeOf(this);
  const QColor color = m_options.foregroundColor.value_or(textButtonForeground(theme));
  applyWellContentStyle(m_content, color, theme);
  m_content->layout()->setContentsMargins(m_options.insets.value_or(insetsOf(12, 16)));

  VellWell::Options well;
  // An empty onTap is what disables the well; the caller's action stays in m_options meanwhile.
  if (!m_options.loading) well.onTap = m_options.onPressed;
  well.borderRadius = allCorners(16);
  well.color = m_options.backgroundColor;
  well.decoration = loadingDecoration(m_options.decoration);
  m_well->setOptions(std::move(well));
}

}  // namespace meridale
