#include "packages/vell_storage_shared_preferences/preferences_parser.h"

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "packages/tamsel/bounded_json.h"
#include "packages/tamsel/json_scan.h"

namespace meridale {

namespace {

// Walks the members of the top-level object by hand, so one bad member costs only itself. Each
// key and value is checked where it stands and kept as its text: the first frame reads a few
// entries of a file that holds thousands of cached records.
class MemberScanner {
 public:
  explicit MemberScanner(std::string_view text) : m_text(text) {}

  /// Whether a member could not be read, or the text is no object.
  bool lostAny() const { return m_lost; }

  std::vector<PreferencesMember> salvage() {
    // Of one key written twice, the place of the first and the value of the last.
    std::vector<PreferencesMember> members;
    std::unordered_map<std::string, std::size_t> slotOf;
    skipSpace();
    if (!take('{')) {
      m_lost = true;
      return members;
    }
    bool closed = false;
    bool afterComma = false;
    while (true) {
      skipSpace();
      if (atEnd()) break;
      if (take('}')) {
        closed = true;
        if (afterComma) m_lost = true;  // a trailing comma
        break;
      }
      if (auto member = readMember()) {
        const auto [slot, added] = slotOf.try_emplace(member->key, members.size());
        if (added)
          members.push_back(std::move(*member));
        else
          members[slot->second].text = std::move(member->text);
      } else {
        m_lost = true;
      }
      skipSpace();
      afterComma = take(',');
      if (afterComma) continue;
      if (atEnd()) break;
      if (take('}')) {
        closed = true;
        break;
      }
      m_lost = true;
      skipToNextMember();
    }
    skipSpace();
    // nlohmann's parser, which read these files whole before, ends the text at a NUL byte.
    if (!closed || (!atEnd() && peek() != '\0')) m_lost = true;
    return members;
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
  void skipValue() { m_pos = json_scan::skipValue(m_text, m_pos); }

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

  std::optional<PreferencesMember> readMember() {
    if (peek() != '"') {
      skipValue();
      return std::nullopt;
    }
    const std::size_t keyStart = m_pos;
    skipValue();
    const std::string_view key = m_text.substr(keyStart, m_pos - keyStart);
    const bool keyReads = json_scan::isValue(key, 0);
    skipSpace();
    if (!take(':')) return std::nullopt;
    skipSpace();
    const std::size_t valueStart = m_pos;
    skipValue();
    const std::string_view value = m_text.substr(valueStart, m_pos - valueStart);
    // One level less: the member sits inside the file's object.
    if (!keyReads || !json_scan::isValue(value, kMaxJsonDepth - 1)) return std::nullopt;
    return PreferencesMember{json_scan::unescape(key), std::string(value)};
  }

  std::string_view m_text;
  std::size_t m_pos = 0;
  bool m_lost = false;
};

}  // namespace

ParsedPreferences parsePreferences(std::string_view text) {
  ParsedPreferences parsed;
  if (text.empty()) return parsed;  // nothing written yet
  // A byte-order mark, which nlohmann's parser skips too.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  MemberScanner scanner(text);
  parsed.members = scanner.salvage();
  parsed.damaged = scanner.lostAny();
  return parsed;
}

}  // namespace meridale
