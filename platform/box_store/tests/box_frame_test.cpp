/*
 * Pins the byte format of box frames against hand-written hex, so that encoder and decoder cannot
 * drift together unnoticed. A frame is a 4-byte little-endian length that counts itself, a key, a
 * typed value (absent in a deletion) and a CRC-32. The BoxFrame tests check what is written, read
 * back and rejected at that layer. The BoxValueCodec tests check the typed values without a frame
 * around them.
 */
#include "platform/box_store/box_frame.h"

#include <gtest/gtest.h>
#include <QPoint>
#include <QtEndian>

#include "packages/tamsel/errors.h"
#include "platform/box_store/box_value_codec.h"
#include "platform/box_store/tests/box_test_support.h"

using meridale::BoxFrame;
using meridale::BoxKey;
using meridale::BoxValueCodec;

namespace {

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

}  // namespace

TEST(BoxFrame, EncodesTheHandComputedBytes) {
  // Length 13, text key "a", bool true, CRC-32 0x87a57f6e.
  EXPECT_EQ(BoxFrame::encodeValue(QString("a"), true).toHex(' '),
            "0d 00 00 00 01 01 61 03 01 6e 7f a5 87");
  EXPECT_EQ(BoxFrame::encodeDeletion(QString("a")).toHex(' '), "0b 00 00 00 01 01 61 3c 81 07 bd");
  // Integer key 258, integer 5 as the double 5.0.
  EXPECT_EQ(BoxFrame::encodeValue(258u, 5).mid(4, 14).toHex(' '),
            "00 02 01 00 00 01 00 00 00 00 00 00 14 40");
}

TEST(BoxFrame, ReadsValueAndDeletionFrames) {
  // The length field ends the frame, so bytes after the 13th are left alone; this is what lets
  // frames follow one another in a box file.
  const auto value = BoxFrame::read(hex("0d00000001016103016e7fa587") + "trailing");
  ASSERT_TRUE(value);
  EXPECT_EQ(value->key, BoxKey(QString("a")));
  EXPECT_FALSE(value->deleted);
  EXPECT_EQ(value->value, QVariant(true));
  EXPECT_EQ(value->length, 13u);

  const auto deletion = BoxFrame::read(hex("0b0000000101613c8107bd"));
  ASSERT_TRUE(deletion);
  EXPECT_TRUE(deletion->deleted);

  const auto integerKey = BoxFrame::read(BoxFrame::encodeValue(7u, QString("x")));
  ASSERT_TRUE(integerKey);
  EXPECT_EQ(integerKey->key, BoxKey(7u));
}

TEST(BoxFrame, RejectsCutDamagedAndMalformedFrames) {
  const QByteArray good = BoxFrame::encodeValue(QString("a"), true);
  QByteArray damaged = good;
  damaged[8] = 0;  // value byte: checksum no longer matches
  QByteArray shortLength = good;
  // A length must cover at least its own 4 bytes and the 4 of the checksum, so 7 cannot be a
  // frame.
  shortLength[0] = 7;
  const struct {
    const char* name;
    QByteArray bytes;
  } cases[] = {
      {"empty", {}},
      {"three bytes", good.first(3)},
      {"cut inside", good.first(12)},
      {"length below 8", shortLength},
      {"damaged checksum", damaged},
      {"no key type", meridale::test::frameOf({})},
      {"unknown key type", meridale::test::frameOf(hex("0201"))},
      {"text key past the end", meridale::test::frameOf(hex("010561"))},
      {"integer key cut", meridale::test::frameOf(hex("000102"))},
  };
  // frameOf supplies a matching length and checksum, so its four cases get past those checks and
  // fail on the key itself: 010561 announces five bytes of text and holds one, 000102 has two of
  // an integer key's four bytes.
  for (const auto& c : cases) EXPECT_FALSE(BoxFrame::read(c.bytes)) << c.name;
}

TEST(BoxFrame, KeepsAFrameWhoseValueKindIsNotRead) {
  // Type byte 232: a registered kind (the colour type) that this build does not decode.
  const auto frame = BoxFrame::read(meridale::test::frameOf(hex("010163e8ff00ff00")));
  // An unread value kind is not damage: the frame comes back with readable false, so its key stays
  // known and its bytes can be kept.
  ASSERT_TRUE(frame);
  EXPECT_FALSE(frame->deleted);
  EXPECT_FALSE(frame->readable);
}

