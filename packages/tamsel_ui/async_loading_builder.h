#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>

namespace meridale {

// Shows content that knows whether the work handed to setFuture is still running:
// `builder` runs at first and whenever that flag changes.
class AsyncLoadingBuilder : public QWidget {
  Q_OBJECT
 public:
  using Builder = std::function<void(bool loading)>;

  explicit AsyncLoadingBuilder(Builder builder, QWidget* parent = nullptr);

  bool loading() const { return m_running > 0; }
  // Follows `work`: loading until it ends, whether it succeeds or fails. Returns a
  // task that ends like `work` (its failure included), for the caller to await.
  QCoro::Task<void> setFuture(QCoro::Task<void> work);

 private:
  Builder m_builder;
  int m_running = 0;
};

}  // namespace meridale
