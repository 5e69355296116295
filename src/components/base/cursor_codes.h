// Cursors by number, as components and the screen name them: 1 and every
// number above 19 the arrow, 2 the cross, 3 the I-beam, 10, 12 and 18 the
// watch, and the rest bitmap cursors from the 'CURS' resources (4 → 133,
// 5 → 138, 6 → 135, 7 → 131, 8 → 134, 9 → 136, 11 → 139, 13 → 137, 14 →
// 141, 15 → 140, 16 → 128, 17 → 129, 19 → 132).  A cursor is loaded the
// first time it is wanted and kept; a missing resource gives the arrow.
#pragma once

#include <cstdint>

namespace zelk {

namespace os {
class Cursor;
}

// The cursor for a number (0 is the arrow too).
const os::Cursor& CursorForCode(int32_t code);
// Shows the cursor for a number.
void ShowCursorCode(int32_t code);
// The 'CURS' resource id of a number, or 0 for the system's own shapes.
int16_t CursorResourceOfCode(int32_t code);

}  // namespace zelk
