#pragma once

#include <string>
#include <vector>

#include "packages/vell_logger/log_section.h"
#include "packages/vell_logger/log_style.h"
#include "packages/vell_logger/section_renderer.h"
#include "packages/vell_logger/style_resolver.h"

namespace meridale {

/// Assembles borders, timestamp and sections into an entry's output lines.
class LogRenderer {
 public:
  std::vector<std::string> render(const ExtractionResult& result, const LogStyle& style,
                                  const StyleResolver& resolver) const;

 private:
  SectionRenderer m_sections;
};

}  // namespace meridale
