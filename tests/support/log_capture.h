#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include "packages/vell_logger/log_printer.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_logger/vell_logger_testing.h"

namespace meridale::test {

/// Starts this thread's logger printing into `entries` (mode enabled) and resets it again
/// when it goes; the binary must link vell_logger.
class LogCapture {
 public:
  explicit LogCapture(bool captureStackTrace = true) {
    VellLoggerTesting::reset();
    VellLogger::init(LogMode::enabled, captureStackTrace);
    VellLoggerTesting::setPrinter(std::make_unique<Printer>(&entries));
  }
  ~LogCapture() { VellLoggerTesting::reset(); }
  LogCapture(const LogCapture&) = delete;
  LogCapture& operator=(const LogCapture&) = delete;

  /// The messages printed so far, in order.
  QStringList messages() const {
    QStringList out;
    for (const LogEntry& entry : entries) out << QString::fromStdString(entry.message);
    return out;
  }
  bool contains(const QString& message) const { return messages().contains(message); }
  /// The messages printed at `level`, in order.
  QStringList at(LogLevel level) const {
    QStringList out;
    for (const LogEntry& entry : entries)
      if (entry.level == level) out << QString::fromStdString(entry.message);
    return out;
  }
  /// The logger names of the entries, in order.
  QStringList loggerNames() const {
    QStringList out;
    for (const LogEntry& entry : entries) out << QString::fromStdString(entry.loggerName);
    return out;
  }
  /// The data of each entry with `message`, as compact JSON ("null" for none).
  QStringList dataOf(const QString& message) const {
    QStringList out;
    for (const LogEntry& entry : entries) {
      if (QString::fromStdString(entry.message) != message) continue;
      const LogMessage* logged = entry.logMessage();
      out << QString::fromStdString(logged && logged->data ? logged->data->dump() : "null");
    }
    return out;
  }
  void clear() { entries.clear(); }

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
