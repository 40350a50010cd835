/*
 * Wraps a caller's widget as a dropdown row, passing clicks through to the widget behind it and
 * stretching the child across the row.
 */
#include "app/ui/dropdown/custom_dropdown_menu_item.h"

#include <QHBoxLayout>

namespace meridale {

CustomDropdownMenuItem::CustomDropdownMenuItem(QString value, QWidget* child, QString label,
                                               QWidget* parent)
    : QWidget(parent), m_value(std::move(value)), m_label(std::move(label)), m_child(child) {
  // The row's own surface decides the cursor; hovering changes nothing here.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setMinimumHeight(kMinimumHeight);
  QFont font = this->font();
  font.setPixelSize(int(kFontSize));
  setFont(font);
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  // The layout reparents the child to this row; a null child leaves the row empty.
  if (child) row->addWidget(child, 1, Qt::AlignLeading | Qt::AlignVCenter);
}

}  // namespace meridale
