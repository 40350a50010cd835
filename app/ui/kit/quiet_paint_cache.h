#pragma once

#include <chrono>

namespace meridale {

// How long a view keeps a picture of what it painted once it paints no more. The pictures
// save the frames of a scroll, a drag or an animation; a still page repaints a few times a
// minute at most, and its cards' pictures would hold a few hundred kB each for nothing.
inline constexpr std::chrono::milliseconds kQuietPaintCacheKept{3000};

// Hands the heap's free pages back to the system after a view let go of its pictures: they
// lie between live blocks, where the allocator keeps them mapped.
void returnFreedPictures();

}  // namespace meridale
