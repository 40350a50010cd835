#pragma once

// Collects what reaches Qt's message handler while it lives, and puts the handler it replaced
// back when it goes. One at a time; messages from other threads are kept too.
#include <QLatin1String>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>
#include <utility>

namespace meridale::test {

class QtMessageCapture {
 public:
  // Only the messages of `category` when one is named.
  explicit QtMessageCapture(const char* category = nullptr) : m_category(category) {
    s_current = this;
    m_previous = qInstallMessageHandler(&QtMessageCapture::keep);
  }
  ~QtMessageCapture() {
    qInstallMessageHandler(m_previous);
    s_current = nullptr;
  }
  QtMessageCapture(const QtMessageCapture&) = delete;
  QtMessageCapture& operator=(const QtMessageCapture&) = delete;

  // The messages so far, in order.
  QStringList lines() const {
    const QMutexLocker lock(&m_mutex);
    return m_lines;
  }
  // The messages so far, leaving none.
  QStringList take() {
    const QMutexLocker lock(&m_mutex);
    return std::exchange(m_lines, {});
  }

 private:
  static void keep(QtMsgType, const QMessageLogContext& context, const QString& message) {
    QtMessageCapture* capture = s_current;
    if (!capture) return;
    if (capture->m_category &&
        QLatin1String(context.category) != QLatin1String(capture->m_category))
      return;
    const QMutexLocker lock(&capture->m_mutex);
    capture->m_lines.append(message);
  }

  static inline QtMessageCapture* s_current = nullptr;
  const char* m_category;
  QtMessageHandler m_previous = nullptr;
  mutable QMutex m_mutex;
  QStringList m_lines;
};

}  // namespace meridale::test
