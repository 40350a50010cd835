#pragma once

#include <memory>
#include <string>
#include <vector>

#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_logger/vell_logger_testing.h"

namespace meridale::test {

/// Starts this thread's logger printing into `entries` (mode enabled) and resets it again
/// when it goes; the binary must link vell_logger.
class LogCapture {
 public:
  LogCapture() {
    VellLoggerTesting::reset();
    VellLogger::init(LogMode::enabled);
    VellLoggerTesting::setPrinter(std::make_unique<Printer>(&entries));
  }
  ~LogCapture() { VellLoggerTesting::reset(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// The messages printed so far, in order.
  std::vector<std::string> messages() const {
    std::vector<std::string> out;
    for (const LogEntry& entry : entries) out.push_back(entry.message);
    return out;
  }

  std::vector<LogEntry> entries;

 private:
  class Printer : public LogPrinter {
   public:
    explicit Printer(std::vector<LogEntry>* out) : m_out(out) {}
    void log(const LogEntry& entry) override { m_out->push_back(entry); }

   private:
    std::vector<LogEntry>* m_out;
  };
};

}  // namespace meridale::test
