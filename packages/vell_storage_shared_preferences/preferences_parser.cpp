#include "packages/vell_storage_shared_preferences/preferences_parser.h"

#include <optional>

#include "packages/tamsel/bounded_json.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

// Walks the members of the top-level object by hand, so one bad member costs only itself. It
// only finds where each key and value end; the bounded parser reads them.
class MemberScanner {
 public:
  explicit MemberScanner(std::string_view text) : m_text(text) {}

  Json salvage() {
    Json entries = Json::object();
    skipSpace();
    if (!take('{')) return entries;
    while (true) {
      skipSpace();
      if (atEnd() || take('}')) break;
      if (auto member = readMember()) entries[member->first] = std::move(member->second);
      skipSpace();
      if (take(',')) continue;
      if (atEnd() || take('}')) break;
      skipToNextMember();
    }
    return entries;
  }

 private:
  bool atEnd() const { return m_pos >= m_text.size(); }
  char peek() const { return m_text[m_pos]; }
  bool take(char c) {
    if (atEnd() || peek() != c) return false;
    ++m_pos;
    return true;
  }
  void skipSpace() {
    while (!atEnd() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
      ++m_pos;
  }

  // Past the closing quote of the string that starts here; false when the text ends first.
  bool skipString() {
    ++m_pos;
    while (!atEnd()) {
      const char c = m_text[m_pos++];
      if (c == '\\')
        ++m_pos;
      else if (c == '"')
        return true;
    }
    return false;
  }

  // Past the value that starts here: a string, a balanced object or array, or a bare scalar.
  void skipValue() {
    if (atEnd()) return;
    if (peek() == '"') {
      skipString();
      return;
    }
    int depth = 0;
    while (!atEnd()) {
      const char c = peek();
      if (c == '"') {
        skipString();
        continue;
      }
      if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (depth == 0) return;
        if (--depth == 0) {
          ++m_pos;
          return;
        }
      } else if (depth == 0 && (c == ',' || c == ' ' || c == '\t' || c == '\n' || c == '\r')) {
        return;
      }
      ++m_pos;
    }
  }

  // Resynchronises after a member that does not end in a comma: past the next comma outside any
  // string or bracket, or before the closing brace.
  void skipToNextMember() {
    while (!atEnd()) {
      skipValue();
      if (atEnd()) return;
      if (take(',') || peek() == '}') return;
      ++m_pos;
    }
  }

  std::optional<std::pair<std::string, Json>> readMember() {
    if (peek() != '"') {
      skipValue();
      return std::nullopt;
    }
    const std::size_t keyStart = m_pos;
    if (!skipString()) return std::nullopt;
    const Json key = parseBoundedJsonOrDiscarded(m_text.substr(keyStart, m_pos - keyStart));
    skipSpace();
    if (!take(':')) return std::nullopt;
    skipSpace();
    const std::size_t valueStart = m_pos;
    skipValue();
    // One level less: the member sits inside the file's object.
    Json value = parseBoundedJsonOrDiscarded(m_text.substr(valueStart, m_pos - valueStart),
                                             kMaxJsonDepth - 1);
    if (!key.is_string() || value.is_discarded()) return std::nullopt;
    return std::pair{key.get<std::string>(), std::move(value)};
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
};

}  // namespace

ParsedPreferences parsePreferences(std::string_view text) {
  ParsedPreferences parsed;
  if (text.empty()) return parsed;  // nothing written yet
  Json whole = parseBoundedJsonOrDiscarded(text);
  if (whole.is_object()) {
    parsed.entries = std::move(whole);
    return parsed;
  }
  parsed.entries = MemberScanner(text).salvage();
  parsed.damaged = true;
  return parsed;
}

}  // namespace meridale
