#pragma once

#include <QMetaObject>
#include <QObject>
#include <QString>
#include <map>
#include <utility>
#include <vector>

namespace meridale {

/// Keeps a class's signal subscriptions by scope so that one call releases them all.
/// A stream's error events are a signal of their own: file that subscription too.
class StreamSubscriptionMixin {
 public:
  static constexpr const char* kDefaultScope = "default";

  StreamSubscriptionMixin() = default;
  /// Releases every subscription still filed.
  virtual ~StreamSubscriptionMixin();

  StreamSubscriptionMixin(const StreamSubscriptionMixin&) = delete;
  StreamSubscriptionMixin& operator=(const StreamSubscriptionMixin&) = delete;

  /// Connects the signal to the handler (run in the context object's thread and dropped with
  /// it), files the connection under "default" and returns it.
  template <typename Sender, typename Signal, typename Handler>
  QMetaObject::Connection listenTo(const Sender* sender, Signal signal, const QObject* context,
                                   Handler&& handler) {
    auto connection = QObject::connect(sender, signal, context, std::forward<Handler>(handler));
    m_scopes[QString::fromLatin1(kDefaultScope)].push_back(connection);
    return connection;
  }

  /// Disconnects every subscription of every scope and empties the scope map; does nothing
  /// when there are none.
  void cancelSubscriptions();

 private:
  std::map<QString, std::vector<QMetaObject::Connection>> m_scopes;
};

}  // namespace meridale
