// The meeting point of a Toolbox call list (read and checked by the
// interpreter) and the window that draws it (the front end's).  The
// interpreter walks the list, keeps its argument stack and reads and writes
// the program's variables; each drawing call crosses as a ToolboxCall whose
// arguments are already checked and in the host's byte order, and comes
// back with its results.  The front end runs the whole list on its own
// thread, with the current window focused for the length of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace zelk {

// One call for the drawing side.  Only the fields the trap takes are set;
// the trap's results are left in the fields it returns.
struct ToolboxCall {
  int32_t trap = 0;
  // The numeric arguments in push order, 16-bit ones already sign-extended.
  int32_t number[4] = {0, 0, 0, 0};
  // A rectangle: top, left, bottom, right; a second one for the calls
  // that take two.
  int16_t rect[4] = {0, 0, 0, 0};
  int16_t secondRect[4] = {0, 0, 0, 0};
  // A pattern: eight rows of eight bits.
  uint8_t pattern[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // An RGB colour, given or returned.
  uint16_t rgb[3] = {0, 0, 0};
  // A pen state, given or returned: location v and h, size h and v, mode,
  // then the pen's pattern.
  int16_t pen[5] = {0, 0, 0, 0, 0};
  uint8_t penPattern[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  // A point returned: v, h.
  int16_t point[2] = {0, 0};
  // A font's measures returned: ascent, descent, widest character, leading.
  int16_t fontInfo[4] = {0, 0, 0, 0};
  // Text given or returned: in the screen's character set (drawn, measured,
  // a text record's, a window's title), but for an alert's, which is UTF-8
  // as a message box takes it, and the bytes of a picture or a cursor.
  std::string text;
  // A polygon's points as the drawing side found them (h, v pairs): kept
  // with a drawing call so that it draws the same after the polygon goes.
  std::vector<int32_t> points;
  // Numbers returned.
  int32_t results[2] = {0, 0};
};

// The drawing side: performs one call on the focused window.  Answers 0 or
// an APL error code (24 for a call it does not offer, 88 when the call
// needs a window and there is none).
class ToolboxSurface {
 public:
  virtual ~ToolboxSurface() = default;
  virtual int Perform(ToolboxCall& call) = 0;
};

// The list as the front end runs it.
class ToolboxListRun {
 public:
  virtual ~ToolboxListRun() = default;
  // Whether some call of the list draws, so that the current window must
  // be focused before the first row runs.
  virtual bool NeedsFocus() const = 0;
  // Runs the rows, handing each call to the surface: 0 or the code of the
  // row that stopped the list.
  virtual int Run(ToolboxSurface& surface) = 0;
};

// A surface with no window behind it: the calls that need none (the
// cursor's) do nothing, every other answers 88.
class NoWindowToolboxSurface final : public ToolboxSurface {
 public:
  int Perform(ToolboxCall& call) override;
};

// Trap numbers both sides name.
namespace toolbox_trap {
inline constexpr int32_t kWindowSize = -1;
inline constexpr int32_t kDrawPicture = -2;
inline constexpr int32_t kSetPictureFrame = -3;
inline constexpr int32_t kCopySavedBytes = -4;
inline constexpr int32_t kSaveAddress = -5;
inline constexpr int32_t kHideCursor = 0xA852;
inline constexpr int32_t kShowCursor = 0xA853;
inline constexpr int32_t kObscureCursor = 0xA856;
inline constexpr int32_t kGetWindowTitle = 0xA919;
inline constexpr int32_t kSetWindowTitle = 0xA91A;
inline constexpr int32_t kAlert = 0xA985;
inline constexpr int32_t kStopAlert = 0xA986;
inline constexpr int32_t kNoteAlert = 0xA987;
inline constexpr int32_t kCautionAlert = 0xA988;
inline constexpr int32_t kFramePoly = 0xA8C6;
inline constexpr int32_t kPaintPoly = 0xA8C7;
inline constexpr int32_t kErasePoly = 0xA8C8;
inline constexpr int32_t kInvertPoly = 0xA8C9;
inline constexpr int32_t kFillPoly = 0xA8CA;
inline constexpr int32_t kOpenPoly = 0xA8CB;
inline constexpr int32_t kClosePoly = 0xA8CC;
inline constexpr int32_t kKillPoly = 0xA8CD;
inline constexpr int32_t kOffsetPoly = 0xA8CE;
inline constexpr int32_t kClosePicture = 0xA8F4;
inline constexpr int32_t kKillPicture = 0xA8F5;
inline constexpr int32_t kFlushVolume = 0xA013;
inline constexpr int32_t kSetCursor = 0xA851;
inline constexpr int32_t kGetResource = 0xA9A0;
// The text records (TextEdit).
inline constexpr int32_t kTEGetText = 0xA9CB;
inline constexpr int32_t kTEDispose = 0xA9CD;
inline constexpr int32_t kTETextBox = 0xA9CE;
inline constexpr int32_t kTESetText = 0xA9CF;
inline constexpr int32_t kTECalText = 0xA9D0;
inline constexpr int32_t kTESetSelect = 0xA9D1;
inline constexpr int32_t kTENew = 0xA9D2;
inline constexpr int32_t kTEUpdate = 0xA9D3;
inline constexpr int32_t kTEClick = 0xA9D4;
inline constexpr int32_t kTECopy = 0xA9D5;
inline constexpr int32_t kTECut = 0xA9D6;
inline constexpr int32_t kTEDelete = 0xA9D7;
inline constexpr int32_t kTEActivate = 0xA9D8;
inline constexpr int32_t kTEDeactivate = 0xA9D9;
inline constexpr int32_t kTEIdle = 0xA9DA;
inline constexpr int32_t kTEPaste = 0xA9DB;
inline constexpr int32_t kTEKey = 0xA9DC;
inline constexpr int32_t kTEScroll = 0xA9DD;
inline constexpr int32_t kTEInsert = 0xA9DE;
inline constexpr int32_t kTESetAlignment = 0xA9DF;
inline constexpr bool IsTextEditCall(int32_t trap) {
  return trap == kTEGetText || (trap >= kTEDispose && trap <= kTESetAlignment);
}
}  // namespace toolbox_trap

// The graphics port of a window as programs are given it: the window
// number above this base, never an address.
inline constexpr int32_t kToolboxPortBase = 0x00500000;
// A session window's title holds this many characters; a longer one set by
// its port is refused.
inline constexpr size_t kLongestSessionTitle = 50;

inline int NoWindowToolboxSurface::Perform(ToolboxCall& call) {
  switch (call.trap) {
    case toolbox_trap::kSetCursor:
    case toolbox_trap::kHideCursor:
    case toolbox_trap::kShowCursor:
    case toolbox_trap::kObscureCursor:
      return 0;
    default:
      return 88;
  }
}

}  // namespace zelk
