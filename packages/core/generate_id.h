#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace meridale {

/// The 63 identifier characters in ascending character-code order; a character's index is its
/// digit value.
inline constexpr const char kIdAlphabet[] =
    "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ_abcdefghijklmnopqrstuvwxyz";

/// A source of uniformly random bytes.
using RandomByteSource = std::function<std::uint8_t()>;

/// One byte from the operating system's cryptographically secure source.
std::uint8_t systemRandomByte();

/// A new 20-character identifier: the current time in ms as 8 base-63 digits, then 12 random
/// characters. Identifiers of different milliseconds sort in time order.
std::string generateId();

/// The same, for a time in ms since the epoch (only its 8 lowest base-63 digits are written)
/// and a given random source. Draws until it has 12 unbiased bytes.
std::string generateId(std::int64_t nowMs, const RandomByteSource& randomByte);

}  // namespace meridale
