/*
 * Joins the steps of terminal output: content is extracted from the entry, rendered with the style
 * and written line by line.
 */
#include "packages/vell_logger/composable_printer.h"

namespace meridale {

ComposablePrinter::ComposablePrinter(std::vector<std::shared_ptr<const LogDecorator>> decorators,
                                     Output output)
    : m_decorators(std::move(decorators)),
      m_output(std::move(output)),
      m_extractor(StackTraceParser(10), CallerExtractor()) {
  // Later decorators see what earlier ones set, so order matters. The pointers are dereferenced
  // and must not be null.
  for (const auto& decorator : m_decorators) decorator->apply(m_style);
}

std::vector<std::string> ComposablePrinter::format(const LogEntry& entry) const {
  return m_renderer.render(m_extractor.extract(entry), m_style, m_resolver);
}

void ComposablePrinter::log(const LogEntry& entry) {
  for (const auto& line : format(entry)) m_output(line);
}

}  // namespace meridale
