#pragma once

#include <QByteArray>

namespace meridale {

/// The tick sample as a WAV file: 25 ms of a decaying 2.2 kHz tone, 44.1 kHz mono 16-bit.
/// Made here rather than shipped, so the project owns every byte of it.
QByteArray makeTickWav();

}  // namespace meridale
