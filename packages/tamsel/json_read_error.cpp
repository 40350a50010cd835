/*
 * Composes the message of a failed record read and keeps its three parts.
 */
#include "packages/tamsel/json_read_error.h"

namespace meridale {

namespace {

std::string describe(const std::string& record, const std::string& key, const std::string& cause) {
  if (key.empty()) return "Cannot read " + record + ": " + cause;
  return "Cannot read " + record + " at \"" + key + "\": " + cause;
}

}  // namespace

// The base is built first, so describe reads the strings before the members move them away.
JsonReadError::JsonReadError(std::string record, std::string key, std::string cause)
    : std::runtime_error(describe(record, key, cause)),
      m_record(std::move(record)),
      m_key(std::move(key)),
      m_cause(std::move(cause)) {}

}  // namespace meridale
