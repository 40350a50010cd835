/*
 * Lets a test read back what was logged. Creating the object resets the logger, enables it and
 * installs a printer that appends each entry to the lists here; destroying it resets the logger
 * again.
 */
#pragma once

#include <QStringList>
#include <memory>

#include "packages/vell_logger/log_printer.h"
#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_logger/vell_logger_testing.h"

namespace meridale::test {

/// Prints every log entry of this thread into a list while it lives.
class LogCapture {
 public:
  LogCapture() {
    VellLoggerTesting::reset();
    VellLogger::init(LogMode::enabled, false);
    VellLoggerTesting::setPrinter(std::make_unique<Printer>(this));
  }
  // The printer points back to this object, so it must not receive entries after the lists are
  // gone.
  ~LogCapture() { VellLoggerTesting::reset(); }

  const QStringList& messages() const { return m_messages; }
  // Matches a whole message, not a part of one.
  bool contains(const QString& message) const { return m_messages.contains(message); }
  /// The messages logged at `level`.
  QStringList at(LogLevel level) const {
    QStringList found;
    for (qsizetype i = 0; i < m_messages.size(); ++i)
      if (m_levels[i] == level) found << m_messages[i];
    return found;
  }
  void clear() {
    m_messages.clear();
    m_levels.clear();
  }

 private:
  class Printer : public LogPrinter {
   public:
    explicit Printer(LogCapture* capture) : m_capture(capture) {}
    void log(const LogEntry& entry) override {
      m_capture->m_messages.append(QString::fromStdString(entry.message));
      m_capture->m_levels.append(entry.level);
    }

   private:
    LogCapture* m_capture;
  };

  // Runs parallel to `m_levels`: index i of both describes one entry, so they are appended to and
  // cleared together.
  QStringList m_messages;
  QList<LogLevel> m_levels;
};

}  // namespace meridale::test
