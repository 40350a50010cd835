/*
 * Checks JSON text and then reads it with code that relies on the check. isValue walks the whole
 * text with a Checker, which tests grammar, escapes, UTF-8, number range and nesting depth without
 * building values. After that, build makes a JSON tree, while members, skipValue and unescape cut
 * single parts out of the text. These readers do little or no testing of their own, so text has to
 * pass isValue before it reaches them. The check and the readers share the small character
 * helpers, and both sides must agree on what a string and a number look like.
 */
#include "packages/tamsel/json_scan.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace meridale::json_scan {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Returns -1 for a character that is no hex digit; hex4 tests for it, hexAt does not.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The bytes a string holds as they are: not a quote, a backslash, a control character or the
// start of a multi-byte sequence.
constexpr std::array<bool, 256> kPlain = [] {
  std::array<bool, 256> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[std::size_t(c)] = c != '"' && c != '\\';
  return plain;
}();

// A checker over one text; each step returns false at the first fault.
class Checker {
 public:
  explicit Checker(std::string_view text) : m_text(text) {}

  // Keeps the open containers in a string instead of recursing, so deep input uses no call stack.
  // For {"a":[1]} it pushes '{', reads the key, pushes '[', reads 1, then pops at ']' and at '}'
  // and returns true with nothing open. It stops right after the value, so the caller must look at
  // what follows.
  bool value(int maxDepth) {
    // The open containers, innermost last: '{' or '['.
    std::string open;
    while (true) {
      skipSpace();
      if (atEnd()) return false;
      const char c = peek();
      if (c == '{' || c == '[') {
        // Tested before the push, so maxDepth counts the new container, even an empty one: with a
        // limit of 1, [] passes and [[]] fails. A limit of 0 leaves only scalars.
        if (int(open.size()) >= maxDepth) return false;
        ++m_pos;
        skipSpace();
        const char close = c == '{' ? '}' : ']';
        // Text that ends here is also pushed; the key or the next round then finds the end and
        // fails.
        if (atEnd() || peek() != close) {
          open.push_back(c);
          if (c == '{' && !key()) return false;
          continue;  // the first value inside
        }
        ++m_pos;  // an empty one
      } else if (!scalar()) {
        return false;
      }
      // After a value: close containers, or a comma and the next value.
      while (true) {
        if (open.empty()) return true;
        skipSpace();
        if (atEnd()) return false;
        const char next = peek();
        const char top = open.back();
        if (next == ',') {
          ++m_pos;
          // An object needs another key after a comma, and an array goes back for a value. A
          // trailing comma fails either way, since a closing bracket is neither.
          if (top == '{' && !key()) return false;
          break;
        }
        // The closing bracket must match the innermost open one, so [1} is refused here.
        if (next != (top == '{' ? '}' : ']')) return false;
        ++m_pos;
        open.pop_back();
      }
    }
  }

  // Without this step a text such as "1 2" would pass, because value() ends after the 1.
  bool atEndAfterSpace() {
    skipSpace();
    return atEnd();
  }

 private:
  bool atEnd() const { return m_pos >= m_text.size(); }
  char peek() const { return m_text[m_pos]; }
  unsigned char byteAt(std::size_t at) const {
    // Past the end it gives 0, which is no backslash, no 'u' and no continuation byte, so a
    // sequence cut off by the end fails the ordinary comparisons.
    return at < m_text.size() ? static_cast<unsigned char>(m_text[at]) : 0;
  }
  void skipSpace() {
    while (!atEnd() && isSpace(peek())) ++m_pos;
  }

  bool key() {
    skipSpace();
    if (atEnd() || peek() != '"' || !string()) return false;
    skipSpace();
    if (atEnd() || peek() != ':') return false;
    ++m_pos;
    return true;
  }

  bool scalar() {
    const char c = peek();
    if (c == '"') return string();
    if (c == 't') return literal("true");
    if (c == 'f') return literal("false");
    if (c == 'n') return literal("null");
    if (c == '-' || isDigit(c)) return number();
    return false;
  }

  bool literal(std::string_view word) {
    // Only the word itself is compared; in "truex" the x is left over and fails in the step that
    // follows the value.
    if (m_text.substr(m_pos, word.size()) != word) return false;
    m_pos += word.size();
    return true;
  }

  std::size_t digits() {
    const std::size_t start = m_pos;
    while (!atEnd() && isDigit(peek())) ++m_pos;
    return m_pos - start;
  }

