#include "app/ui/theme/seeded_draw.h"

#include <array>
#include <cstddef>

namespace meridale {

namespace {

constexpr std::size_t kStateWords = 624;  // std::mt19937's n
constexpr std::size_t kShift = 397;       // its m

quint32 mixed(quint32 x) { return x ^ (x >> 27); }

// std::seed_seq{seed}.generate() over the engine's 624 words, as the standard gives it
// (s = 1, so m = n, t = 11, p = 306, q = 317).
std::array<quint32, kStateWords> seedSequence(quint32 seed) {
  constexpr std::size_t n = kStateWords, t = 11, p = (n - t) / 2, q = p + t;
  std::array<quint32, kStateWords> b;
  b.fill(0x8b8b8b8bu);
  for (std::size_t k = 0; k < n; ++k) {
    const quint32 r1 = 1664525u * mixed(b[k] ^ b[(k + p) % n] ^ b[(k + n - 1) % n]);
    const quint32 r2 = r1 + (k == 0 ? 1u : k == 1 ? 1u + seed : quint32(k));
    b[(k + p) % n] += r1;
    b[(k + q) % n] += r2;
    b[k] = r2;
  }
  for (std::size_t k = 0; k < n; ++k) {
    const quint32 r3 = 1566083941u * mixed(b[k] + b[(k + p) % n] + b[(k + n - 1) % n]);
    const quint32 r4 = r3 - quint32(k);
    b[(k + p) % n] ^= r3;
    b[(k + q) % n] ^= r4;
    b[k] = r4;
  }
  return b;
}

}  // namespace

quint32 seededBoundedDraw(quint32 seed, quint32 bound) {
  const std::array<quint32, kStateWords> x = seedSequence(seed);
  // An all-zero state is replaced as the engine does; the first output then twists word 0.
  bool zero = (x[0] & 0x80000000u) == 0;
  for (std::size_t i = 1; zero && i < kStateWords; ++i) zero = x[i] == 0;
  const quint32 first = zero ? 0x80000000u : x[0];
  const quint32 y = (first & 0x80000000u) | (x[1] & 0x7fffffffu);
  quint32 z = x[kShift] ^ (y >> 1) ^ ((y & 1u) ? 0x9908b0dfu : 0u);
  z ^= z >> 11;
  z ^= (z << 7) & 0x9d2c5680u;
  z ^= (z << 15) & 0xefc60000u;
  z ^= z >> 18;
  // QRandomGenerator::bounded: the output scaled into [0, bound).
  return quint32((quint64(z) * bound) >> 32);
}

}  // namespace meridale
