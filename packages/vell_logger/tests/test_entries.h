#pragma once

#include <QFile>
#include <QString>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "packages/vell_logger/log_entry.h"

namespace meridale::test {

/// Formats local times in UTC for the rest of the binary, so fixed moments have fixed text.
inline void useUtcAsLocalZone() {
  setenv("TZ", "UTC", 1);
  tzset();
}

/// 2024-03-05T07:08:09.012 UTC plus the given microseconds.
inline LogTime fixedTime(int extraMicros = 0) {
  using namespace std::chrono;
  return LogTime(seconds(1709622489) + milliseconds(12) + microseconds(extraMicros));
}

/// A facade-made entry with a LogMessage object.
inline LogEntry facadeEntry(LogLevel level, std::string message, std::string logger = "dynamic") {
  LogMessage payload;
  payload.message = message;
  payload.type = logger;
  payload.time = fixedTime();
  LogEntry entry;
  entry.level = level;
  entry.message = std::move(message);
  entry.loggerName = std::move(logger);
  entry.time = payload.time;
  entry.object = std::move(payload);
  return entry;
}

inline LogMessage& payloadOf(LogEntry& entry) { return std::get<LogMessage>(entry.object); }

/// The bytes of a file in the test data folder.
inline std::string goldenBytes(const char* name) {
  QFile file(QString(MERIDALE_TEST_DATA_DIR) + "/" + name);
  if (!file.open(QIODevice::ReadOnly)) return "<missing " + std::string(name) + ">";
  return file.readAll().toStdString();
}

/// Lines as the standard print writes them: each followed by a line break.
inline std::string printed(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& line : lines) out += line + "\n";
  return out;
}

}  // namespace meridale::test
