#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "packages/vell_logger/content_extractor.h"
#include "packages/vell_logger/log_decorator.h"
#include "packages/vell_logger/log_printer.h"
#include "packages/vell_logger/log_renderer.h"
#include "packages/vell_logger/log_style.h"
#include "packages/vell_logger/standard_output.h"
#include "packages/vell_logger/style_resolver.h"

namespace meridale {

/// The terminal printer: lines shaped by its decorators, written one by one.
class ComposablePrinter : public LogPrinter {
 public:
  using Output = std::function<void(const std::string& line)>;

  /// Applies the decorators in order to the default style; `output` writes one line.
  explicit ComposablePrinter(std::vector<std::shared_ptr<const LogDecorator>> decorators,
                             Output output = standardPrint);

  /// The entry's output lines.
  std::vector<std::string> format(const LogEntry& entry) const;
  /// Writes each line of `format` through the output function.
  void log(const LogEntry& entry) override;

  const LogStyle& style() const { return m_style; }
  const std::vector<std::shared_ptr<const LogDecorator>>& decorators() const {
    return m_decorators;
  }

 private:
  std::vector<std::shared_ptr<const LogDecorator>> m_decorators;
  LogStyle m_style;
  Output m_output;
  ContentExtractor m_extractor;
  StyleResolver m_resolver;
  LogRenderer m_renderer;
};

}  // namespace meridale
