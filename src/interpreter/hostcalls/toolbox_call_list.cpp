// Toolbox call lists: the walk, the argument stack, the variables and the
// byte order.  The drawing itself is the front end's (ToolboxSurface).
#include "interpreter/hostcalls/toolbox_call_list.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "base/charset.h"
#include "base/toolbox_calls.h"
#include "host/calls/host_call_channel.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/task_services.h"

namespace zelk {

namespace {

constexpr int kOk = 0;
constexpr int kDomain = 12;
constexpr int kLength = 20;
constexpr int kNotOffered = 24;
constexpr int kValue = 28;

constexpr uint32_t kColumns = 6;
constexpr size_t kStackWords = 100;

// Row kinds (the row's first character).
constexpr uint8_t kCallRow = 0;
constexpr uint8_t kPushAddress = 1;
constexpr uint8_t kPush16 = 2;
constexpr uint8_t kPush32 = 3;
constexpr uint8_t kPushAddressToo = 4;
constexpr uint8_t kResultRow = 5;

constexpr int32_t kOpenPicture = 0xA8F3;
constexpr int32_t kParamText = 0xA98B;
constexpr int32_t kStringWidth = 0xA88C;

// What an argument word stands for.
enum class Arg : uint8_t {
  kI16,        // a number, its low 16 bits signed
  kI32,        // a number as it is
  kRect,       // the address of a rectangle (8 bytes)
  kPattern,    // of a pattern (8 bytes)
  kRgbIn,      // of a colour read (6 bytes)
  kRgbOut,     // of a colour written
  kPenIn,      // of a pen state read, and written back (18 bytes)
  kPenOut,     // of a pen state written
  kPointOut,   // of a point written (4 bytes)
  kFontOut,    // of font measures written (8 bytes)
  kPString,    // of a length-prefixed string
  kText,       // of text; the two numbers after it are its first byte and count
  kTextCount,  // of text; the number after it is its count
  kPStrOrNone, // of a length-prefixed string, or 0
  kAddress,    // any word, kept as it is
  kIntegers4,  // of four integers in the host's order
  kPicture,    // of picture data kept in an integer vector
  kPStrOut,    // of a buffer a length-prefixed string is written into
  kCursor,     // of a cursor record (68 bytes: image, mask, hot spot)
};

struct TrapSpec {
  int32_t first, last;  // the trap numbers it covers
  uint8_t argCount;
  Arg args[4];
  uint8_t results;
};

using A = Arg;
// The calls offered, by trap number.
constexpr TrapSpec kTraps[] = {
    {toolbox_trap::kCopySavedBytes, toolbox_trap::kCopySavedBytes, 0, {}, 0},
    {toolbox_trap::kSaveAddress, toolbox_trap::kSaveAddress, 1, {A::kAddress}, 0},
    {toolbox_trap::kSetPictureFrame, toolbox_trap::kSetPictureFrame, 1, {A::kIntegers4}, 0},
    {toolbox_trap::kWindowSize, toolbox_trap::kWindowSize, 0, {}, 2},
    {toolbox_trap::kDrawPicture, toolbox_trap::kDrawPicture, 1, {A::kPicture}, 0},
    {0xA852, 0xA853, 0, {}, 0},                                   // HideCursor, ShowCursor
    {0xA856, 0xA856, 0, {}, 0},                                   // ObscureCursor
    {0xA862, 0xA863, 1, {A::kI32}, 0},                            // ForeColor, BackColor
    {0xA87B, 0xA87B, 1, {A::kRect}, 0},                           // ClipRect
    {0xA87C, 0xA87C, 1, {A::kPattern}, 0},                        // BackPat
    {0xA885, 0xA885, 3, {A::kText, A::kI16, A::kI16}, 0},         // DrawText
    {0xA887, 0xA88A, 1, {A::kI16}, 0},                            // TextFont .. TextSize
    {0xA88B, 0xA88B, 1, {A::kFontOut}, 0},                        // GetFontInfo
    {kStringWidth, kStringWidth, 1, {A::kPString}, 1},            // StringWidth
    {0xA891, 0xA894, 2, {A::kI16, A::kI16}, 0},                   // LineTo, Line, MoveTo, Move
    {0xA898, 0xA898, 1, {A::kPenOut}, 0},                         // GetPenState
    {0xA899, 0xA899, 1, {A::kPenIn}, 0},                          // SetPenState
    {0xA89A, 0xA89A, 1, {A::kPointOut}, 0},                       // GetPen
    {0xA89B, 0xA89B, 2, {A::kI16, A::kI16}, 0},                   // PenSize
    {0xA89C, 0xA89C, 1, {A::kI16}, 0},                            // PenMode
    {0xA89D, 0xA89D, 1, {A::kPattern}, 0},                        // PenPat
    {0xA89E, 0xA89E, 0, {}, 0},                                   // PenNormal
    {0xA8A1, 0xA8A4, 1, {A::kRect}, 0},                           // Frame/Paint/Erase/InvertRect
    {0xA8A5, 0xA8A5, 2, {A::kRect, A::kPattern}, 0},              // FillRect
    {0xA8B0, 0xA8B3, 3, {A::kRect, A::kI16, A::kI16}, 0},         // the round rectangles
    {0xA8B4, 0xA8B4, 4, {A::kRect, A::kI16, A::kI16, A::kPattern}, 0},
    {0xA8B7, 0xA8BA, 1, {A::kRect}, 0},                           // the ovals
    {0xA8BB, 0xA8BB, 2, {A::kRect, A::kPattern}, 0},
    {0xA8BE, 0xA8C1, 3, {A::kRect, A::kI16, A::kI16}, 0},         // the arcs
    {0xA8C2, 0xA8C2, 4, {A::kRect, A::kI16, A::kI16, A::kPattern}, 0},
    {kParamText, kParamText, 4, {A::kPStrOrNone, A::kPStrOrNone, A::kPStrOrNone, A::kPStrOrNone}, 0},
    {toolbox_trap::kGetWindowTitle, toolbox_trap::kGetWindowTitle, 2, {A::kI32, A::kPStrOut}, 0},
    {toolbox_trap::kSetWindowTitle, toolbox_trap::kSetWindowTitle, 2, {A::kI32, A::kPString}, 0},
    {toolbox_trap::kAlert, toolbox_trap::kCautionAlert, 2, {A::kI16, A::kI32}, 0},
    {toolbox_trap::kFlushVolume, toolbox_trap::kFlushVolume, 1, {A::kAddress}, 1},
    {toolbox_trap::kSetCursor, toolbox_trap::kSetCursor, 1, {A::kCursor}, 0},
    {toolbox_trap::kGetResource, toolbox_trap::kGetResource, 2, {A::kI32, A::kI16}, 1},
    {toolbox_trap::kFramePoly, toolbox_trap::kInvertPoly, 1, {A::kI32}, 0},
    {toolbox_trap::kFillPoly, toolbox_trap::kFillPoly, 2, {A::kI32, A::kPattern}, 0},
    {toolbox_trap::kOpenPoly, toolbox_trap::kOpenPoly, 0, {}, 1},
    {toolbox_trap::kClosePoly, toolbox_trap::kClosePoly, 0, {}, 0},
    {toolbox_trap::kKillPoly, toolbox_trap::kKillPoly, 1, {A::kI32}, 0},
    {toolbox_trap::kOffsetPoly, toolbox_trap::kOffsetPoly, 3, {A::kI32, A::kI16, A::kI16}, 0},
    {toolbox_trap::kClosePicture, toolbox_trap::kClosePicture, 0, {}, 0},
    {toolbox_trap::kKillPicture, toolbox_trap::kKillPicture, 1, {A::kI32}, 0},
    // The text records: each names its record by the handle TENew gave.
    {toolbox_trap::kTEGetText, toolbox_trap::kTEGetText, 1, {A::kI32}, 1},
    {toolbox_trap::kTEDispose, toolbox_trap::kTEDispose, 1, {A::kI32}, 0},
    {toolbox_trap::kTETextBox, toolbox_trap::kTETextBox, 4, {A::kTextCount, A::kI32, A::kRect, A::kI16}, 0},
    {toolbox_trap::kTESetText, toolbox_trap::kTESetText, 3, {A::kTextCount, A::kI32, A::kI32}, 0},
    {toolbox_trap::kTECalText, toolbox_trap::kTECalText, 1, {A::kI32}, 0},
    {toolbox_trap::kTESetSelect, toolbox_trap::kTESetSelect, 3, {A::kI32, A::kI32, A::kI32}, 0},
    {toolbox_trap::kTENew, toolbox_trap::kTENew, 2, {A::kRect, A::kRect}, 1},
    {toolbox_trap::kTEUpdate, toolbox_trap::kTEUpdate, 2, {A::kRect, A::kI32}, 0},
    {toolbox_trap::kTEClick, toolbox_trap::kTEClick, 4, {A::kI16, A::kI16, A::kI32, A::kI32}, 0},
    {toolbox_trap::kTECopy, toolbox_trap::kTEPaste, 1, {A::kI32}, 0},  // TECopy .. TEPaste
    {toolbox_trap::kTEKey, toolbox_trap::kTEKey, 2, {A::kI16, A::kI32}, 0},
    {toolbox_trap::kTEScroll, toolbox_trap::kTEScroll, 3, {A::kI16, A::kI16, A::kI32}, 0},
    {toolbox_trap::kTEInsert, toolbox_trap::kTEInsert, 3, {A::kTextCount, A::kI32, A::kI32}, 0},
    {toolbox_trap::kTESetAlignment, toolbox_trap::kTESetAlignment, 2, {A::kI16, A::kI32}, 0},
    {0xAA14, 0xAA15, 1, {A::kRgbIn}, 0},                          // RGBFore/BackColor
    {0xAA19, 0xAA1A, 1, {A::kRgbOut}, 0},                         // GetFore/BackColor
};

const TrapSpec* FindTrap(int32_t trap) {
  for (const TrapSpec& spec : kTraps) {
    if (trap >= spec.first && trap <= spec.last) return &spec;
  }
  return nullptr;
}

// Calls that run without a window focused.  Of the program's own calls,
// the picture draws, so it needs the window as the others do.
bool RunsWithoutFocus(int32_t trap) {
  if (trap == toolbox_trap::kDrawPicture) return false;
  if (trap < 0) return true;
  switch (trap) {
    case 0xA013: case 0xA851: case 0xA852: case 0xA853: case 0xA856: case 0xA919:
    case 0xA91A: case 0xA985: case 0xA986: case 0xA987: case 0xA988: case kParamText:
    case 0xA9A0:
      return true;
    default:
      return false;
  }
}

uint16_t Big16(const uint8_t* p) { return uint16_t(p[0] << 8 | p[1]); }
uint32_t Big32(const uint8_t* p) {
  return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}
void PutBig16(uint8_t* p, int32_t v) {
  p[0] = uint8_t(uint32_t(v) >> 8);
  p[1] = uint8_t(v);
}

// The data of a variable: where it lies in the workspace, how many bytes,
// and whether structures may be written into it.
struct Span {
  uint32_t offset = 0;
  uint32_t bytes = 0;
  uint8_t type = 0;
  bool writable = false;
};

// Bytes of the data of a vector of n elements of that type; types whose
// data is no run of plain elements give none.
uint64_t DataBytes(uint8_t type, uint64_t n) {
  switch (type) {
    case etype::kBoolean: return (n + 31) / 32 * 4;
    case etype::kInteger: return 4 * n;
    case etype::kFloat: return 8 * n;
    case etype::kCharacter: return n;
    default: return 0;
  }
}

class ListWalk final : public ToolboxListRun {
 public:
  ListWalk(Workspace& ws, uint32_t list, ToolboxListState& state, HostMemoryBlocks& memory)
      : ws_(ws), list_(list), state_(state), memory_(memory) {
    rows_ = ws.u32(list + obj::kShape);
  }

