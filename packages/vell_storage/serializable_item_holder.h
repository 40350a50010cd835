#pragma once

#include "packages/tamsel/errors.h"
#include "packages/vell_storage/item_holder.h"

namespace meridale {

/// A holder that stores its value as one text.
template <class T>
class SerializableItemHolder : public ItemHolder<T> {
 public:
  using ItemHolder<T>::ItemHolder;

  virtual QString serialize(const T& value) const = 0;
  /// Throws when the text does not hold a value.
  virtual T deserialize(const QString& text) const = 0;

 protected:
  QCoro::Task<std::optional<T>> getter() override {
    const auto alive = this->lifetime();
    const auto text = co_await this->store().backend().getString(this->key());
    if (!text) co_return std::nullopt;
    if (!alive) throw BadStateError(BaseStorage::kClosedMessage);
    // As an optional, so the task stores it by construction: records such as Entity cannot be
    // assigned.
    co_return std::optional<T>(deserialize(*text));
  }

  QCoro::Task<> setter(T value) override {
    // The write starts apart from its co_await (see ItemHolder::set).
    auto writing = this->store().backend().setString(this->key(), serialize(value));
    co_await std::move(writing);
  }
};

}  // namespace meridale
