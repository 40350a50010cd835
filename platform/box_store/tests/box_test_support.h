#pragma once

#include <zlib.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>
#include <QtGlobal>
#include <memory>

#include "packages/vell_logger/vell_logger.h"
#include "packages/vell_logger/vell_logger_testing.h"

namespace meridale::test {

/// Seals a frame body (key type onwards) with a correct length and checksum.
inline QByteArray frameOf(const QByteArray& body) {
  QByteArray frame(4, '\0');
  qToLittleEndian<quint32>(body.size() + 8, frame.data());
  frame += body;
  const quint32 crc = crc32(0, reinterpret_cast<const Bytef*>(frame.data()), frame.size());
  char b[4];
  qToLittleEndian(crc, b);
  return frame + QByteArray(b, 4);
}

/// Collects the message of every logger entry while it lives (the logger starts afresh in
/// mode enabled with a capturing printer, and is reset afterwards).
class LogCapture {
 public:
  LogCapture() {
    VellLoggerTesting::reset();
    VellLogger::init(LogMode::enabled, false);
    VellLoggerTesting::setPrinter(std::make_unique<Printer>(this));
  }
  ~LogCapture() { VellLoggerTesting::reset(); }

  const QStringList& messages() const { return m_messages; }
  bool contains(const QString& message) const { return m_messages.contains(message); }
  /// The logger names of the entries, in order.
  const QStringList& loggerNames() const { return m_loggerNames; }
  /// The data of each entry with `message`, as compact JSON ("null" for none).
  QStringList dataOf(const QString& message) const {
    QStringList found;
    for (qsizetype i = 0; i < m_messages.size(); ++i)
      if (m_messages[i] == message) found.append(m_data[i]);
    return found;
  }

 private:
  class Printer : public LogPrinter {
   public:
    explicit Printer(LogCapture* capture) : m_capture(capture) {}
    void log(const LogEntry& entry) override {
      m_capture->m_messages.append(QString::fromStdString(entry.message));
      m_capture->m_loggerNames.append(QString::fromStdString(entry.loggerName));
      const LogMessage* message = entry.logMessage();
      m_capture->m_data.append(QString::fromStdString(
          message && message->data ? message->data->dump() : std::string("null")));
    }

   private:
    LogCapture* m_capture;
  };

  QStringList m_messages;
  QStringList m_loggerNames;
  QStringList m_data;
};

}  // namespace meridale::test