  bool NeedsFocus() const override {
    for (uint32_t r = 0; r < rows_; ++r) {
      const uint8_t* row = Row(r);
      if (row[0] == kCallRow && !RunsWithoutFocus(int32_t(Big32(row + 2)))) return true;
    }
    return false;
  }

  int Run(ToolboxSurface& surface) override {
    stack_.clear();
    pushed_.clear();
    hasResult_ = false;
    for (uint32_t r = 0; r < rows_; ++r) {
      // The row is copied: a call may write into variables, never into
      // the list, but the copy keeps the walk independent of that.
      uint8_t row[kColumns];
      std::memcpy(row, Row(r), kColumns);
      int code = kOk;
      switch (row[0]) {
        case kCallRow:
          code = Call(surface, int32_t(Big32(row + 2)));
          break;
        case kPushAddress:
        case kPushAddressToo: {
          Span span;
          code = FindVectorVariable(row + 2, span);
          if (code == kOk) {
            pushed_.push_back(span);
            stack_.push_back(span.offset);
          }
          break;
        }
        case kPush16:
          stack_.push_back(Big16(row + 2));
          break;
        case kPush32:
          stack_.push_back(Big32(row + 2));
          break;
        case kResultRow:
          code = FindVectorVariable(row + 2, result_);
          hasResult_ = code == kOk;
          resultAt_ = result_.offset;
          break;
        default:
          break;
      }
      if (code != kOk) return code;
      if (r + 1 < rows_ && stack_.size() > kStackWords - 1) return kNotOffered;
    }
    return kOk;
  }

