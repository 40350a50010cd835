#include "app/ui/theme/seeded_draw.h"

#include <array>
#include <cstddef>

namespace meridale {

namespace {

constexpr std::size_t kStateWords = 624;  // std::mt19937's n
constexpr std::size_t kShift = 397;       // its m

quint32 mixed(quint32 x) { return x ^ (x >> 27); }

constexpr std::size_t kSeqT = 11, kSeqP = (kStateWords - kSeqT) / 2, kSeqQ = kSeqP + kSeqT;

// Runs `step(k, k - 1, k + p, k + q)` for k over the words, the indices modulo n, in ranges
// that need no modulo.
template <typename Step>
void overWords(Step step) {
  constexpr std::size_t n = kStateWords, p = kSeqP, q = kSeqQ;
  step(0, n - 1, p, q);
  for (std::size_t k = 1; k < n - q; ++k) step(k, k - 1, k + p, k + q);
  for (std::size_t k = n - q; k < n - p; ++k) step(k, k - 1, k + p, k + q - n);
  for (std::size_t k = n - p; k < n; ++k) step(k, k - 1, k + p - n, k + q - n);
}

// std::seed_seq{seed}.generate() over the engine's 624 words, as the standard gives it
// (s = 1, so m = n, t = 11, p = 306, q = 317).
std::array<quint32, kStateWords> seedSequence(quint32 seed) {
  std::array<quint32, kStateWords> b;
  b.fill(0x8b8b8b8bu);
  overWords([&](std::size_t k, std::size_t before, std::size_t kp, std::size_t kq) {
    const quint32 r1 = 1664525u * mixed(b[k] ^ b[kp] ^ b[before]);
    const quint32 r2 = r1 + (k == 0 ? 1u : k == 1 ? 1u + seed : quint32(k));
    b[kp] += r1;
    b[kq] += r2;
    b[k] = r2;
  });
  overWords([&](std::size_t k, std::size_t before, std::size_t kp, std::size_t kq) {
    const quint32 r3 = 1566083941u * mixed(b[k] + b[kp] + b[before]);
    const quint32 r4 = r3 - quint32(k);
    b[kp] ^= r3;
    b[kq] ^= r4;
    b[k] = r4;
  });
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
