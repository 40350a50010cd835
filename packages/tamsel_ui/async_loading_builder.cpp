/*
 * Counts the tasks in progress and calls the builder only when the count leaves zero or returns to
 * it, so overlapping tasks share one loading phase.
 */
#include "packages/tamsel_ui/async_loading_builder.h"

#include <QPointer>
#include <exception>

namespace meridale {

AsyncLoadingBuilder::AsyncLoadingBuilder(Builder builder, QWidget* parent)
    : QWidget(parent), m_builder(std::move(builder)) {
  if (m_builder) m_builder(false);
}

QCoro::Task<void> AsyncLoadingBuilder::setFuture(QCoro::Task<void> work) {
  QPointer<AsyncLoadingBuilder> self(this);
  if (m_running++ == 0 && m_builder) m_builder(true);
  std::exception_ptr failure;
  try {
    co_await std::move(work);
  } catch (...) {
    // Kept until the flag is lowered, so the caller sees the failure afterwards.
    failure = std::current_exception();
  }
  // Once the view is gone, only the outcome still matters.
  if (self && --self->m_running == 0 && self->m_builder) self->m_builder(false);
  if (failure) std::rethrow_exception(failure);
}

}  // namespace meridale