 private:
  const uint8_t* Row(uint32_t r) const {
    return ws_.at(list_ + obj::kShape + 8 + int64_t(r) * kColumns, kColumns);
  }

  // The variable named by four characters, right-aligned: its data.
  int FindVectorVariable(const uint8_t* field, Span& span) {
    int start = 0;
    while (start < 3 && field[start] == ch::kBlank) ++start;
    const int length = 4 - start;
    ws_.setU32(symhdr::kNameBuffer, 0);
    std::memcpy(ws_.at(symhdr::kNameBuffer, length), field + start, size_t(length));
    uint32_t freeRecord = 0, position = 0;
    if (LookupSymbol(ws_, &freeRecord, &position, length) != 0) return kValue;
    const int64_t record = hdr::kFixedRecords + position;
    if ((ws_.u8(record + symrec::kKind) & symrec::kKindMask) != symkind::kVariable) return kValue;
    const uint32_t value = ws_.u32(record + symrec::kValue);
    if (value == 0 || ws_.u16(value + obj::kRankBytes) != 4) return kValue;
    span.type = ws_.u8(value + obj::kType);
    span.offset = uint32_t(value + obj::kShape + 4);
    const uint64_t bytes = DataBytes(span.type, ws_.u32(value + obj::kShape));
    // The data never runs past the object that holds it.
    span.bytes = uint32_t(std::min<uint64_t>(bytes, ws_.u32(value + obj::kSize) - 16));
    span.writable = span.type == etype::kInteger || span.type == etype::kCharacter;
    return kOk;
  }