TEST(BoxFrame, RefusesKeysAndValuesTheFormatCannotHold) {
  // The key's length takes one byte, so 255 is the longest text key that fits.
  EXPECT_THROW(BoxFrame::encodeValue(QString(256, 'k'), 1), std::invalid_argument);
  EXPECT_NO_THROW(BoxFrame::encodeValue(QString(255, 'k'), 1));
  EXPECT_THROW(BoxFrame::encodeValue(QString("a"), QVariant(QPoint(1, 2))),
               meridale::UnsupportedError);
}

TEST(BoxValueCodec, DecodesEachTypeFromItsBytes) {
  // The integer 3 is stored as the double 3.0 under type byte 01, and 0d, a set, reads as the same
  // list as 06. Items of the single-type lists carry no type byte of their own, while those of 0a
  // and the keys and values of 0b do.
  const struct {
    const char* bytes;
    QVariant expected;
  } cases[] = {
      {"00", QVariant::fromValue(nullptr)},
      {"010000000000000840", QVariant::fromValue(qint64{3})},
      {"02000000000000e03f", QVariant(0.5)},
      {"0302", QVariant(true)},
      {"0300", QVariant(false)},
      {"0402000000c3a9", QVariant(QString("é"))},
      {"050200000001ff", QVariant(hex("01ff"))},
      {"0601000000000000000000f03f", QVariant::fromValue(QList<qint64>{1})},
      {"0d01000000000000000000f03f", QVariant::fromValue(QList<qint64>{1})},
      {"0701000000000000000000f03f", QVariant::fromValue(QList<double>{1.0})},
      {"08020000000100", QVariant::fromValue(QList<bool>{true, false})},
      {"0902000000010000006100000000", QVariant(QStringList{"a", ""})},
      {"0a02000000000301", QVariant(QVariantList{QVariant::fromValue(nullptr), true})},
      {"0b010000000401000000610300", QVariant(QVariantMap{{"a", false}})},
  };
  for (const auto& c : cases) {
    const auto value = BoxValueCodec::decode(hex(c.bytes));
    ASSERT_TRUE(value) << c.bytes;
    // QVariant compares numbers of different types by value, so qint64 3 would equal double 3.0;
    // the type needs its own check.
    EXPECT_EQ(value->metaType(), c.expected.metaType()) << c.bytes;
    EXPECT_EQ(*value, c.expected) << c.bytes;
  }
}

TEST(BoxValueCodec, RoundTripsWhatItWrites) {
  const QVariant values[] = {
      QVariant(),
      QVariant(true),
      QVariant::fromValue(qint64{-42}),
      QVariant(1.25),
      QVariant(QString("Zürich")),
      QVariant(QByteArray("\0\1", 2)),
      QVariant::fromValue(QList<qint64>{1, 2}),
      QVariant::fromValue(QList<double>{0.5}),
      QVariant::fromValue(QList<bool>{true}),
      QVariant(QStringList{"a", "b"}),
      QVariant(QVariantList{1.5, QString("x"), QVariantList{false}}),
      QVariant(QVariantMap{{"k", QVariantMap{{"n", 2.0}}}}),
  };
  for (const QVariant& value : values) {
    QByteArray bytes;
    BoxValueCodec::encode(value, bytes);
    const auto decoded = BoxValueCodec::decode(bytes);
    ASSERT_TRUE(decoded) << bytes.toHex().constData();
    const QVariant expected = value.isValid() ? value : QVariant::fromValue(nullptr);
    EXPECT_EQ(*decoded, expected) << bytes.toHex().constData();
  }
}

TEST(BoxValueCodec, RefusesBytesThatHoldNoWholeValue) {
  // The reasons differ: input that ends early (03 has no value byte, 0affffffff announces
  // 4294967295 items and has none), a byte left over after a whole value (030100), and kinds that
  // are not read (e8 is 232).
  for (const char* bytes : {"", "01000000", "03", "0403000000aa", "0affffffff",
                            "0b01000000010000000000000000", "030100", "10", "150100", "e8"})
    EXPECT_FALSE(BoxValueCodec::decode(hex(bytes))) << bytes;
}
