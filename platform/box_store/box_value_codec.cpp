/*
 * Writes a QVariant as a type byte followed by its payload, with numbers in little-endian order,
 * and reads it back. Lists and maps recurse in both directions; while reading, the nested values
 * share one Reader, and so one position and one memory budget. Counts are checked against the
 * bytes left and charged to the budget before memory is reserved. The first failed step ends the
 * whole decode, and the Reader's flag then tells a value that is too large from one that is
 * malformed or unknown.
 */
#include "platform/box_store/box_value_codec.h"

#include <QtEndian>
#include <cmath>
#include <limits>

#include "packages/tamsel/errors.h"
#include "platform/box_store/box_store_log.h"

namespace meridale {

namespace {

// These numbers are stored in the data files, so changing one would make existing entries read as
// another kind. The set kinds are only read: encode writes none of them.
enum Type : quint8 {
  kNull = 0,
  kInt = 1,
  kDouble = 2,
  kBool = 3,
  kText = 4,
  kBytes = 5,
  kIntList = 6,
  kDoubleList = 7,
  kBoolList = 8,
  kTextList = 9,
  kValueList = 10,
  kMap = 11,
  kIntSet = 13,
  kDoubleSet = 14,
  kTextSet = 15,
  kValueSet = 19,
};

// Integers travel as doubles; beyond this they lose precision.
constexpr qint64 kMaxSafeInteger = (qint64{1} << 53) - 1;
// Deeper nesting than any real value; it keeps a hostile file from exhausting the stack.
constexpr int kMaxDepth = 64;

void putU32(QByteArray& out, quint32 v) {
  char b[4];
  qToLittleEndian(v, b);
  out.append(b, 4);
}

void putDouble(QByteArray& out, double v) {
  char b[8];
  qToLittleEndian(v, b);
  out.append(b, 8);
}

constexpr const char* kLosesPrecisionMessage = "Integer is beyond 2^53 - 1 and loses precision.";

// The write goes ahead after the warning: 9007199254740993 is stored as 9007199254740992.
void putInt(QByteArray& out, qint64 v) {
  if (v > kMaxSafeInteger || v < -kMaxSafeInteger)
    VellLogger::warning<BoxStore>(kLosesPrecisionMessage,
                                  {.data = nlohmann::ordered_json{{"value", v}}});
  putDouble(out, static_cast<double>(v));
}

void putText(QByteArray& out, const QString& text) {
  const QByteArray utf8 = text.toUtf8();
  putU32(out, static_cast<quint32>(utf8.size()));
  out.append(utf8);
}

// A cursor over bytes it does not own, so they must outlive it. u8, u32, f64 and take leave the
// position alone when too little is left; count has already passed its four bytes when it refuses.
class Reader {
 public:
  Reader(QByteArrayView bytes, qsizetype memoryBudget) : m_bytes(bytes), m_budget(memoryBudget) {}

  bool atEnd() const { return m_pos == m_bytes.size(); }
  qsizetype remaining() const { return m_bytes.size() - m_pos; }

  std::optional<quint8> u8() {
    if (remaining() < 1) return std::nullopt;
    return static_cast<quint8>(m_bytes[m_pos++]);
  }
  std::optional<quint32> u32() {
    if (remaining() < 4) return std::nullopt;
    const auto v = qFromLittleEndian<quint32>(m_bytes.data() + m_pos);
    m_pos += 4;
    return v;
  }
  std::optional<double> f64() {
    if (remaining() < 8) return std::nullopt;
    const auto v = qFromLittleEndian<double>(m_bytes.data() + m_pos);
    m_pos += 8;
    return v;
  }
  std::optional<QByteArrayView> take(quint32 n) {
    if (static_cast<quint64>(remaining()) < n) return std::nullopt;
    const QByteArrayView v = m_bytes.sliced(m_pos, n);
    m_pos += n;
    return v;
  }
  // A count of elements of at least elementSize bytes each that must fit in what is left.
  std::optional<quint32> count(qsizetype elementSize) {
    const auto n = u32();
    // The product is taken in 64 bits: 536870912 elements of 8 bytes make 2^32, which would wrap
    // to 0 in 32 bits and pass.
    if (!n || static_cast<quint64>(*n) * elementSize > static_cast<quint64>(remaining()))
      return std::nullopt;
    return n;
  }

  // Takes `bytes` of memory from the budget before they are allocated; false, and over budget
  // from then on, when they do not fit.
  bool charge(quint64 bytes) {
    if (m_overBudget || bytes > static_cast<quint64>(m_budget)) {
      m_overBudget = true;
      return false;
    }
    // Nothing is given back later, so the budget bounds the sum of all charges in one decode,
    // nested values included.
    m_budget -= static_cast<qsizetype>(bytes);
    return true;
  }
  bool overBudget() const { return m_overBudget; }

