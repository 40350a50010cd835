/*
 * Turns a key with its value, or a key alone, into one self-checking byte frame and back. Both
 * encoders reserve four bytes, append the key and perhaps a value, and leave the length and CRC-32
 * to sealed. Reading checks the length and checksum before it looks at the key, then hands the
 * remaining bytes to BoxValueCodec. A damaged frame gives nullopt, while a sound frame whose value
 * could not be decoded is still returned with its key, marked deferred or unreadable.
 */
#include "platform/box_store/box_frame.h"

#include <zlib.h>
#include <QtEndian>
#include <algorithm>
#include <limits>
#include <stdexcept>

#include "platform/box_store/box_value_codec.h"

namespace meridale {

namespace {

constexpr quint8 kIntegerKey = 0;
constexpr quint8 kTextKey = 1;
constexpr qsizetype kLengthSize = 4;
constexpr qsizetype kChecksumSize = 4;
constexpr qsizetype kMinFrameSize = kLengthSize + kChecksumSize;
constexpr qsizetype kMaxTextKeyBytes = 255;

quint32 crc32Of(QByteArrayView bytes) {
  return static_cast<quint32>(
      ::crc32(0L, reinterpret_cast<const Bytef*>(bytes.data()), static_cast<uInt>(bytes.size())));
}

void appendKey(QByteArray& out, const BoxKey& key) {
  if (const auto* text = std::get_if<QString>(&key)) {
    const QByteArray utf8 = text->toUtf8();
    // The size is stored in one byte: 255 still fits, while 256 would be written as 0.
    if (utf8.size() > kMaxTextKeyBytes)
      throw std::invalid_argument("Box keys must be at most 255 bytes of UTF-8: " +
                                  text->toStdString());
    out.append(char(kTextKey));
    out.append(char(utf8.size()));
    out.append(utf8);
  } else {
    char b[4];
    qToLittleEndian(std::get<quint32>(key), b);
    out.append(char(kIntegerKey));
    out.append(b, 4);
  }
}

// Puts the length in front and the checksum behind a frame body (key and value).
QByteArray sealed(QByteArray frame) {
  const quint32 length = static_cast<quint32>(frame.size() + kChecksumSize);
  // The checksum covers the length too, so the length must be filled in first. Deleting integer
  // key 7 gives 4 + 5 bytes so far, hence a stored length of 13.
  qToLittleEndian(length, frame.data());
  char b[4];
  qToLittleEndian(crc32Of(frame), b);
  frame.append(b, 4);
  return frame;
}

}  // namespace

QByteArray BoxFrame::encodeValue(const BoxKey& key, const QVariant& value) {
  QByteArray frame(kLengthSize, '\0');
  appendKey(frame, key);
  BoxValueCodec::encode(value, frame);
  return sealed(std::move(frame));
}

QByteArray BoxFrame::encodeDeletion(const BoxKey& key) {
  QByteArray frame(kLengthSize, '\0');
  appendKey(frame, key);
  return sealed(std::move(frame));
}

std::optional<BoxFrame> BoxFrame::read(QByteArrayView bytes, bool deferCostly, qsizetype ceiling) {
  if (bytes.size() < kLengthSize) return std::nullopt;
  const quint32 length = qFromLittleEndian<quint32>(bytes.data());
  // A length below 8 could not hold the length and checksum fields, and the slices below would run
  // out of range.
  if (length < kMinFrameSize || length > static_cast<quint64>(bytes.size())) return std::nullopt;
  const QByteArrayView checked = bytes.first(length - kChecksumSize);
  if (qFromLittleEndian<quint32>(bytes.data() + checked.size()) != crc32Of(checked))
    return std::nullopt;

  // What lies between the length and the checksum: key type, key, value.
  QByteArrayView body = checked.sliced(kLengthSize);
  BoxFrame frame;
  frame.length = length;
  // A length of exactly 8 passes the check above but leaves no room for a key.
  if (body.isEmpty()) return std::nullopt;
  const quint8 keyType = static_cast<quint8>(body[0]);
  body = body.sliced(1);
  if (keyType == kIntegerKey) {
    if (body.size() < 4) return std::nullopt;
    frame.key = qFromLittleEndian<quint32>(body.data());
    body = body.sliced(4);
  } else if (keyType == kTextKey) {
    if (body.isEmpty()) return std::nullopt;
    // Plain char may be signed, so without the cast a size byte of 200 could turn negative.
    const qsizetype n = static_cast<quint8>(body[0]);
    if (body.size() < 1 + n) return std::nullopt;
    frame.key = QString::fromUtf8(body.sliced(1, n));
    body = body.sliced(1 + n);
  } else {
    return std::nullopt;
  }

  if (body.isEmpty()) {
    frame.deleted = true;
    return frame;
  }
  // With deferCostly, a 100-byte frame may decode to at most 4 * 100 + 64 = 464 bytes, or to the
  // ceiling if that is lower.
  const qsizetype budget = std::min(ceiling, deferCostly ? qsizetype(kCostlyFactor) * length + 64
                                                         : std::numeric_limits<qsizetype>::max());
  auto decoded = BoxValueCodec::decode(body, budget);
  if (decoded.value)
    frame.value = std::move(*decoded.value);
  else if (decoded.overBudget)
    frame.deferred = true;
  else
    frame.readable = false;
  return frame;
}

}  // namespace meridale
