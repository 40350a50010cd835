#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "packages/vell_logger/caller_extractor.h"
#include "packages/vell_logger/log_entry.h"
#include "packages/vell_logger/log_section.h"
#include "packages/vell_logger/stack_trace_parser.h"

namespace meridale {

/// Splits an entry into its sections (message, data, context, error, stack trace) and finds
/// the caller.
class ContentExtractor {
 public:
  ContentExtractor(StackTraceParser parser = StackTraceParser(), CallerExtractor caller = {})
      : m_parser(parser), m_caller(caller) {}

  /// The entry's sections in order, with class name, method, level and time.
  ExtractionResult extract(const LogEntry& entry) const;

  /// An object as JSON indented by two blanks, one line per member; any other value as one
  /// line of its text form.
  static std::vector<std::string> formatData(const nlohmann::ordered_json& value);

 private:
  StackTraceParser m_parser;
  CallerExtractor m_caller;
};

/// The text form of a value: a string as itself, anything else as compact JSON.
std::string textOf(const nlohmann::ordered_json& value);

}  // namespace meridale