 private:
  QByteArrayView m_bytes;
  qsizetype m_pos = 0;
  qsizetype m_budget;
  bool m_overBudget = false;
};

std::optional<qint64> readInt(Reader& r) {
  // NaN, infinity and numbers outside the qint64 range are refused because casting them is
  // undefined. A fraction is cut off, so 2.9 reads as 2.
  const auto d = r.f64();
  // 2^63 itself is out of range, hence the strict bound.
  if (!d || !std::isfinite(*d) || std::fabs(*d) >= 9223372036854775808.0) return std::nullopt;
  return static_cast<qint64>(*d);
}

std::optional<QString> readText(Reader& r) {
  const auto n = r.u32();
  if (!n) return std::nullopt;
  const auto bytes = r.take(*n);
  // UTF-16 takes at most two bytes per byte of UTF-8.
  if (!bytes || !r.charge(2 * quint64(*n))) return std::nullopt;
  return QString::fromUtf8(*bytes);
}

// elementSize is the least an element takes in the file, sizeof(T) what it takes in the list. They
// can differ widely: a null in a value list is one byte in the file but a whole QVariant in
// memory, so the count check alone would not bound the allocation.
template <typename T, typename Read>
std::optional<QVariant> readList(Reader& r, qsizetype elementSize, Read read) {
  const auto n = r.count(elementSize);
  if (!n || !r.charge(quint64(*n) * sizeof(T))) return std::nullopt;
  QList<T> list;
  list.reserve(*n);
  for (quint32 i = 0; i < *n; ++i) {
    auto v = read(r);
    if (!v) return std::nullopt;
    list.append(std::move(*v));
  }
  return QVariant::fromValue(list);
}

std::optional<QVariant> readValue(Reader& r, int depth) {
  // decode starts at depth 0 and each level of nesting adds one, so depth 64 is still read and 65
  // is refused.
  if (depth > kMaxDepth) return std::nullopt;
  const auto type = r.u8();
  if (!type) return std::nullopt;
  const auto value = [depth](Reader& in) { return readValue(in, depth + 1); };
  switch (*type) {
    case kNull:
      // encode writes an invalid QVariant as null too, so it comes back as a nullptr variant, for
      // which isValid() is true.
      return QVariant::fromValue(nullptr);
    case kInt:
      if (auto v = readInt(r)) return QVariant::fromValue(*v);
      return std::nullopt;
    case kDouble:
      if (auto v = r.f64()) return QVariant(*v);
      return std::nullopt;
    case kBool:
      if (auto v = r.u8()) return QVariant(*v != 0);
      return std::nullopt;
    case kText:
      if (auto v = readText(r)) return QVariant(*v);
      return std::nullopt;
    case kBytes: {
      const auto n = r.u32();
      if (!n || !r.charge(*n)) return std::nullopt;
      if (auto v = r.take(*n)) return QVariant(v->toByteArray());
      return std::nullopt;
    }
    // A set comes back as a plain list, so storing it again writes it under the list type.
    case kIntList:
    case kIntSet:
      return readList<qint64>(r, 8, readInt);
    case kDoubleList:
    case kDoubleSet:
      return readList<double>(r, 8, [](Reader& in) { return in.f64(); });
    case kBoolList:
      return readList<bool>(r, 1, [](Reader& in) -> std::optional<bool> {
        if (auto b = in.u8()) return *b != 0;
        return std::nullopt;
      });
    case kTextList:
    case kTextSet:
      // The smallest stored text is an empty one, just its four length bytes.
      return readList<QString>(r, 4, readText);
    case kValueList:
    case kValueSet:
      return readList<QVariant>(r, 1, [&](Reader& in) { return value(in); });
    case kMap: {
      // Each entry needs at least two bytes, the type bytes of its key and its value.
      const auto n = r.count(2);
      // A map node holds its key, its value and a few pointers.
      if (!n || !r.charge(quint64(*n) * (sizeof(QString) + sizeof(QVariant) + 32)))
        return std::nullopt;
      QVariantMap map;
      for (quint32 i = 0; i < *n; ++i) {
        const auto key = value(r);
        // Keys are stored as full values with a type byte, so one that is not a text has to be
        // turned away here.
        if (!key || key->metaType().id() != QMetaType::QString) return std::nullopt;
        auto v = value(r);
        if (!v) return std::nullopt;
        // A key that occurs twice keeps the later value.
        map.insert(key->toString(), std::move(*v));
      }
      return QVariant(map);
    }
    default:
      // Registered and reserved kinds: the program stores none, so this build reads none.
      return std::nullopt;
  }
}

}  // namespace

// Appends to out and may throw partway through a list or map, leaving a partly written value
// behind. The caller must then discard the buffer, as BoxFrame::encodeValue does with its local
// frame.
void BoxValueCodec::encode(const QVariant& value, QByteArray& out) {
  const QMetaType type = value.metaType();
  switch (type.id()) {
    case QMetaType::UnknownType:
    case QMetaType::Nullptr:
      out.append(char(kNull));
      return;
    case QMetaType::Bool:
      out.append(char(kBool));
      out.append(char(value.toBool() ? 1 : 0));
      return;
    // The integer kinds share one stored type, so an int 5 reads back as a qint64 5.
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
      out.append(char(kInt));
      putInt(out, value.toLongLong());
      return;
    case QMetaType::ULongLong:
      // Larger values do not fit a qint64; they leave the switch, match none of the list types and
      // end in the UnsupportedError below.
      if (value.toULongLong() > quint64(std::numeric_limits<qint64>::max())) break;
      out.append(char(kInt));
      putInt(out, value.toLongLong());
      return;
    // A float is widened and reads back as a double.
    case QMetaType::Double:
    case QMetaType::Float:
      out.append(char(kDouble));
      putDouble(out, value.toDouble());
      return;
    case QMetaType::QString:
      out.append(char(kText));
      putText(out, value.toString());
      return;
    case QMetaType::QByteArray: {
      const QByteArray bytes = value.toByteArray();
      out.append(char(kBytes));
      putU32(out, static_cast<quint32>(bytes.size()));
      out.append(bytes);
      return;
    }
    case QMetaType::QStringList: {
      const QStringList list = value.toStringList();
      out.append(char(kTextList));
      putU32(out, static_cast<quint32>(list.size()));
      for (const QString& s : list) putText(out, s);
      return;
    }
    case QMetaType::QVariantList: {
      const QVariantList list = value.toList();
      out.append(char(kValueList));
      putU32(out, static_cast<quint32>(list.size()));
      for (const QVariant& v : list) encode(v, out);
      return;
    }
    case QMetaType::QVariantMap: {
      const QVariantMap map = value.toMap();
      out.append(char(kMap));
      putU32(out, static_cast<quint32>(map.size()));
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // The key becomes a text QVariant here, which gives it the type byte that readValue
        // expects.
        encode(it.key(), out);
        encode(it.value(), out);
      }
      return;
    }
    default:
      break;
  }
  // These list types have no built-in type id to switch on, so they are compared as types. The
  // match is exact: a QList<int> is not converted but ends in the throw. Elements carry no type
  // byte of their own, so three integers take 1 + 4 + 3 * 8 = 29 bytes.
  if (type == QMetaType::fromType<QList<qint64>>()) {
    const auto list = value.value<QList<qint64>>();
    out.append(char(kIntList));
    putU32(out, static_cast<quint32>(list.size()));
    for (qint64 v : list) putInt(out, v);
    return;
  }
  if (type == QMetaType::fromType<QList<double>>()) {
    const auto list = value.value<QList<double>>();
    out.append(char(kDoubleList));
    putU32(out, static_cast<quint32>(list.size()));
    for (double v : list) putDouble(out, v);
    return;
  }
  if (type == QMetaType::fromType<QList<bool>>()) {
    const auto list = value.value<QList<bool>>();
    out.append(char(kBoolList));
    putU32(out, static_cast<quint32>(list.size()));
    for (bool v : list) out.append(char(v ? 1 : 0));
    return;
  }
  throw UnsupportedError(std::string("Cannot write, unknown type: ") +
                         (type.name() ? type.name() : "invalid"));
}

std::optional<QVariant> BoxValueCodec::decode(QByteArrayView bytes) {
  return decode(bytes, std::numeric_limits<qsizetype>::max()).value;
}

BoxValueCodec::Decoded BoxValueCodec::decode(QByteArrayView bytes, qsizetype memoryBudget) {
  Reader r(bytes, memoryBudget);
  auto value = readValue(r, 0);
  // Checked before the value, because a refused charge also leaves value empty and would otherwise
  // pass for malformed input.
  if (r.overBudget()) return {std::nullopt, true};
  // Bytes left over after a complete value make the whole input unreadable: a bool followed by one
  // extra byte gives no value.
  if (!value || !r.atEnd()) return {};
  return {std::move(value), false};
}

}  // namespace meridale