  bool number() {
    const std::size_t start = m_pos;
    if (peek() == '-') ++m_pos;
    if (atEnd()) return false;
    std::size_t count = 0;
    // A leading zero stands alone: in 01 the 1 stays unread and is refused by whatever comes next.
    if (peek() == '0') {
      ++m_pos;
      count = 1;
    } else {
      count = digits();
      if (count == 0) return false;
    }
    bool real = false;
    if (!atEnd() && peek() == '.') {
      ++m_pos;
      // A point needs at least one digit after it, so "1." fails; the exponent has the same rule.
      if (digits() == 0) return false;
      real = true;
    }
    if (!atEnd() && (peek() == 'e' || peek() == 'E')) {
      ++m_pos;
      if (!atEnd() && (peek() == '+' || peek() == '-')) ++m_pos;
      if (digits() == 0) return false;
      real = true;
    }
    // nlohmann refuses a number that overflows a double; short integers never do.
    if (!real && count <= 18) return true;
    // Only numbers with a fraction, an exponent or at least 19 digits get here and pay for a real
    // conversion.
    const std::string_view text = m_text.substr(start, m_pos - start);
    double parsed = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), parsed);
    if (error == std::errc() && end == text.data() + text.size()) return std::isfinite(parsed);
    // Out of range: an underflow reads as zero, an overflow is refused; nlohmann decides.
    return !nlohmann::ordered_json::parse(text, nullptr, false).is_discarded();
  }

  // At the opening quote; past the closing one when the string reads.
  bool string() {
    ++m_pos;
    while (true) {
      // The common run of plain characters first.
      while (m_pos < m_text.size() && kPlain[static_cast<unsigned char>(m_text[m_pos])]) ++m_pos;
      if (atEnd()) return false;
      const auto c = static_cast<unsigned char>(peek());
      if (c == '"') {
        ++m_pos;
        return true;
      }
      // Raw control characters, a line break among them, are allowed only as escapes.
      if (c < 0x20) return false;
      if (c == '\\') {
        if (!escape()) return false;
      } else if (!utf8()) {
        return false;
      }
    }
  }

  // Gives -1 both for a bad digit and for too few characters. As -1 lies below 0xDC00, the range
  // test on a low surrogate refuses it too.
  int hex4(std::size_t at) const {
    if (at + 4 > m_text.size()) return -1;
    int code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = hexValue(m_text[at + i]);
      if (digit < 0) return -1;
      code = code * 16 + digit;
    }
    return code;
  }

  bool escape() {
    ++m_pos;
    if (atEnd()) return false;
    const char c = peek();
    switch (c) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't':
        ++m_pos;
        return true;
      default:
        break;
    }
    if (c != 'u') return false;
    const int code = hex4(m_pos + 1);
    if (code < 0) return false;
    // Steps over the 'u' and its four digits.
    m_pos += 5;
    if (code >= 0xDC00 && code <= 0xDFFF) return false;  // a low surrogate alone
    // Outside the surrogate range the code is a whole character by itself.
    if (code < 0xD800 || code > 0xDBFF) return true;
    // A high surrogate needs its low one straight after.
    if (byteAt(m_pos) != '\\' || byteAt(m_pos + 1) != 'u') return false;
    const int low = hex4(m_pos + 2);
    if (low < 0xDC00 || low > 0xDFFF) return false;
    // Steps over the second escape: backslash, 'u' and four digits.
    m_pos += 6;
    return true;
  }

  // One UTF-8 sequence of two to four bytes, as RFC 3629 allows it.
  bool utf8() {
    const unsigned char lead = byteAt(m_pos);
    const auto in = [](unsigned char b, unsigned char low, unsigned char high) {
      return b >= low && b <= high;
    };
    const unsigned char b1 = byteAt(m_pos + 1);
    // A length of 0 stands for a refused sequence. The lead bytes 0x80 to 0xC1 and those above
    // 0xF4 match no branch and keep it.
    std::size_t length = 0;
    if (in(lead, 0xC2, 0xDF)) {
      length = in(b1, 0x80, 0xBF) ? 2 : 0;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      // The second byte carries the special cases: after 0xE0 a low one would be an overlong form,
      // and after 0xED a high one would encode a surrogate.
      const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;
      const unsigned char high = lead == 0xED ? 0x9F : 0xBF;
      length = in(b1, low, high) && in(byteAt(m_pos + 2), 0x80, 0xBF) ? 3 : 0;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      // Here the narrower bounds shut out overlong forms after 0xF0 and codes above 0x10FFFF after
      // 0xF4.
      const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
      const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;
      length = in(b1, low, high) && in(byteAt(m_pos + 2), 0x80, 0xBF) &&
                       in(byteAt(m_pos + 3), 0x80, 0xBF)
                   ? 4
                   : 0;
    }
    if (length == 0 || m_pos + length > m_text.size()) return false;
    m_pos += length;
    return true;
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
};

// Puts the high bits in the lead byte and six bits in each following one: 0x20AC becomes E2 82 AC.
void appendUtf8(std::string& out, unsigned code) {
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
}

