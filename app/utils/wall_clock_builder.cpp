/*
 * Shows whatever widget the callback makes for the clock's time, calling it again on each tick and
 * deleting the previous widget when a different one comes back.
 */
#include "app/utils/wall_clock_builder.h"

#include <QVBoxLayout>

namespace meridale {

WallClockBuilder::WallClockBuilder(WallClockMode mode, Builder builder, bool follow,
                                   QWidget* parent)
    : QWidget(parent),
      WallClockStateMixin(this),
      m_mode(mode),
      m_builder(std::move(builder)),
      m_follow(follow) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // Needs m_mode and m_follow already set, since the mixin reads them through the overrides.
  initWallClock();
  build();
}

WallClockBuilder::~WallClockBuilder() { disposeWallClock(); }

void WallClockBuilder::wallClockChanged() { build(); }

void WallClockBuilder::build() {
  QWidget* made = m_builder(this, currentTime());
  if (made == m_content) return;
  delete m_content;
  m_content = made;
  if (made) layout()->addWidget(made);
}

}  // namespace meridale