  // The bytes at an address argument: within the data of a variable the
  // list pushed, `need` of them from the address on.
  int Bytes(uint32_t address, uint32_t need, bool write, uint8_t*& bytes) {
    for (const Span& span : pushed_) {
      if (address < span.offset || address - span.offset > span.bytes) continue;
      if (write && !span.writable) return kDomain;
      if (need > span.bytes - (address - span.offset)) return kLength;
      bytes = ws_.at(address, std::max<uint32_t>(need, 1));
      return kOk;
    }
    return kDomain;
  }

  // The room left in the result variable for `count` 32-bit slots.
  int ResultRoom(uint8_t count) const {
    if (count == 0 || !hasResult_) return kOk;
    if (!result_.writable) return kDomain;
    const uint64_t end = uint64_t(result_.offset) + result_.bytes;
    return uint64_t(resultAt_) + 4 * uint64_t(count) <= end ? kOk : kLength;
  }

  void StoreResult(int32_t value) {
    if (!hasResult_) return;
    ws_.setU32(resultAt_, uint32_t(value));
    resultAt_ += 4;
  }

  int Call(ToolboxSurface& surface, int32_t trap) {
    if (trap == kOpenPicture) {
      // Pictures are not recorded from calls: the program is told why once
      // the list has stopped.
      openPictureRefused = true;
      return kNotOffered;
    }
    const TrapSpec* spec = FindTrap(trap);
    if (spec == nullptr) return kNotOffered;
    if (stack_.size() < spec->argCount) return kLength;
    const uint32_t* words = stack_.data() + stack_.size() - spec->argCount;
    int code = ResultRoom(spec->results);
    if (code == kOk) code = Perform(surface, trap, *spec, words);
    stack_.resize(stack_.size() - spec->argCount);
    return code;
  }

