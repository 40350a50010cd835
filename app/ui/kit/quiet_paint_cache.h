#pragma once

#include <QTimer>
#include <chrono>
#include <functional>

namespace meridale {

// How long a view keeps a picture of what it painted once it paints no more. The pictures
// save the frames of a scroll, a drag or an animation; a still page repaints a few times a
// minute at most, and its cards' pictures would hold a few hundred kB each for nothing.
inline constexpr std::chrono::milliseconds kQuietPaintCacheKept{3000};

// Hands the heap's free pages back to the system after a view let go of its pictures: they
// lie between live blocks, where the allocator keeps them mapped.
void returnFreedPictures();

// Lets a view's pictures go once it has painted nothing for kQuietPaintCacheKept.
class QuietPaintCache {
 public:
  // `release` drops the pictures and says whether it held any; it runs on `owner`'s thread.
  QuietPaintCache(QObject* owner, std::function<bool()> release);

  // At each paint: the wait starts again.
  void painted() { m_timer.start(); }

 private:
  QTimer m_timer;
};

}  // namespace meridale