// Past the quote that closes the string opening at `at`: the next quote not escaped, found with
// memchr, since cached records are long strings.
std::size_t skipString(std::string_view text, std::size_t at) {
  ++at;
  while (at < text.size()) {
    const void* found = std::memchr(text.data() + at, '"', text.size() - at);
    // Without a closing quote the string is taken to run to the end of the text.
    if (!found) return text.size();
    const std::size_t quote = std::size_t(static_cast<const char*>(found) - text.data());
    // An odd run of backslashes before the quote escapes it, an even run is made of escaped
    // backslashes: a\" goes on, a\\" ends. The count stops at `at`, so it does not reach back over
    // the opening quote or an earlier one.
    std::size_t slashes = 0;
    while (quote - slashes > at && text[quote - slashes - 1] == '\\') ++slashes;
    at = quote + 1;
    if (slashes % 2 == 0) return at;
  }
  return text.size();
}

// Tests neither the length nor the digits, so four hex digits must stand at `at`.
unsigned hexAt(std::string_view text, std::size_t at) {
  unsigned code = 0;
  for (std::size_t i = 0; i < 4; ++i) code = code * 16 + unsigned(hexValue(text[at + i]));
  return code;
}

}  // namespace

// maxDepth also bounds the recursion of a later build() on the same text.
bool isValue(std::string_view text, int maxDepth) {
  Checker checker(text);
  return checker.value(maxDepth) && checker.atEndAfterSpace();
}

// Finds the end of the value that starts at `from`, which must be its first character and not a
// space. It only counts brackets, treating both kinds alike, which is enough once the text is
// checked. In [[1],2],3 the depth goes 1, 2, 1, 0 and the result is 7, the position of the comma
// after the outer array.
std::size_t skipValue(std::string_view text, std::size_t from) {
  std::size_t at = from;
  if (at >= text.size()) return at;
  if (text[at] == '"') return skipString(text, at);
  int depth = 0;
  while (at < text.size()) {
    const char c = text[at];
    if (c == '"') {
      // Strings are jumped over whole, so brackets and commas inside them do not count.
      at = skipString(text, at);
      continue;
    }
    if (c == '{' || c == '[') {
      ++depth;
    } else if (c == '}' || c == ']') {
      // At depth 0 this bracket belongs to the enclosing container and ends a bare scalar: in
      // {"a":1} the value from 5 ends at 6.
      if (depth == 0) return at;
      if (--depth == 0) return at + 1;
    } else if (depth == 0 && (c == ',' || isSpace(c))) {
      return at;
    }
    ++at;
  }
  return at;
}

// Takes the literal with its quotes and copies the runs between escapes in one piece. The escapes
// must be valid, since the characters after a backslash are read without a test.
std::string unescape(std::string_view literal) {
  std::string out;
  out.reserve(literal.size());
  const std::string_view inner = literal.substr(1, literal.size() >= 2 ? literal.size() - 2 : 0);
  std::size_t at = 0;
  while (at < inner.size()) {
    const std::size_t slash = inner.find('\\', at);
    if (slash == std::string_view::npos) {
      out.append(inner.substr(at));
      break;
    }
    out.append(inner.substr(at, slash - at));
    const char c = inner[slash + 1];
    at = slash + 2;
    switch (c) {
      case 'b':
        out += '\b';
        break;
      case 'f':
        out += '\f';
        break;
      case 'n':
        out += '\n';
        break;
      case 'r':
        out += '\r';
        break;
      case 't':
        out += '\t';
        break;
      case 'u': {
        // `at` already stands on the first hex digit, behind the 'u'.
        unsigned code = hexAt(inner, at);
        at += 4;
        if (code >= 0xD800 && code <= 0xDBFF) {
          // The added 2 passes the backslash and 'u' of the low half. Each half carries ten bits:
          // D83D and DE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
          const unsigned low = hexAt(inner, at + 2);
          at += 6;
          code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        }
        appendUtf8(out, code);
        break;
      }
      default:
        out += c;  // '"', '\\' and '/'
    }
  }
  return out;
}

// Lists the top-level members in text order, with keys unescaped and values as raw JSON text. The
// values are views into `object`, whose characters must outlive the result. A repeated key is
// listed each time, unlike in build(). Text that does not open with '{' gives an empty list.
std::vector<std::pair<std::string, std::string_view>> members(std::string_view object) {
  std::vector<std::pair<std::string, std::string_view>> found;
  std::size_t at = 0;
  const auto skipSpace = [&] {
    while (at < object.size() && isSpace(object[at])) ++at;
  };
  skipSpace();
  if (at >= object.size() || object[at] != '{') return found;
  ++at;
  while (true) {
    skipSpace();
    // An empty object also leaves here, as its '}' is no quote.
    if (at >= object.size() || object[at] != '"') return found;
    const std::size_t keyEnd = skipValue(object, at);
    std::string key = unescape(object.substr(at, keyEnd - at));
    at = keyEnd;
    skipSpace();
    ++at;  // the colon
    skipSpace();
    const std::size_t valueEnd = skipValue(object, at);
    found.emplace_back(std::move(key), object.substr(at, valueEnd - at));
    at = valueEnd;
    skipSpace();
    if (at >= object.size() || object[at] != ',') return found;
    ++at;
  }
}