  int Perform(ToolboxSurface& surface, int32_t trap, const TrapSpec& spec,
              const uint32_t* words) {
    ToolboxCall call;
    call.trap = trap;
    alert_.clear();
    // Where structures go back once the call has run.
    uint8_t* out = nullptr;
    uint32_t outRoom = 0;
    Arg outKind = Arg::kI32;
    int numbers = 0;
    int rects = 0;
    for (int k = 0; k < spec.argCount; ++k) {
      const uint32_t w = words[k];
      uint8_t* p = nullptr;
      int code = kOk;
      switch (spec.args[k]) {
        case Arg::kI16:
          if (numbers < 4) call.number[numbers++] = int16_t(uint16_t(w));
          break;
        case Arg::kI32:
        case Arg::kAddress:
          if (numbers < 4) call.number[numbers++] = int32_t(w);
          break;
        case Arg::kRect:
          // A call of two rectangles has its second in secondRect.
          if ((code = Bytes(w, 8, false, p)) == kOk) {
            int16_t* rect = rects++ == 0 ? call.rect : call.secondRect;
            for (int i = 0; i < 4; ++i) rect[i] = int16_t(Big16(p + 2 * i));
          }
          break;
        case Arg::kPattern:
          if ((code = Bytes(w, 8, false, p)) == kOk) std::memcpy(call.pattern, p, 8);
          break;
        case Arg::kRgbIn:
          if ((code = Bytes(w, 6, false, p)) == kOk)
            for (int i = 0; i < 3; ++i) call.rgb[i] = Big16(p + 2 * i);
          break;
        case Arg::kPenIn:
          if ((code = Bytes(w, 18, true, p)) == kOk) {
            for (int i = 0; i < 5; ++i) call.pen[i] = int16_t(Big16(p + 2 * i));
            std::memcpy(call.penPattern, p + 10, 8);
            out = p;
            outKind = Arg::kPenOut;
          }
          break;
        case Arg::kRgbOut:
        case Arg::kPenOut:
        case Arg::kPointOut:
        case Arg::kFontOut: {
          const uint32_t need = spec.args[k] == Arg::kRgbOut    ? 6
                                : spec.args[k] == Arg::kPenOut  ? 18
                                : spec.args[k] == Arg::kPointOut ? 4
                                                                 : 8;
          if ((code = Bytes(w, need, true, p)) == kOk) {
            out = p;
            outKind = spec.args[k];
          }
          break;
        }
        case Arg::kPString:
        case Arg::kPStrOrNone:
          if (spec.args[k] == Arg::kPStrOrNone && w == 0) break;
          if ((code = Bytes(w, 1, false, p)) == kOk && (code = Bytes(w, 1u + p[0], false, p)) == kOk) {
            if (trap == kParamText)
              code = AppendAlertPart(k, p + 1, p[0]);
            else
              code = ScreenText(trap, p + 1, p[0], call.text);
          }
          break;
        case Arg::kText: {
          const int32_t first = int16_t(uint16_t(words[k + 1]));
          const int32_t count = int16_t(uint16_t(words[k + 2]));
          if (first < 0 || count < 0) return kDomain;
          if ((code = Bytes(w, uint32_t(first + count), false, p)) == kOk)
            code = ScreenText(trap, p + first, uint32_t(count), call.text);
          break;
        }
        case Arg::kTextCount: {
          // The count is a 32-bit number: the text lies within the variable.
          const int32_t count = int32_t(words[k + 1]);
          if (count < 0) return kDomain;
          if ((code = Bytes(w, uint32_t(count), false, p)) == kOk)
            code = ScreenText(trap, p, uint32_t(count), call.text);
          break;
        }
        case Arg::kPicture: {
          // The picture's bytes: the whole data of an integer vector.
          const Span* span = SpanAt(w);
          if (span == nullptr || span->type != etype::kInteger || w != span->offset) return kDomain;
          call.text.assign(reinterpret_cast<const char*>(ws_.at(w, std::max<uint32_t>(span->bytes, 1))),
                           span->bytes);
          // Drawn in the frame kept for pictures, or in the picture's own
          // (its bytes 2 to 9) while the kept frame's top and bottom are -1.
          const bool own = state_.pictureFrame[0] == -1 && state_.pictureFrame[2] == -1;
          for (int i = 0; i < 4; ++i) {
            if (!own)
              call.rect[i] = state_.pictureFrame[i];
            else if (span->bytes >= 10)
              call.rect[i] = int16_t(Big16(reinterpret_cast<const uint8_t*>(call.text.data()) + 2 + 2 * i));
          }
          break;
        }
        case Arg::kCursor:
          // The record goes across as its bytes, high byte first, as the
          // cursor format takes them.
          if ((code = Bytes(w, 68, false, p)) == kOk) call.text.assign(reinterpret_cast<const char*>(p), 68);
          break;
        case Arg::kPStrOut:
          // Room for the length byte at least; the title is cut to the rest.
          if ((code = Bytes(w, 1, true, p)) == kOk) {
            out = p;
            outKind = Arg::kPStrOut;
            outRoom = SpanAt(w)->bytes - (w - SpanAt(w)->offset);
          }
          break;
        case Arg::kIntegers4:
          if ((code = Bytes(w, 16, false, p)) == kOk) {
            const Span* span = SpanAt(w);
            if (span == nullptr || span->type != etype::kInteger) return kDomain;
            for (int i = 0; i < 4; ++i) {
              uint32_t v;
              std::memcpy(&v, p + 4 * i, 4);
              call.number[i] = int32_t(v);
            }
          }
          break;
      }
      if (code != kOk) return code;
    }

    // A session window's title is refused whole rather than cut.
    if (trap == toolbox_trap::kSetWindowTitle &&
        hostwindow::IsSession(int32_t(std::clamp<int64_t>(int64_t(call.number[0]) - kToolboxPortBase, -1, 2))) &&
        call.text.size() > kLongestSessionTitle) {
      refusal = "The window's title: a session window's title holds " + std::to_string(kLongestSessionTitle) +
                " characters; this one has " + std::to_string(call.text.size()) + ".";
      return kLength;
    }
    // A port of 0 names no window: the title calls do nothing.
    if ((trap == toolbox_trap::kGetWindowTitle || trap == toolbox_trap::kSetWindowTitle) &&
        call.number[0] == 0)
      return kOk;
    if (trap >= toolbox_trap::kAlert && trap <= toolbox_trap::kCautionAlert) {
      // The alert shows the text ParamText built (up to its closing NUL),
      // in UTF-8 as a message box takes it: ParamText took only parts
      // whose every character goes whole, so none is marked.
      const std::string& alert = state_.alertText;
      call.text = InternalToHostTextMarked(std::string_view(alert).substr(0, alert.find('\0')), HostTextUse::kTitle);
    }
    // The calls the list answers itself.
    switch (trap) {
      case toolbox_trap::kSaveAddress:
        state_.savedAddress = call.number[0];
        return kOk;
      case toolbox_trap::kSetPictureFrame:
        for (int i = 0; i < 4; ++i) state_.pictureFrame[i] = int16_t(call.number[i]);
        return kOk;
      case toolbox_trap::kCopySavedBytes:
        return CopySavedBytes();
      case kParamText:
        FinishAlertText();
        return kOk;
      case toolbox_trap::kFlushVolume:
        // Files are written through the system as they are written: there
        // is nothing of a volume's held back here to flush.
        StoreResult(0);
        return kOk;
      default:
        break;
    }

    const int code = surface.Perform(call);
    if (code != kOk) return code;
    if (out != nullptr && outKind == Arg::kPStrOut) {
      const uint32_t n = std::min<uint32_t>({uint32_t(call.text.size()), 255, outRoom - 1});
      out[0] = uint8_t(n);
      // A window's title (the one call that writes a string back) comes
      // as the window holds it.
      for (uint32_t i = 0; i < n; ++i) out[1 + i] = ScreenToInternalChar(uint8_t(call.text[i]), ws_.translationPair);
    } else if (out != nullptr) {
      WriteBack(call, out, outKind);
    }
    if (trap == kStringWidth) {
      // The width, 16 bits high byte first, in the slot's first two bytes.
      if (hasResult_) {
        PutBig16(ws_.at(resultAt_, 2), call.results[0]);
        resultAt_ += 4;
      }
    } else if (trap == toolbox_trap::kOpenPoly || trap == toolbox_trap::kGetResource ||
               trap == toolbox_trap::kTENew || trap == toolbox_trap::kTEGetText) {
      // The handle, high byte first.
      if (hasResult_) {
        PutBig16(ws_.at(resultAt_, 4), int32_t(uint32_t(call.results[0]) >> 16));
        PutBig16(ws_.at(resultAt_ + 2, 2), call.results[0]);
        resultAt_ += 4;
      }
    } else {
      for (int i = 0; i < spec.results; ++i) StoreResult(call.results[i]);
    }
    return kOk;
  }

