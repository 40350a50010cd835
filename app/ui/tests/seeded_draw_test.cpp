/*
 * Checks that the shortcuts taking a bare seed agree with a QRandomGenerator built from that seed,
 * both for a bounded number and for the choice of an icon.
 */
#include <gtest/gtest.h>

#include <QRandomGenerator>

#include "app/ui/theme/entity_flavours.h"
#include "app/ui/theme/seeded_draw.h"

namespace meridale {
namespace {

TEST(SeededDrawTest, DrawsWhatTheSeededGeneratorDrawsFirst) {
  std::vector<quint32> seeds{0, 1, 2, 0x7fffffffu, 0x80000000u, 0xffffffffu, 2166136261u};
  // The product wraps modulo 2^32 and scatters the seeds: i = 2 gives 1013916571.
  for (quint32 i = 0; i < 1000; ++i) seeds.push_back(i * 2654435761u + 12345u);
  for (const quint32 bound : {1u, 14u, 1000u, 0xffffffffu})
    for (const quint32 seed : seeds)
      ASSERT_EQ(seededBoundedDraw(seed, bound), QRandomGenerator(seed).bounded(bound))
          << "seed " << seed << " bound " << bound;
}

TEST(SeededDrawTest, TheIconOfASeedIsTheIconOfItsGenerator) {
  const std::optional<QString> none;
  const struct {
    std::optional<QString> key, name;
  } cases[] = {{none, u"Person 7"_qs}, {none, u"Lisbon"_qs}, {none, u"  "_qs}, {none, none},
               {u"work"_qs, u"Person 7"_qs}, {u"no such key"_qs, u"Person 7"_qs}};
  for (const auto& c : cases)
    for (const quint32 seed : {0u, 99u, 2166136261u}) {
      // A new generator for each comparison, because drawing from one moves its state on.
      QRandomGenerator random(seed);
      EXPECT_EQ(getIcon(c.key, c.name, seed), getIcon(c.key, c.name, random));
    }
}

}  // namespace
}  // namespace meridale
