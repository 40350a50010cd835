#include "packages/vell_storage_shared_preferences/preferences_parser.h"

#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "packages/tamsel/bounded_json.h"

namespace meridale {

namespace {

using Json = nlohmann::ordered_json;

// Walks the members of the top-level object by hand, so one bad member costs only itself. It
// only finds where each key and value end; the bounded parser reads them. The members go into
// the object in one pass: inserting each key into the ordered map one by one, as parsing the
// file as one value does, searches every earlier key, and a file holds thousands.
class MemberScanner {
 public:
  explicit MemberScanner(std::string_view text) : m_text(text) {}

  /// Whether a member could not be read, or the text is no object.
  bool lostAny() const { return m_lost; }

  Json salvage() {
    // Of one key written twice, the place of the first and the value of the last.
    std::vector<std::pair<std::string, Json>> members;
    std::unordered_map<std::string, std::size_t> slotOf;
    skipSpace();
    if (!take('{')) {
      m_lost = true;
      return Json::object();
    }
    while (true) {
      skipSpace();
      if (atEnd() || take('}')) break;
      if (auto member = readMember()) {
        const auto [slot, added] = slotOf.try_emplace(member->first, members.size());
        if (added)
          members.push_back(std::move(*member));
        else
          members[slot->second].second = std::move(member->second);
      } else {
        m_lost = true;
      }
      skipSpace();
      if (take(',')) continue;
      if (atEnd() || take('}')) break;
      m_lost = true;
      skipToNextMember();
    }
    Json entries = Json::object();
    auto& object = entries.get_ref<Json::object_t&>();
    object.reserve(members.size());
    for (auto& [key, value] : members) object.emplace_back(std::move(key), std::move(value));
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
  bool m_lost = false;
};

}  // namespace

ParsedPreferences parsePreferences(std::string_view text) {
  ParsedPreferences parsed;
  if (text.empty()) return parsed;  // nothing written yet
  // Checking the whole text builds nothing; the members are read one by one either way.
  const bool whole = Json::accept(text);
  MemberScanner scanner(text);
  parsed.entries = scanner.salvage();
  parsed.damaged = !whole || scanner.lostAny();
  return parsed;
}

}  // namespace meridale
