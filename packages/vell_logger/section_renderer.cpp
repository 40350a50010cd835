/*
 * Turns the lines of a section into styled output, giving the first the full style and the later
 * ones a copy without emoji and bracket prefix.
 */
#include "packages/vell_logger/section_renderer.h"

namespace meridale {

std::vector<std::string> SectionRenderer::render(const LogSection& section,
                                                 const ResolvedSectionStyle& style) const {
  std::vector<std::string> out;
  // `front()` below needs at least one line.
  if (section.lines.empty()) return out;
  out.push_back(style.apply(section.lines.front()));
  const ResolvedSectionStyle continuation{style.borderPrefix, std::nullopt, std::nullopt,
                                          style.textColor, style.bgColor};
  for (std::size_t i = 1; i < section.lines.size(); ++i)
    out.push_back(continuation.apply(section.lines[i]));
  return out;
}

}  // namespace meridale
