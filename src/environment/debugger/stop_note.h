// The note that tells why execution stopped, as the debugger window and the
// stopped dialog both show it: one pair of colours, and the font that suits
// the text.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

class TLabel;

// The note's colours (0x00BBGGRR): blue for breakpoints, steps and the
// states where execution ended, red for an error's message.
namespace stop_colour {
inline constexpr int32_t kStop = 0xFF0000;
inline constexpr int32_t kError = 0x0000FF;
}  // namespace stop_colour

// The message-box picture of a status icon value (0 an error or a damaged
// state indicator: the stop sign; 1 execution finished and 2 a breakpoint:
// the note sign), -1 (none) for a hidden icon.
int32_t StopIconPicture(int icon);

// Sets the label's text in the colour.  An error's message (`aplText`) is
// what the session shows for the error, its last line a caret under the
// column where the error arose: it is drawn in the session's fixed-pitch
// face, as the session draws it, so the caret keeps its column (at the
// dialog font's size, which the note's box is made for).  Every other
// note is drawn in the dialog font.  Without the start-up form (and so
// without those fonts) the label keeps its own font.
void ShowStopNote(TLabel& label, const std::string& text, int32_t colour, bool aplText);

}  // namespace zelk
