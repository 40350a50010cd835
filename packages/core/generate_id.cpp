/*
 * Builds identifiers from a time prefix and a random tail; the overload without parameters only
 * supplies the clock and the system's random bytes to the other one.
 */
#include "packages/core/generate_id.h"

#include <QRandomGenerator>
#include <chrono>

namespace meridale {

namespace {
constexpr int kBase = 63;
// 63^8 ms is roughly 7,800 years, so present-day times fit without losing high digits.
constexpr int kTimeDigits = 8;
constexpr int kRandomDigits = 12;
// 252 = 4 * 63: bytes from here on would favour the first characters.
constexpr int kFirstBiasedByte = 252;
}  // namespace

std::uint8_t systemRandomByte() {
  return static_cast<std::uint8_t>(QRandomGenerator::system()->generate() & 0xFF);
}

std::string generateId() {
  using namespace std::chrono;
  const auto now = floor<milliseconds>(system_clock::now()).time_since_epoch().count();
  return generateId(now, systemRandomByte);
}

std::string generateId(std::int64_t nowMs, const RandomByteSource& randomByte) {
  std::string id(kTimeDigits + kRandomDigits, '0');
  auto t = static_cast<std::uint64_t>(nowMs);
  // Filled from the right, lowest digit first: 64 is 1 * 63 + 1 and gives "00000011".
  for (int i = kTimeDigits - 1; i >= 0; --i) {
    id[i] = kIdAlphabet[t % kBase];
    t /= kBase;
  }
  for (int i = kTimeDigits; i < kTimeDigits + kRandomDigits;) {
    const std::uint8_t byte = randomByte();
    // A rejected byte leaves i unchanged, so the same position is drawn again.
    if (byte >= kFirstBiasedByte) continue;
    id[i++] = kIdAlphabet[byte % kBase];
  }
  return id;
}

}  // namespace meridale