  const Span* SpanAt(uint32_t address) const {
    for (const Span& span : pushed_)
      if (address >= span.offset && address - span.offset <= span.bytes) return &span;
    return nullptr;
  }

  // A call's text as the window shows it (drawn, measured, put in a text
  // record or a title), every character as it will come back; a text the
  // screen would give back as another stops the list with the reason.
  int ScreenText(int32_t trap, const uint8_t* p, uint32_t n, std::string& text) {
    std::string why;
    if (InternalToScreenText(std::string_view(reinterpret_cast<const char*>(p), n), text, &why, ws_.translationPair))
      return kOk;
    refusal = std::string(TextOfCall(trap)) + ": " + why;
    return kDomain;
  }

  // What a call's text is, as a refusal names it.
  static const char* TextOfCall(int32_t trap) {
    switch (trap) {
      case 0xA885: return "The drawn text";
      case kStringWidth: return "The measured text";
      case toolbox_trap::kSetWindowTitle: return "The window's title";
      case toolbox_trap::kTETextBox: return "The text box's text";
      case toolbox_trap::kTEInsert: return "The inserted text";
      default: return "The text record's text";
    }
  }

  static void WriteBack(const ToolboxCall& call, uint8_t* p, Arg kind) {
    switch (kind) {
      case Arg::kRgbOut:
        for (int i = 0; i < 3; ++i) PutBig16(p + 2 * i, call.rgb[i]);
        break;
      case Arg::kPenOut:
        for (int i = 0; i < 5; ++i) PutBig16(p + 2 * i, call.pen[i]);
        std::memcpy(p + 10, call.penPattern, 8);
        break;
      case Arg::kPointOut:
        PutBig16(p, call.point[0]);
        PutBig16(p + 2, call.point[1]);
        break;
      case Arg::kFontOut:
        for (int i = 0; i < 4; ++i) PutBig16(p + 2 * i, call.fontInfo[i]);
        break;
      default:
        break;
    }
  }

