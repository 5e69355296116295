// Free space of a component file: the free queue of at most 62 runs, best-fit
// allocation and release with merging.  These work on the queue as the engine
// holds it during a call; the calling operation writes it back.
#pragma once

#include <cstdint>

#include "interpreter/files/component_format.h"

namespace zelk::compfile {

// Takes a run of `blocks` consecutive blocks: the shortest run long enough,
// the one in the highest slot among equals.  False (queue unchanged) when the
// queue holds no such run.
bool AllocateRun(FreeQueueWords& queue, uint32_t blocks, uint32_t& first);

// Gives a run back, merged with every run it touches.  A run that touches
// nothing while the queue is full pushes the shortest run out of the queue:
// those blocks are lost to allocation, never handed out twice.
void ReleaseRun(FreeQueueWords& queue, uint32_t first, uint32_t length);

// Whether a queue read from a file is sound: a count within bounds, runs of
// at least one block below the highest block, none holding one of the
// `fixedCount` fixed blocks (master directory, queue, user table), and no two
// runs overlapping.
bool FreeQueueIsSound(const FreeQueueWords& queue, const uint32_t* fixed, int fixedCount);

}  // namespace zelk::compfile
