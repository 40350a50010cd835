#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <string>
#include <typeinfo>

namespace meridale {

class ResolvedLocalTimezone;
using ResolvedLocalTimezonePtr = std::shared_ptr<const ResolvedLocalTimezone>;

/// The device zone as reported: a NamedLocalTimezone or an OffsetLocalTimezone. Immutable.
class ResolvedLocalTimezone {
 public:
  virtual ~ResolvedLocalTimezone() = default;

  /// The zone name exactly as the system reported it.
  const std::string& raw() const { return m_raw; }

  /// The text form, e.g. "NamedLocalTimezone(Europe/Kyiv, name: Europe/Kiev)".
  virtual std::string toString() const = 0;
  virtual std::size_t hash() const = 0;

  /// Equal when of the same kind with equal fields.
  friend bool operator==(const ResolvedLocalTimezone& a, const ResolvedLocalTimezone& b) {
    return typeid(a) == typeid(b) && a.equals(b);
  }

 protected:
  explicit ResolvedLocalTimezone(std::string raw) : m_raw(std::move(raw)) {}
  // `other` is of the same kind.
  virtual bool equals(const ResolvedLocalTimezone& other) const = 0;

 private:
  std::string m_raw;
};

/// Two optional zones are equal when both are absent or both present and equal.
bool sameZone(const ResolvedLocalTimezonePtr& a, const ResolvedLocalTimezonePtr& b);

/// A zone reported by name; `name` equals `raw`, `canonicalId` is its canonical IANA name.
class NamedLocalTimezone final : public ResolvedLocalTimezone {
 public:
  NamedLocalTimezone(std::string raw, std::string name, std::string canonicalId);

  const std::string& name() const { return m_name; }
  const std::string& canonicalId() const { return m_canonicalId; }

  std::string toString() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const ResolvedLocalTimezone& other) const override;

 private:
  std::string m_name;
  std::string m_canonicalId;
};

/// A zone reported as a fixed GMT offset such as "GMT+0530"; `offset` is the local offset of
/// the system clock at resolution, not parsed from the name.
class OffsetLocalTimezone final : public ResolvedLocalTimezone {
 public:
  static constexpr const char* kPrefix = "GMT";

  OffsetLocalTimezone(std::string raw, std::chrono::microseconds offset,
                      std::string prefix = kPrefix);

  std::chrono::microseconds offset() const { return m_offset; }
  const std::string& prefix() const { return m_prefix; }
  /// The offset in whole minutes as "+HH:MM" or "-HH:MM" ("+" for zero).
  std::string iso8601() const;

  std::string toString() const override;
  std::size_t hash() const override;

 protected:
  bool equals(const ResolvedLocalTimezone& other) const override;

 private:
  std::chrono::microseconds m_offset;
  std::string m_prefix;
};

}  // namespace meridale
