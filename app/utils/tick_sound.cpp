/*
 * Synthesises a short click as a complete WAV in memory: a header written field by field in
 * little-endian order, then the samples computed one at a time and appended as signed 16-bit
 * values.
 */
#include "app/utils/tick_sound.h"

#include <QtEndian>
#include <cmath>
#include <numbers>

namespace meridale {

namespace {

void append16(QByteArray& out, quint16 v) {
  const quint16 le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char*>(&le), 2);
}

void append32(QByteArray& out, quint32 v) {
  const quint32 le = qToLittleEndian(v);
  out.append(reinterpret_cast<const char*>(&le), 4);
}

}  // namespace

QByteArray makeTickWav() {
  constexpr int kRate = 44100;
  // Integer division drops the half sample: 44100 * 25 / 1000 gives 1102, so the data chunk is
  // 2204 bytes and the RIFF size field 2240.
  constexpr int kSamples = kRate * 25 / 1000;
  constexpr double kTone = 2200.0;
  QByteArray out;
  out.append("RIFF");
  append32(out, 36 + kSamples * 2);
  out.append("WAVEfmt ");
  append32(out, 16);
  append16(out, 1);  // PCM
  append16(out, 1);  // mono
  append32(out, kRate);
  append32(out, kRate * 2);
  append16(out, 2);
  append16(out, 16);
  out.append("data");
  append32(out, kSamples * 2);
  for (int i = 0; i < kSamples; ++i) {
    const double t = double(i) / kRate;
    // A fast attack and exponential decay reads as a click, not a beep.
    const double envelope = std::min(1.0, i / 22.0) * std::exp(-t * 180.0);
    // The factor 0.8 leaves headroom, so the product with 32767 stays inside qint16.
    const double sample = 0.8 * envelope * std::sin(2 * std::numbers::pi * kTone * t);
    append16(out, quint16(qint16(std::lround(sample * 32767))));
  }
  return out;
}

}  // namespace meridale
