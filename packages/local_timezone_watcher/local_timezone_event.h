#pragma once

#include <cstddef>
#include <memory>
#include <string>

#include "packages/local_timezone/local_timezone_exception.h"
#include "packages/local_timezone/resolved_local_timezone.h"

namespace meridale {

/// What the zone-change watcher reports: LocalTimezoneChanged or LocalTimezoneUnavailable.
class LocalTimezoneEvent {
 public:
  virtual ~LocalTimezoneEvent() = default;

  /// The text form, e.g. "LocalTimezoneChanged(NamedLocalTimezone(Asia/Tokyo))".
  virtual std::string toString() const = 0;
  virtual std::size_t hash() const = 0;

  friend bool operator==(const LocalTimezoneEvent& a, const LocalTimezoneEvent& b) {
    return typeid(a) == typeid(b) && a.equals(b);
  }

 protected:
  // `other` is of the same kind.
  virtual bool equals(const LocalTimezoneEvent& other) const = 0;
};

/// The device zone is now `timezone`.
class LocalTimezoneChanged final : public LocalTimezoneEvent {
 public:
  explicit LocalTimezoneChanged(ResolvedLocalTimezonePtr timezone);

  const ResolvedLocalTimezonePtr& timezone() const { return m_timezone; }

  std::string toString() const override;
  std::size_t hash() const override { return m_timezone->hash(); }

 protected:
  bool equals(const LocalTimezoneEvent& other) const override;

 private:
  ResolvedLocalTimezonePtr m_timezone;
};

/// The device zone could not be read; equal only to an event carrying the very same exception.
class LocalTimezoneUnavailable final : public LocalTimezoneEvent {
 public:
  explicit LocalTimezoneUnavailable(
      std::shared_ptr<const LocalTimezoneUnavailableException> exception);

  const std::shared_ptr<const LocalTimezoneUnavailableException>& exception() const {
    return m_exception;
  }

  std::string toString() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const LocalTimezoneEvent& other) const override;

 private:
  std::shared_ptr<const LocalTimezoneUnavailableException> m_exception;
};

}  // namespace meridale
