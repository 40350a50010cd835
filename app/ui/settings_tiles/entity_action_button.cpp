#include "app/ui/settings_tiles/entity_action_button.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/ui/elements/kit_icon.h"
#include "app/ui/elements/vell_well.h"
#include "app/ui/scaffold/text_style.h"

namespace meridale {

EntityActionButton::EntityActionButton(Options options, QWidget* parent) : QWidget(parent) {
  auto* content = new QWidget;
  auto* row = new QHBoxLayout(content);
  row->setContentsMargins(16, 12, 16, 12);
  row->setSpacing(kGap);
  // Without a colour both take the palette's text colour, so they follow the surroundings.
  m_icon = new KitIcon(options.icon, kIconSize, options.color.value_or(QColor()), content);
  row->addWidget(m_icon, 0, Qt::AlignVCenter);
  auto* label = new QLabel(options.label, content);
  if (options.color) applyTextColor(label, *options.color);
  row->addWidget(label, 1);

  auto* outer = new QHBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  // As tall as its content, also where a column has room to spare.
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Maximum);
  VellWell::Options well;
  well.onTap = std::move(options.onTap);
  well.borderRadius = allCorners(0);
  WellDecoration square;
  square.radii = allCorners(0);
  well.decoration = square;
  m_well = new VellWell(content, std::move(well), this);
  outer->addWidget(m_well);
}

}  // namespace meridale
