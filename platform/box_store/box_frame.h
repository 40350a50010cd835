#pragma once

#include <QByteArray>
#include <QVariant>
#include <limits>
#include <optional>

#include "platform/box_store/box_key.h"

namespace meridale {

/// One stored write of a box file: little-endian length (whole frame), key, typed value (absent in
/// a deletion frame) and the CRC-32 of everything before the checksum.
struct BoxFrame {
  BoxKey key;
  bool deleted = false;
  /// The decoded value of a value frame; invalid when readable is false.
  QVariant value;
  /// False for a value of a kind this build does not read; the frame itself stays valid.
  bool readable = true;
  /// True when reading was asked to leave costly values undecoded and this one is: value is
  /// invalid, and reading the frame again without that wish decodes it.
  bool deferred = false;
  /// The frame's size in bytes.
  quint32 length = 0;

  /// The bytes of a frame that stores value under key. Throws std::invalid_argument for a text
  /// key longer than 255 UTF-8 bytes and UnsupportedError for a value the format cannot hold.
  static QByteArray encodeValue(const BoxKey& key, const QVariant& value);

  /// The bytes of a frame that deletes key. Throws like encodeValue.
  static QByteArray encodeDeletion(const BoxKey& key);

  /// Decoded values taking more memory than this many times their frame's size are costly.
  static constexpr int kCostlyFactor = 4;
  /// The most memory a value read back when asked for may take decoded.
  static constexpr qsizetype kMaxDecodedBytes = qsizetype(64) << 20;

  /// Reads the frame at the start of bytes (which may run on past it); nullopt when the frame is
  /// cut short, its length is below 8, its checksum does not match or its key is malformed.
  /// With deferCostly, a costly value is left undecoded (deferred), so a hostile file cannot
  /// make its reader take many times its size. A value that would take more than `ceiling`
  /// bytes is left undecoded (deferred) as well.
  static std::optional<BoxFrame> read(QByteArrayView bytes, bool deferCostly = false,
                                      qsizetype ceiling = std::numeric_limits<qsizetype>::max());
};

}  // namespace meridale
