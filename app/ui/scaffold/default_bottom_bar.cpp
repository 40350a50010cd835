/*
 * Lays the bar out as one row whose widths come from the stretch factors 1, 2 and 1. A 400-pixel
 * bar splits into 100, 200 and 100, or into 200 and 200 without a title. The constructor makes the
 * start slot before it calls setLeading, because that method inserts into the slot's layout; later
 * calls swap the view in the same place.
 */
#include "app/ui/scaffold/default_bottom_bar.h"

#include <QHBoxLayout>
#include <QLabel>

#include "app/ui/theme/theme_provider.h"

namespace meridale {

namespace {

// A slot sized by its stretch alone, so the proportions hold whatever its content asks.
QWidget* slot(QWidget* parent) {
  auto* widget = new QWidget(parent);
  widget->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
  auto* row = new QHBoxLayout(widget);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);
  return widget;
}

}  // namespace

DefaultBottomBar::DefaultBottomBar(Options options, QWidget* parent) : QWidget(parent) {
  auto* row = new QHBoxLayout(this);
  row->setContentsMargins(0, 0, 0, 0);
  row->setSpacing(0);

  m_start = slot(this);
  // Stays behind the leading view, which setLeading inserts at index 0, and so holds that view at
  // the start edge.
  static_cast<QHBoxLayout*>(m_start->layout())->addStretch();
  setLeading(options.leading);
  row->addWidget(m_start, 1);

  if (!options.title.isEmpty()) {
    m_title = new QLabel(options.title, this);
    // Ignoring the label's own width keeps a long title from squeezing the side slots.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_title->setAlignment(Qt::AlignCenter);
    m_title->setAccessibleName(options.title);
    QFont font(ThemeProvider::themeOf(this).fontFamily);
    font.setPixelSize(int(kTitleSize));
    m_title->setFont(font);
    row->addWidget(m_title, 2);
  }

  m_end = slot(this);
  auto* actions = static_cast<QHBoxLayout*>(m_end->layout());
  actions->addStretch();
  for (QWidget* action : options.actions) actions->addWidget(action, 0, Qt::AlignVCenter);
  row->addWidget(m_end, 1);
}

void DefaultBottomBar::setLeading(QWidget* leading) {
  // Deleting the old view also takes it out of the slot's layout; with none set, this does
  // nothing.
  delete m_leading;
  m_leading = leading;
  if (leading)
    static_cast<QHBoxLayout*>(m_start->layout())->insertWidget(0, leading, 0, Qt::AlignVCenter);
}

}  // namespace meridale