  // The alert text: the parts after the first begin with an empty line,
  // and a line end inside a part becomes an empty line.  The alert shows
  // its text whole or not at all: a part with a NUL (where the text would
  // end) or a character with no Unicode equivalent, or parts that make more
  // than the text holds, stop the list with the reason.
  int AppendAlertPart(int index, const uint8_t* p, uint32_t n) {
    const std::string_view part(reinterpret_cast<const char*>(p), n);
    const std::string which = "The alert's text, its part " + std::to_string(index + 1);
    // Codes 0 and 128 are both the NUL.
    for (size_t i = 0; i < part.size(); ++i)
      if ((uint8_t(part[i]) & 0x7F) == 0) {
        refusal = which + ", holds a NUL (its character " + std::to_string(i + 1) +
                  "), where the alert's text would end.";
        return kDomain;
      }
    std::string shown, why;
    if (!InternalToHostText(part, HostTextUse::kTitle, shown, &why)) {
      refusal = which + ": " + why;
      return kDomain;
    }
    std::string text;
    if (index != 0) text.append(2, char(ch::kNewline));
    for (const char c : part) {
      text.push_back(c);
      if (uint8_t(c) == ch::kNewline) text.push_back(c);
    }
    if (alert_.size() + text.size() > ToolboxListState::kAlertTextBytes - 1) {
      refusal = "The alert's text holds " + std::to_string(ToolboxListState::kAlertTextBytes - 1) +
                " characters (a line end inside a part counts twice, and an empty line before each part after the "
                "first): its parts make more.";
      return kLength;
    }
    alert_ += text;
    return kOk;
  }

