/*
 * Holds one child widget in two prebuilt layouts and moves it between them as the width crosses
 * the breakpoint. The constructor builds both and starts narrow; resizeEvent picks the mode, and
 * applyLayout re-parents the child and swaps which half is visible. m_wide records which half
 * holds the child, so the move happens on a change of mode and not on every resize.
 */
#include "app/ui/auth/responsive_page.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QScrollArea>
#include <QVBoxLayout>

#include "app/ui/kit/scroll_area_focus.h"

namespace meridale {

ResponsivePage::ResponsivePage(QWidget* child, Options options, QWidget* parent)
    : QWidget(parent),
      m_options(options),
      m_child(child),
      m_narrowCell(new QWidget(this)),
      m_wideRow(new QWidget(this)),
      m_wideCell(new QWidget),
      m_scroll(new QScrollArea) {
  auto* stack = new QVBoxLayout(this);
  stack->setContentsMargins(0, 0, 0, 0);
  stack->addWidget(m_narrowCell);
  stack->addWidget(m_wideRow);
  auto* narrow = new QVBoxLayout(m_narrowCell);
  narrow->setContentsMargins(0, 0, 0, 0);

  auto* row = new QHBoxLayout(m_wideRow);
  row->setContentsMargins(0, 0, 0, 0);
  row->addStretch();
  row->addWidget(m_scroll, m_options.contentFlex);
  row->addStretch();
  m_scroll->setFrameShape(QFrame::NoFrame);
  m_scroll->setWidgetResizable(true);
  m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  m_scroll->viewport()->setAutoFillBackground(false);
  m_scroll->setWidget(m_wideCell);
  focusOnlyWhenScrollable(m_scroll);
  m_wideCell->setAutoFillBackground(false);
  auto* cell = new QVBoxLayout(m_wideCell);
  cell->setContentsMargins(0, 0, 0, 0);
  // The two stretches leave index 1 between them for applyLayout to insert the child, which
  // centres it vertically when there is spare height.
  cell->addStretch();
  cell->addStretch();

  m_child->setParent(m_narrowCell);
  narrow->addWidget(m_child);
  m_wideRow->hide();
}

void ResponsivePage::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The comparison is strict: with a breakpoint of 800, a width of 800 stays narrow and 801 turns
  // wide.
  const bool wide = event->size().width() > m_options.breakpoint;
  if (wide != m_wide) applyLayout(wide);
  if (m_wide) {
    const int available = event->size().width();
    // With a maxWidth of 1200, a page 1500 wide gets a 1200 row and a page 1000 wide gets a 1000
    // row.
    const int rowWidth = int(std::min<double>(available, m_options.maxWidth.value_or(available)));
    m_scroll->setFixedWidth(rowWidth);
    m_child->setMaximumWidth(int(m_options.breakpoint));
  }
}

void ResponsivePage::applyLayout(bool wide) {
  m_wide = wide;
  if (wide) {
    auto* cell = static_cast<QVBoxLayout*>(m_wideCell->layout());
    cell->insertWidget(1, m_child, 0, Qt::AlignHCenter);
  } else {
    m_child->setMaximumWidth(QWIDGETSIZE_MAX);
    m_narrowCell->layout()->addWidget(m_child);
  }
  // Qt hides a widget when its parent changes, so the child must be shown again.
  m_child->show();
  m_narrowCell->setVisible(!wide);
  m_wideRow->setVisible(wide);
}

}  // namespace meridale
