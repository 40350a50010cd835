/*
 * Turns the extracted sections of one entry into finished output lines. Borders are resolved once
 * for the entry's level, while a style is resolved anew for each section. A timestamp takes one of
 * two routes: its own leading section inside a box, or a prefix on the first line without one.
 */
#include "packages/vell_logger/log_renderer.h"

namespace meridale {

std::vector<std::string> LogRenderer::render(const ExtractionResult& result, const LogStyle& style,
                                             const StyleResolver& resolver) const {
  const ResolvedBorderStyle border = resolver.resolveBorder(style, result.level);
  std::optional<std::string> timestamp;
  if (style.timestamp) {
    timestamp =
        (style.timestampFormat ? style.timestampFormat(result.time) : isoDateTime(result.time)) +
        " [" + std::string(levelWord(result.level)) + "]";
  }

  std::vector<LogSection> sections;
  if (timestamp && style.box) sections.push_back({SectionKind::timestamp, {*timestamp}});
  sections.insert(sections.end(), result.sections.begin(), result.sections.end());

  std::vector<std::string> out;
  if (border.top) out.push_back(*border.top);
  for (std::size_t i = 0; i < sections.size(); ++i) {
    const auto sectionStyle =
        resolver.resolve(result.className, sections[i].kind, result.level, result.method, style);
    for (auto& line : m_sections.render(sections[i], sectionStyle)) out.push_back(std::move(line));
    // Dividers go only between sections, so three sections get two and a single section none.
    if (border.divider && i + 1 < sections.size()) out.push_back(*border.divider);
  }
  if (border.bottom) out.push_back(*border.bottom);

  // Done last so that the prefix lands on whatever line came out first; with no lines at all, the
  // timestamp is dropped.
  if (timestamp && !style.box && !out.empty()) out.front() = *timestamp + " " + out.front();
  return out;
}

}  // namespace meridale
