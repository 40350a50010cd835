/*
 * Derives a hash, a readable text and a cache key from the same four option fields, so a new field
 * has to be added to each of them.
 */
#include "packages/vell_logger/logger_options.h"

#include <functional>

namespace meridale {

namespace {
void combine(std::size_t& seed, std::size_t value) {
  // The running seed feeds into each step, which makes the result depend on the order of the
  // fields.
  seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}
}  // namespace

std::size_t LoggerOptions::hash() const {
  std::size_t seed = 0;
  combine(seed, static_cast<std::size_t>(mode));
  // Adding one keeps trace, whose value is 0, distinct from an unset level.
  combine(seed, minLevel ? static_cast<std::size_t>(*minLevel) + 1 : 0);
  combine(seed, std::hash<std::string>{}(tag));
  combine(seed, skipCrashReporting ? 1 : 0);
  return seed;
}

std::string LoggerOptions::toString() const {
  return "LoggerOptions(mode: " + meridale::toString(mode) +
         ", minLevel: " + (minLevel ? meridale::toString(*minLevel) : "null") + ", tag: " + tag +
         ", skipCrashReporting: " + (skipCrashReporting ? "true" : "false") + ")";
}

std::string LoggerOptions::cacheKey(std::string_view typeName) const {
  return std::string(typeName) + "|m=" + std::string(toName(mode)) +
         "|l=" + (minLevel ? std::string(toName(*minLevel)) : "null") + "|t=" + tag +
         "|s=" + (skipCrashReporting ? "true" : "false");
}

}  // namespace meridale
