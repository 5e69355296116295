// The random-number generator on the workspace's seed, and roll of one integer.
#include "interpreter/engine/random.h"

#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/system_variables.h"

namespace zelk {

namespace {

constexpr uint64_t kMultiplier = 16807;

}  // namespace

uint32_t RandomStep(Workspace& ws) {
  const uint64_t product = kMultiplier * uint64_t(ws.u32(hdr::kRandomSeed));
  const uint32_t seed = uint32_t(product % kRandomModulus);
  ws.setU32(hdr::kRandomSeed, seed);
  return seed;
}

uint32_t RandomBelow(Workspace& ws, uint32_t n) {
  const uint32_t seed = RandomStep(ws);
  const uint32_t twice = n * 2u;  // n < 2^31, so 2n fits in 32 bits
  return uint32_t((uint64_t(twice) * seed) >> 32);
}

void RollRandom(Workspace& ws, int32_t& n) {
  if (n < 1) RaiseDomainError(ws);
  n = IndexOrigin(ws) + int32_t(RandomBelow(ws, uint32_t(n)));
}

}  // namespace zelk
