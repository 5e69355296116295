// The continuation of a windowing read: a member whose value did not fit
// the interpreter's buffer leaves it with the system object, and the
// interpreter asks again (no property name) with a buffer of the size it
// was told.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace zelk {

// The saved result (an exchange array), if any, into the buffer of `room`
// bytes.  A result fits when its length is at most the room (the exchange
// arrays' convention: a writer never writes at or beyond the end of its
// room, so a result exactly as long as the room fills it).  Answers 0 when
// it was copied (and is freed), or 4 (WS FULL) with `sizeNeeded` set and
// `tooSmall` true when it does not fit (it is kept).  Without a saved
// result the buffer gets the empty matrix (20 bytes).
int ContinueWindowingRead(std::optional<std::vector<uint8_t>>& saved, uint8_t* buffer, size_t room,
                          uint32_t& sizeNeeded, bool& tooSmall);

}  // namespace zelk
