#pragma once

#include <QtGlobal>

namespace meridale::bench {

// The entity (or card) count of a bench: MERIDALE_BENCH_ENTITIES when set (10, 50, 100, 200
// show how a figure grows), else the bench's own `fallback`.
inline int entityCount(int fallback) {
  const int set = qEnvironmentVariableIntValue("MERIDALE_BENCH_ENTITIES");
  return set > 0 ? set : fallback;
}

}  // namespace meridale::bench
