#pragma once

#include <string_view>
#include <type_traits>

namespace meridale {

/// The logger name of a type: its class name as written, without namespaces
/// ("AppManager"); "dynamic" for `void`, the type of calls that give none.
template <typename T>
constexpr std::string_view loggerNameOf() {
  if constexpr (std::is_void_v<T>) {
    return "dynamic";
  } else {
    // g++ spells it "... [with T = meridale::AppManager; std::string_view = ...]".
    constexpr std::string_view pretty = __PRETTY_FUNCTION__;
    constexpr std::size_t start = pretty.find("T = ") + 4;
    constexpr std::string_view full =
        pretty.substr(start, pretty.find_first_of(";]", start) - start);
    std::size_t cut = 0;
    int depth = 0;
    for (std::size_t i = 0; i + 1 < full.size(); ++i) {
      if (full[i] == '<') ++depth;
      if (full[i] == '>') --depth;
      if (depth == 0 && full[i] == ':' && full[i + 1] == ':') cut = i + 2;
    }
    return full.substr(cut);
  }
}

}  // namespace meridale
