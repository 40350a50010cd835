#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

#include "meridale_export.h"
#include "packages/channels/channel_error.h"

namespace meridale {

/// A named, in-process request channel: one side registers a handler, the other invokes methods
/// by name and awaits the answer.
class MERIDALE_EXPORT MethodChannel : public QObject {
  Q_OBJECT

 public:
  /// Answers one call. Throws ChannelError to answer an error and MissingHandlerError for a
  /// method it does not know.
  using Handler =
      std::function<QCoro::Task<QVariant>(const QString& method, const QVariant& arguments)>;

  explicit MethodChannel(QString name, QObject* parent = nullptr);

  const QString& name() const { return m_name; }

  /// Sets the handler; an empty one removes it.
  void setMethodCallHandler(Handler handler);

  /// The handler's answer to the call. Throws what the handler throws, or MissingHandlerError
  /// when no handler is set.
  QCoro::Task<QVariant> invokeMethod(QString method, QVariant arguments = {});

 private:
  QString m_name;
  Handler m_handler;
};

}  // namespace meridale
