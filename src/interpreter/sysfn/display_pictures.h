// Display pictures: the structure of any value drawn as a character matrix.
// Every array stands in a box of corners (∘), edges (- and |), axis markers
// (→ or ⊖ over its last axis, ↓ or ⌽ beside its leading axes, empty axes
// getting the second) and a type marker (∊ nested, + mixed, - characters,
// ~ numbers); nested values are boxes in boxes, simple scalars stand
// unboxed.  ⎕DISPLAY makes the picture its result and )DISP prints it.
//
// Every picture is made of the session's own display of the values it
// shows (FormatValueAsMatrix): pictures of items are laid side by side by
// formatting a nested array of them, which is made in the workspace for a
// moment.  That may move the value, which is therefore named by a holder
// word (a stack entry's or a symbol's value word) and re-read through it.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

struct DisplayPicture {
  uint32_t rows = 0;
  uint32_t columns = 0;
  std::vector<uint8_t> text;  // rows x columns internal characters, row by row
};

// The picture of the value whose offset the word at `holder` holds.  WS
// FULL when the workspace cannot hold what the drawing needs; a value
// nested too deeply is the formatter's depth error.
DisplayPicture DrawDisplayPicture(Workspace& ws, int64_t holder);

// ⎕DISPLAY R.
void QuadDisplay(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
