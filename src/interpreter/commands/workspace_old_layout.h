// Workspaces saved in the old layout: 10-byte symbol records from offset
// 1176, the header's registers at other places, every word big-endian.  A
// load turns such an image, in the loader's own buffer, into the current
// layout (still big-endian); the byte-order conversion and the integrity
// check then run on it as on any other image.
#pragma once

#include <cstdint>

#include "interpreter/engine/header.h"

namespace zelk {

namespace oldlayout {
constexpr int64_t kRecords = 1176;          // the first symbol record
constexpr int64_t kRecordBytes = 10;        // name word, value word, kind, name length
constexpr int64_t kMarkByte = 1016;         // 3 in an old image
constexpr uint8_t kMark = 3;
constexpr int64_t kKindByte = 1020;         // its low 7 bits are 5 in an old image
constexpr uint8_t kKindMark = 5;
constexpr int64_t kLibraryNumber = 2;       // u32
constexpr int64_t kStackEnd = 534;          // u32
constexpr int64_t kStateIndicatorDepth = 558;  // u16
constexpr int64_t kStackPointer = 572;      // u32
constexpr int64_t kHeapTop = 630;           // u32
constexpr int64_t kLowestHole = 634;        // u32
}  // namespace oldlayout

// A header field of the old layout and where the current layout keeps it.
struct OldHeaderField {
  int64_t current;
  int64_t old;
  int64_t width;
};

inline constexpr OldHeaderField kOldHeaderFields[] = {
    {hdr::kLibraryNumber, oldlayout::kLibraryNumber, 4},
    {hdr::kErrorClass, 34, 2},
    {hdr::kErrorSubcode, 36, 2},
    {hdr::kErrorNumber, 42, 4},
    {hdr::kPropertyWord, 46, 4},
    {hdr::kNestingBudget, 82, 2},
    {hdr::kErrorTokenCount, 84, 2},
    {hdr::kReservedPersisted, 96, 4},
    {hdr::kWorkspaceSize, oldlayout::kStackEnd, 4},
    {hdr::kSaveTime, 538, 4},
    {hdr::kSaveDate, 542, 4},
    {hdr::kPersistenceScratch, 546, 4},
    {hdr::kSiHead, 550, 4},
    {hdr::kRunningBinding, 554, 4},
    {hdr::kRunningSymbol, oldlayout::kStateIndicatorDepth, 2},
    {hdr::kExecFlags, 560, 2},
    {hdr::kCurrentLine, 562, 4},
    {hdr::kStackPointer, oldlayout::kStackPointer, 4},
    {hdr::kLineNumber, 576, 4},
    {hdr::kTokenCounter, 580, 4},
    {hdr::kReadPosition, 584, 4},
    {hdr::kErrorTrap, 590, 4},
    {hdr::kNextLine, 594, 4},
    {hdr::kComparisonTolerance, 620, 2},
    {hdr::kComparisonTolerance + 2, 622, 4},
    {hdr::kComparisonTolerance + 6, 626, 4},
    {hdr::kErrorCode, 598, 2},
    {hdr::kErrorLine, 600, 2},
    {hdr::kOutputFlags, 614, 2},  // the output and display flag bytes
    {hdr::kRandomSeed, 616, 4},
    {hdr::kHeapTop, oldlayout::kHeapTop, 4},
    {hdr::kLowestHole, oldlayout::kLowestHole, 4},
    {hdr::kHoleBytes, 638, 4},
    {hdr::kDefinitionState, 958, 2},
    {hdr::kDefNextLine, 960, 4},
    {hdr::kDefIncrement, 964, 4},
    {hdr::kAttentionMode, 982, 2},
    {hdr::kNameAllocation, 974, 4},
    {hdr::kTokenizeStart, 978, 4},
    {hdr::kErrorMessage, 988, 4},
    {hdr::kScratchTop, 992, 4},
    {hdr::kSaveStackPointer, 996, 4},
    {hdr::kCapturePointer, 844, 4},
};

// The header words that own a heap object (the line being run, the line
// being built, the last error's message): such an object's back pointer
// names the word.
inline constexpr int64_t kHeaderObjectWords[] = {hdr::kCurrentLine, hdr::kNextLine,
                                                 hdr::kErrorMessage};

// Whether `length` bytes of a saved image have the old layout: its marks at
// 1016 and 1020, and not the current layout's ⎕IO record (in either byte
// order) at 1032, where a big image of the current layout can carry the
// same bytes at 1016 and 1020.
bool IsOldFormatImage(const uint8_t* image, uint32_t length);

// The old image's state-indicator depth (0 when nothing is suspended).
uint16_t OldStateIndicatorDepth(const uint8_t* image);

// Converts an old image of `length` bytes, with an empty state indicator,
// to the current layout in place, in a buffer of `capacity` bytes: the heap
// moves as one block to follow the 16-byte records, and every link between
// an object and the record or header word that owns it is renewed.  The
// words stay big-endian; `length` becomes the converted image's.  False
// (the buffer's contents then mean nothing) when the image is malformed or
// the converted one does not fit.
bool ConvertOldFormatWorkspace(uint8_t* image, uint32_t capacity, uint32_t& length);

}  // namespace zelk
