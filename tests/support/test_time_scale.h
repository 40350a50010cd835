#pragma once

namespace meridale::test {

// How many times slower a sanitized build runs. A wait on a real process, socket or server is
// written for a plain build and multiplied by this; the build sets it.
#ifdef MERIDALE_TEST_TIME_SCALE
inline constexpr int kTimeScale = MERIDALE_TEST_TIME_SCALE;
#else
inline constexpr int kTimeScale = 1;
#endif

}  // namespace meridale::test
