// The session control codes of the interpreter's cursor and terminal
// requests (⎕CC and the auxiliary processors' session control), as edits of
// the session window's text: cursor movement, erasing, inserting, the
// bell and the output colours.  The session window applies them to its
// text pane; the text is held here as lines without their line ends.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

struct SessionCursorText {
  std::vector<std::string> lines{std::string()};  // never empty
  int32_t line = 0;    // the caret's line
  int32_t column = 0;  // the caret's column within it
};

struct SessionControlEffect {
  bool clearedAll = false;          // code 1: session printing prints a form feed
  bool beep = false;                // code 35
  std::optional<uint32_t> colour;   // codes 101 to 108: the output colour, 0x00BBGGRR
};

// The output colour of codes 101 to 108 (0x00BBGGRR); black for any
// other code.
uint32_t SessionOutputColour(int code);

// The widest column the cursor is placed at.
inline constexpr int32_t kWidestCursorColumn = 254;

// Places the caret at the column of the line (-1: the caret's line): empty
// lines are added at the end until the line exists, blanks at the end of
// the line until the column does.
void PlaceSessionCursor(SessionCursorText& text, int32_t column, int32_t line);

// Carries out one control code; codes without a meaning change nothing.
SessionControlEffect ApplySessionControl(SessionCursorText& text, int code);

}  // namespace zelk
