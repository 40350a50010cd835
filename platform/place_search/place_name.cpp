/*
 * Builds the folded form in which place names are compared, and the upper end of the byte range
 * that a prefix search scans.
 */
#include "platform/place_search/place_name.h"

#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace meridale {

std::string normalizePlaceName(std::string_view name) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
  const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
  icu::UnicodeString text = icu::UnicodeString::fromUTF8(
      icu::StringPiece(name.data(), static_cast<int32_t>(name.size())));
  if (U_FAILURE(status)) return {};
  // Full case folding can lengthen the text: "ß" becomes "ss".
  text.foldCase();
  icu::UnicodeString decomposed = nfd->normalize(text, status);
  icu::UnicodeString stripped;
  for (int32_t i = 0; i < decomposed.length();) {
    const UChar32 c = decomposed.char32At(i);
    // Decomposing has split "ã" into "a" and a combining tilde, so dropping the mark leaves the
    // bare letter.
    if (u_charType(c) != U_NON_SPACING_MARK) stripped.append(c);
    i += U16_LENGTH(c);
  }
  // Joins again what decomposing split but the loop kept, such as Hangul syllables.
  icu::UnicodeString composed = nfc->normalize(stripped, status);
  std::string out;
  if (U_FAILURE(status)) return out;
  composed.toUTF8String(out);
  return out;
}

std::string prefixUpperBound(std::string_view prefix) {
  // UTF-8 never holds 0xFF, so appending it bounds every continuation of the prefix.
  if (prefix.empty()) return {};
  std::string upper(prefix);
  upper.push_back('\xFF');
  return upper;
}

}  // namespace meridale
