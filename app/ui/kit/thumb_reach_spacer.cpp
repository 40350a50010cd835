/*
 * Fixes its height once, at construction, leaving only the width to the layout; a minHeight of 10
 * gives 24, and 80 gives 80.
 */
#include "app/ui/kit/thumb_reach_spacer.h"

#include <algorithm>

namespace meridale {

ThumbReachSpacer::ThumbReachSpacer(int minHeight, QWidget* parent) : QWidget(parent) {
  setFixedHeight(heightOf(minHeight));
  setMinimumWidth(0);
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

int ThumbReachSpacer::heightOf(int minHeight) { return std::max(minHeight, 24); }

}  // namespace meridale
