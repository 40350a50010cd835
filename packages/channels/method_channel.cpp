#include "packages/channels/method_channel.h"

namespace meridale {

MethodChannel::MethodChannel(QString name, QObject* parent)
    : QObject(parent), m_name(std::move(name)) {}

void MethodChannel::setMethodCallHandler(Handler handler) { m_handler = std::move(handler); }

QCoro::Task<QVariant> MethodChannel::invokeMethod(QString method, QVariant arguments) {
  if (!m_handler) throw MissingHandlerError(m_name, method);
  // A copy: the handler may replace itself while the call is running.
  const Handler handler = m_handler;
  co_return co_await handler(method, arguments);
}

}  // namespace meridale
