#pragma once

#include <QByteArray>
#include <QVariant>
#include <optional>

namespace meridale {

/// Encodes and decodes the typed values of box frames: a type byte, then the value, little-endian.
/// Decoded values are QVariants: null (std::nullptr_t), qint64, double, bool, QString, QByteArray,
/// QList<qint64>, QList<double>, QList<bool>, QStringList, QVariantList and QVariantMap; sets read
/// as the matching lists.
class BoxValueCodec {
 public:
  /// Appends the encoding of value to out. An invalid QVariant is written as null. Throws
  /// UnsupportedError for a type the format cannot hold.
  static void encode(const QVariant& value, QByteArray& out);

  /// Decodes one value that fills exactly the given bytes; nullopt when the bytes do not hold one,
  /// or hold a kind this build does not read (registered and reserved types).
  static std::optional<QVariant> decode(QByteArrayView bytes);

  struct Decoded {
    std::optional<QVariant> value;
    /// Decoding stopped because the value would take more memory than allowed.
    bool overBudget = false;
  };
  /// As decode, but stops before the decoded value takes more than memoryBudget bytes.
  static Decoded decode(QByteArrayView bytes, qsizetype memoryBudget);
};

}  // namespace meridale
