// Log lines and keys shared by the files that make up AppManager.
#pragma once

#include <optional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app/services/app_manager/app_manager.h"
#include "packages/vell_logger/vell_logger.h"

namespace meridale {

namespace app_manager_log {

/// Where the signed-in uid is remembered between launches.
inline constexpr const char* kLastUidKey = "last_uid";

inline void info(std::string_view method, std::string_view message,
                 std::optional<nlohmann::ordered_json> data = {}) {
  VellLogger::info<AppManager>(message, {.data = std::move(data), .method = method});
}

inline void debug(std::string_view method, std::string_view message,
                  std::optional<nlohmann::ordered_json> data = {}) {
  VellLogger::debug<AppManager>(message, {.data = std::move(data), .method = method});
}

inline void warning(std::string_view method, std::string_view message,
                    std::optional<nlohmann::ordered_json> data = {}) {
  VellLogger::warning<AppManager>(message, {.data = std::move(data), .method = method});
}

}  // namespace app_manager_log
}  // namespace meridale
