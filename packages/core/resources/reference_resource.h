#pragma once

#include <nlohmann/json.hpp>

namespace meridale {

/// Parses one of the compiled-in reference table files (":/meridale/reference/<fileName>").
/// Throws std::runtime_error when the file is missing or is not JSON, which only a broken
/// build can cause.
nlohmann::ordered_json readReferenceResource(const char* fileName);

}  // namespace meridale
