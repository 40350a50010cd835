#pragma once

#include <QCoro/QCoroTask>
#include <exception>
#include <optional>

namespace meridale::test {

namespace detail {
template <typename T>
QCoro::Task<void> catching(QCoro::Task<T> task, std::optional<T>& result,
                           std::exception_ptr& error) {
  try {
    result = co_await task;
  } catch (...) {
    error = std::current_exception();
  }
}

inline QCoro::Task<void> catching(QCoro::Task<void> task, std::exception_ptr& error) {
  try {
    co_await task;
  } catch (...) {
    error = std::current_exception();
  }
}
}  // namespace detail

/// Waits for task and returns its result or rethrows its failure (QCoro::waitFor would wait
/// forever on a failure).
template <typename T>
T finish(QCoro::Task<T> task) {
  std::optional<T> result;
  std::exception_ptr error;
  QCoro::waitFor(detail::catching(std::move(task), result, error));
  if (error) std::rethrow_exception(error);
  return std::move(*result);
}

inline void finish(QCoro::Task<void> task) {
  std::exception_ptr error;
  QCoro::waitFor(detail::catching(std::move(task), error));
  if (error) std::rethrow_exception(error);
}

}  // namespace meridale::test

#include <zlib.h>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QtEndian>
#include <QtGlobal>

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

/// Collects every Qt log message while it lives.
class LogCapture {
 public:
  LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handle)) { messages().clear(); }
  ~LogCapture() { qInstallMessageHandler(m_previous); }

  static QStringList& messages() {
    static QStringList list;
    return list;
  }
  bool contains(const QString& message) const { return messages().contains(message); }

 private:
  static void handle(QtMsgType, const QMessageLogContext&, const QString& message) {
    messages().append(message);
  }
  QtMessageHandler m_previous;
};

}  // namespace meridale::test
