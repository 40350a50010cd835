#pragma once

#include <string>
#include <vector>

#include "packages/vell_logger/log_section.h"
#include "packages/vell_logger/style_resolver.h"

namespace meridale {

/// Styles the lines of one section; continuation lines keep only border and colours.
class SectionRenderer {
 public:
  std::vector<std::string> render(const LogSection& section,
                                  const ResolvedSectionStyle& style) const;
};

}  // namespace meridale
