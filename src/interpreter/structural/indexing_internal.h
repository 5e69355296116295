// What bracket indexing and indexed assignment share beyond the public
// interface of indexing.h.
#pragma once

#include <cstdint>

#include "interpreter/engine/header.h"

namespace zelk {

class Workspace;

// ⎕IO's value word in its fixed symbol record (record 1).

// Elements handled between two ticks of the attention countdown.
constexpr uint64_t kPollSlice = 1024;


// The index list object of the entry at `listSlot`: its own object, or the
// value of the name it holds.
uint32_t IndexListObject(Workspace& ws, uint32_t listSlot);

}  // namespace zelk
