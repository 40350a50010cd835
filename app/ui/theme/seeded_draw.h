#pragma once

#include <QtGlobal>

namespace meridale {

/// What `QRandomGenerator(seed).bounded(bound)` gives, without making the generator: seeding
/// its Mersenne Twister state costs about 12 µs, too much for each of thousands of avatars.
/// The seed goes through std::seed_seq into std::mt19937, as the generator's own seeding does;
/// only the words the first output reads are kept. `bound` is above zero.
quint32 seededBoundedDraw(quint32 seed, quint32 bound);

}  // namespace meridale
