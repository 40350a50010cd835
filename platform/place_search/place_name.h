#pragma once

#include <string>
#include <string_view>

namespace meridale {

/// The form place names are indexed and searched by: Unicode case folded, diacritics removed
/// ("São Paulo" and "SAO PAULO" both give "sao paulo"), other characters kept. UTF-8 in and out;
/// invalid UTF-8 becomes replacement characters.
std::string normalizePlaceName(std::string_view name);

/// The text just above every text that starts with `prefix` in byte order, for a range scan
/// `prefix <= x < upper`; empty for an empty prefix (no upper bound).
std::string prefixUpperBound(std::string_view prefix);

}  // namespace meridale