namespace {

using Json = nlohmann::ordered_json;

// Builds from checked text. It recurses once per level, which the check bounded.
class Builder {
 public:
  // Holds only a view, and the methods index it without bounds checks, so the text must have
  // passed isValue.
  explicit Builder(std::string_view text) : m_text(text) {}

  Json value() {
    skipSpace();
    const char c = m_text[m_pos];
    if (c == '{') return object();
    if (c == '[') return array();
    if (c == '"') return Json(string());
    // In checked text the first letter already decides which literal it is.
    if (c == 't') {
      m_pos += 4;
      return Json(true);
    }
    if (c == 'f') {
      m_pos += 5;
      return Json(false);
    }
    if (c == 'n') {
      m_pos += 4;
      return Json(nullptr);
    }
    return number();
  }

 private:
  void skipSpace() {
    while (m_pos < m_text.size() && isSpace(m_text[m_pos])) ++m_pos;
  }

  // Starts at the opening quote and leaves the position behind the closing one.
  std::string string() {
    const std::size_t end = skipString(m_text, m_pos);
    std::string text = unescape(m_text.substr(m_pos, end - m_pos));
    m_pos = end;
    return text;
  }

  Json object() {
    Json result = Json::object();
    // A reference to the object's own storage, so what is added to `members` lands in `result`.
    auto& members = result.get_ref<Json::object_t&>();
    ++m_pos;
    skipSpace();
    if (m_text[m_pos] == '}') {
      ++m_pos;
      return result;
    }
    while (true) {
      skipSpace();
      std::string key = string();
      skipSpace();
      ++m_pos;  // the colon
      Json item = value();
      // A key written twice keeps its first place and takes the last value, as the parser's.
      const auto same = std::find_if(members.begin(), members.end(),
                                     [&](const auto& member) { return member.first == key; });
      // {"a":1,"b":2,"a":3} thus gives a = 3, then b = 2.
      if (same != members.end())
        same->second = std::move(item);
      else
        members.emplace_back(std::move(key), std::move(item));
      skipSpace();
      // The increment passes the brace or the comma alike, so the next round starts right behind
      // it.
      if (m_text[m_pos++] == '}') return result;  // else the comma
    }
  }

  Json array() {
    Json result = Json::array();
    auto& items = result.get_ref<Json::array_t&>();
    ++m_pos;
    skipSpace();
    if (m_text[m_pos] == ']') {
      ++m_pos;
      return result;
    }
    while (true) {
      items.push_back(value());
      skipSpace();
      if (m_text[m_pos++] == ']') return result;  // else the comma
    }
  }

  // An integer without sign is unsigned, one with a minus sign signed, and either becomes a
  // double when it does not fit, as with the parser.
  Json number() {
    const std::size_t start = m_pos;
    bool real = false;
    // Gathers every character a number can hold without testing their order, which the check has
    // done.
    while (m_pos < m_text.size()) {
      const char c = m_text[m_pos];
      if (c == '.' || c == 'e' || c == 'E') {
        real = true;
      } else if (!isDigit(c) && c != '-' && c != '+') {
        break;
      }
      ++m_pos;
    }
    const char* first = m_text.data() + start;
    const char* last = m_text.data() + m_pos;
    // 18446744073709551615 still fits here; one more makes from_chars report a range error, and
    // the digits are read again as a double below.
    if (!real && *first != '-') {
      std::uint64_t whole = 0;
      if (const auto read = std::from_chars(first, last, whole); read.ec == std::errc())
        return Json(whole);
    } else if (!real) {
      std::int64_t whole = 0;
      if (const auto read = std::from_chars(first, last, whole); read.ec == std::errc())
        return Json(whole);
    }
    double number = 0;
    if (std::from_chars(first, last, number).ec == std::errc()) return Json(number);
    // Past a double's range (an underflow, since the check refused overflows): as the parser
    // reads it.
    return Json::parse(std::string_view(first, std::size_t(last - first)));
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
};

}  // namespace

// Reads one value, after optional space, and does not look at what follows it.
Json build(std::string_view checked) { return Builder(checked).value(); }

}  // namespace meridale::json_scan
