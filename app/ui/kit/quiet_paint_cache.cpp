/*
 * Runs a release callback once painting has paused, through a single-shot timer that each paint
 * restarts, and trims the heap only if something was dropped.
 */
#include "app/ui/kit/quiet_paint_cache.h"

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace meridale {

void returnFreedPictures() {
#ifdef __GLIBC__
  malloc_trim(0);
#endif
}

QuietPaintCache::QuietPaintCache(QObject* owner, std::function<bool()> release) {
  m_timer.setSingleShot(true);
  m_timer.setInterval(kQuietPaintCacheKept);
  QObject::connect(&m_timer, &QTimer::timeout, owner, [release = std::move(release)] {
    if (release()) returnFreedPictures();
  });
}

}  // namespace meridale
