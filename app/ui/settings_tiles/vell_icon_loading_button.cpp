/*
 * Shows either an icon or a spinner in a switcher inside a well. Options come in through
 * setOptions, which compares the wanted loading state with the one on show, has makeSlot build a
 * new widget when they differ, and then gives the well its action and shape. The constructor puts
 * in the first widget itself and then takes the same path.
 */
#include "app/ui/settings_tiles/vell_icon_loading_button.h"

#include <QHBoxLayout>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/kit/animated_switcher.h"
#include "app/ui/kit/spinner.h"
#include "app/ui/theme/theme_provider.h"

namespace meridale {

VellIconLoadingButton::VellIconLoadingButton(Options options, QWidget* parent) : QWidget(parent) {
  m_content = new QWidget;
  auto* row = new QHBoxLayout(m_content);
  row->setSpacing(0);
  m_switcher = new AnimatedSwitcher(AnimatedSwitcher::Transition::scaleFade, kSwitchMs, m_content);
  m_switcher->setCurve(Curves::easeOutQuart());
  m_switcher->setAnimatesSize(true);
  row->addWidget(m_switcher, 0, Qt::AlignCenter);
  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
  m_well = new VellWell(m_content, {}, this);
  outer->addWidget(m_well);

  m_options = std::move(options);
  // Must be set before makeSlot, which reads it to choose the widget. As it now matches the
  // options, the setOptions call below does not switch a second time.
  m_shownLoading = m_options.loading;
  m_switcher->setCurrent(makeSlot(), false);
  setOptions(m_options);
}

QWidget* VellIconLoadingButton::shown() const { return m_switcher->current(); }

QWidget* VellIconLoadingButton::makeSlot() const {
  const QColor color = m_options.color.value_or(ThemeProvider::themeOf(this).icon);
  if (m_shownLoading) {
    auto* box = new QWidget;
    box->setFixedSize(kSpinnerBox, kSpinnerBox);
    auto* spinner = new Spinner(color, box);
    spinner->setGeometry(0, 0, kSpinnerBox, kSpinnerBox);
    return box;
  }
  QWidget* icon = m_options.icon ? m_options.icon() : new QWidget;
  // Only a KitIcon is sized and tinted here; another picture keeps its own look. Without an icon
  // function an empty widget stands in, so the switcher still gets one.
  if (auto* glyph = qobject_cast<KitIcon*>(icon)) {
    glyph->setIconSize(kIconSize);
    glyph->setColor(color);
  }
  return icon;
}

void VellIconLoadingButton::setOptions(Options options) {
  m_options = std::move(options);
  // Compared with m_shownLoading because m_options has already been overwritten.
  if (m_options.loading != m_shownLoading) {
    m_shownLoading = m_options.loading;
    m_switcher->setCurrent(makeSlot());
  }
  m_content->layout()->setContentsMargins(m_options.insets);

  VellWell::Options well;
  // While loading the action is left empty, so a second tap cannot start it again.
  if (!m_options.loading) well.onTap = m_options.onPressed;
  well.color = m_options.backgroundColor;
  WellDecoration shape;
  shape.radii = allCorners(kRadius);
  well.decoration = shape;
  m_well->setOptions(std::move(well));
}

}  // namespace meridale