  void FinishAlertText() {
    state_.alertText = alert_;
    state_.alertText.push_back('\0');
  }

  int CopySavedBytes() {
    if (!hasResult_ || result_.type != etype::kCharacter || state_.savedAddress == 0)
      return kDomain;
    if (result_.bytes == 0) return kOk;
    const uint8_t* source = memory_.AddressBytes(state_.savedAddress, result_.bytes);
    if (source == nullptr) return kDomain;
    std::memcpy(ws_.at(result_.offset, result_.bytes), source, result_.bytes);
    return kOk;
  }

  Workspace& ws_;
  uint32_t list_;
  uint32_t rows_ = 0;
  ToolboxListState& state_;
  HostMemoryBlocks& memory_;
  std::vector<uint32_t> stack_;
  std::vector<Span> pushed_;
  Span result_;
  bool hasResult_ = false;
  uint32_t resultAt_ = 0;
  std::string alert_;

 public:
  bool openPictureRefused = false;
  std::string refusal;  // why the list stopped, when it says
};

}  // namespace

int ToolboxCallList(Workspace& ws, uint32_t value, ToolboxListState& state,
                    HostMemoryBlocks& memory, std::string& why) {
  if (ws.u8(value + obj::kType) != etype::kCharacter || ws.u16(value + obj::kRankBytes) != 8 ||
      ws.u32(value + obj::kShape + 4) != kColumns)
    return kNotOffered;
  if (ws.u32(value + obj::kShape) == 0) return kOk;
  ListWalk walk(ws, value, state, memory);
  if (ws.services == nullptr) {
    if (walk.NeedsFocus()) return 88;
    NoWindowToolboxSurface none;
    const int code = walk.Run(none);
    if (code != kOk) why = walk.refusal;
    return code;
  }
  ws.services->FlushTaskOutput();
  const int code = ws.services->RunToolboxList(walk);
  if (code != kOk) why = walk.refusal;
  if (walk.openPictureRefused) {
    std::string text = HostTextToInternal("MAKEPICTURE not supported under Intel architecture");
    text.push_back(char(ch::kNewline));
    ws.services->WriteSessionOutput(reinterpret_cast<const uint8_t*>(text.data()),
                                    uint32_t(text.size()));
  }
  return code;
}

}  // namespace zelk
