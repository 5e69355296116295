// The workspace image of one interpreter task and the typed accessors through
// which every field of it is read and written.
//
// A task's memory block is the host block (shared with the front end) followed
// by the workspace.  Everything inside the workspace is addressed by 32-bit
// byte offsets from the workspace base; host-block fields sit at negative
// offsets.  Fields lie at unaligned offsets, so every access is a memcpy of the
// field's width.  The few header words that held machine addresses in the
// original 32-bit layout keep their slots, but the real pointers live in the
// Workspace object beside the image.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <utility>
#include <vector>

#include "interpreter/engine/function_header.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/quick_statements.h"
#include "interpreter/engine/task_state.h"

namespace zelk {

class ErrorUndo;
class TaskServices;
struct Vocabulary;

// Thrown when an offset leads outside the task's memory block.  The engine
// treats it as an internal inconsistency (SYSTEM ERROR); it never touches
// memory that is not the task's own.
struct ImageBoundsFault {
  int64_t offset;
  int64_t length;
};

// The typed accessors over a task's memory block: the base of the workspace
// and its size.  A Workspace is one.  A routine that makes many accesses in a
// row may take a copy into a local variable (`ImageAccess image = ws;`), an
// accessor over the same block: a store through a byte pointer may change any
// object as far as the compiler knows, the Workspace's own members included,
// so every access through the Workspace reads the base and the size again
// after a store, while a local copy whose address nobody takes stays in
// registers.  A copy is good while the task keeps its block: only
// Workspace::ExchangeMemory gives it another (the commands that load, copy or
// resize a workspace, which ⍎ may run), so a copy is taken afresh after a
// call that may run any APL code.
class ImageAccess {
 public:
  // Offsets are 32-bit: the workspace stays below 2 GB.
  static constexpr size_t kLargestBlockBytes = size_t(0x7FFF0000);
  static constexpr size_t kSmallestBlockBytes = size_t(host::kBlockBytes) + 32 * 1024;
  // The least size() of any workspace.
  static constexpr uint32_t kSmallestSize = uint32_t(kSmallestBlockBytes - host::kBlockBytes);

  // Bytes of the workspace proper: the block size rounded down to a multiple
  // of 4, less the host block.
  uint32_t size() const { return size_; }
  uint8_t* base() { return base_; }
  const uint8_t* base() const { return base_; }

  // A pointer to len bytes at offset off (negative for the host block).
  // Checked: a range outside the block raises ImageBoundsFault.
  uint8_t* at(int64_t off, int64_t len = 1) {
    CheckRange(off, len);
    return base_ + off;
  }
  const uint8_t* at(int64_t off, int64_t len = 1) const {
    CheckRange(off, len);
    return base_ + off;
  }

  template <typename T>
  T read(int64_t off) const {
    CheckRange(off, sizeof(T));
    T value;
    std::memcpy(&value, base_ + off, sizeof(T));
    return value;
  }
  template <typename T>
  void write(int64_t off, T value) {
    CheckRange(off, sizeof(T));
    std::memcpy(base_ + off, &value, sizeof(T));
  }

  uint8_t u8(int64_t off) const { return read<uint8_t>(off); }
  uint16_t u16(int64_t off) const { return read<uint16_t>(off); }
  uint32_t u32(int64_t off) const { return read<uint32_t>(off); }
  int16_t i16(int64_t off) const { return read<int16_t>(off); }
  int32_t i32(int64_t off) const { return read<int32_t>(off); }
  double f64(int64_t off) const { return read<double>(off); }
  void setU8(int64_t off, uint8_t v) { write<uint8_t>(off, v); }
  void setU16(int64_t off, uint16_t v) { write<uint16_t>(off, v); }
  void setU32(int64_t off, uint32_t v) { write<uint32_t>(off, v); }
  void setI16(int64_t off, int16_t v) { write<int16_t>(off, v); }
  void setI32(int64_t off, int32_t v) { write<int32_t>(off, v); }
  void setF64(int64_t off, double v) { write<double>(off, v); }

  // Bit helpers for the many flag bytes and words of the header.
  void orU8(int64_t off, uint8_t bits) { setU8(off, u8(off) | bits); }
  void clearU8(int64_t off, uint8_t bits) { setU8(off, u8(off) & uint8_t(~bits)); }
  void orU16(int64_t off, uint16_t bits) { setU16(off, u16(off) | bits); }
  void clearU16(int64_t off, uint16_t bits) { setU16(off, u16(off) & uint16_t(~bits)); }

  // The offset of a pointer into this workspace (the inverse of at()).
  int64_t offsetOf(const uint8_t* p) const { return p - base_; }

 protected:
  ImageAccess() = default;

  void CheckRange(int64_t off, int64_t len) const {
    // The constructor refuses a smaller block, and an exchange takes only
    // another task's block: knowing it, the compiler drops the test for a
    // field at a constant offset below the least size (the header's fields).
    if (size_ < kSmallestSize) __builtin_unreachable();
    if (off < -int64_t(host::kBlockBytes) || len < 0 || off + len > int64_t(size_))
      throw ImageBoundsFault{off, len};
  }

  uint8_t* base_ = nullptr;
  uint32_t size_ = 0;
};

class Workspace : public ImageAccess {
 public:
  // Makes a task's memory block of the given total size (host block included)
  // for a task that speaks the given vocabulary (the primitives, system names
  // and commands of the modules above the engine).  The block comes from the
  // system already zero and stays untouched: a page costs memory only once
  // something is written to it.  LayOutTask and BuildClearWorkspace write
  // what a clear workspace needs; nothing may rely on the rest being zero.
  // A block the system cannot give raises std::bad_alloc.
  Workspace(size_t blockBytes, const Vocabulary& vocabulary);
  ~Workspace();
  Workspace(const Workspace&) = delete;
  Workspace& operator=(const Workspace&) = delete;

  uint8_t* block() { return block_; }
  size_t blockBytes() const { return blockBytes_; }

  // The contents of the workspace bytes from `from` to `to` are no longer
  // wanted: the whole pages among them go back to the system, which gives
  // them again when they are next touched.  What they then hold is not
  // defined; the bytes at the two ends outside whole pages are kept.
  void DiscardPages(int64_t from, int64_t to);

  // Takes the memory block of `other` (made for the purpose, perhaps of
  // another size) in place of this task's own, which `other` gets: the
  // host block is copied across first, so the task keeps its host state,
  // and the workspace is whatever the other block held.  Nothing may keep
  // an address into the old block across the exchange.
  void ExchangeMemory(Workspace& other);

  // --- Machine state kept beside the image -------------------------------

  const Vocabulary& vocabulary() const { return *vocabulary_; }

  // The front end this task talks to; null while no front end is attached
  // (unit tests), in which case output is dropped and input is at an end.
  TaskServices* services = nullptr;

  // What the modules above keep for this task, by slot (task_state.h).
  std::unique_ptr<TaskState>& taskState(TaskStateSlot slot) {
    return taskState_[size_t(slot)];
  }

  // Heap-checking mode: every allocation compacts the heap first and the
  // workspace's integrity is checked after every statement, so a routine
  // that keeps a stale offset across an allocation, or leaves an object
  // malformed, is caught at once; a clear workspace's free
  // space is filled with a pattern, so a routine that reads free space it
  // has not written is caught too.
  bool heapCheck = false;

  // Set while ⎕FX or ⎕NA fixes a definition: it fixes the name as the
  // running code sees it, its local value where a function localises it,
  // not the name's outermost binding, which the editor's definition mode,
  // the transfer form and the system commands fix.
  bool fixesVisibleName = false;

  // The most units of work (elements, comparisons, steps) that a long loop
  // of a primitive has reported at once to its attention ticker
  // (scalar/attention_poll.h) since this was last set to 0: a loop that
  // does a great deal of work before it reports keeps an attention waiting
  // for all of it.  Kept for the tests that check the loops.
  int64_t largestAttentionStep = 0;

  // While an error report is written (ReportWriting, session_output.h): the
  // characters it has written so far (below 0 when no report is being
  // written), and whether an attention asked to cut it short.
  int64_t reportChars = -1;
  bool reportCutAsked = false;

  // The innermost armed ErrorUndo (error_undo.h), which the error processor
  // runs before anything else; null when no routine has one armed.
  ErrorUndo* errorUndo = nullptr;
  // Set when an undo that ran as C++ unwound its scope failed: the
  // workspace is not as any statement left it (host_memory.h).
  bool putBackFailed = false;
  // Set from the moment the workspace is cleared or replaced (a clear, a
  // load) until the read-execute loop starts again on it: the statement
  // that did it is gone with the old workspace, and memory refused
  // meanwhile starts the loop again instead (host_memory.h).
  bool workspaceReplaced = false;
  // Set while the rest of a line of an error's report or a command's
  // message is left out: the session had no memory for it (session_glue.h).
  bool messageLineRefused = false;

  // Statements of the simple shapes of quick_statements.h run without the
  // parse, from plans kept here.  Tests turn it off to compare the two ways.
  bool quickStatements = true;
  std::unique_ptr<QuickStatementPlans, QuickStatementPlansDeleter> quickPlans;

  // The host character translation this task's host text goes through (the
  // pair the charset setting chose, 1 to 3): ⎕TR and the plug-ins' tables.
  int translationPair = 3;

  // The record the executor reads in the current line object, so that the
  // end of a statement finds the next one without walking the line from its
  // start (a line of many diamonds would take quadratic time).  `line` is
  // the line object's offset and `header` its record's length field; the
  // cursor counts only while `line` is the current line (header 336).
  // Starting a line, stepping to a statement and reading a start marker set
  // it; compaction moves it with its line; returning to a suspended level
  // forgets it.
  struct StatementCursor {
    uint32_t line = 0;
    uint32_t header = 0;
  };
  StatementCursor statementCursor;

  // The header a function call read last and the bytes of its header line
  // it was read from (from the label word through the word after the
  // record): a call of the same header takes it from here instead of reading
  // the line again (defined_functions.cpp).  It depends on those bytes alone,
  // wherever they lie, so nothing needs to keep it up to date.
  struct HeaderCache {
    static constexpr uint32_t kMostBytes = 64;
    uint32_t bytes = 0;  // 0: none
    bool valid = false;
    std::array<uint8_t, kMostBytes> text{};
    FunctionHeader header;
  };
  HeaderCache lastHeader;

  // The bytes (back-pointer words included) of the free objects marked as
  // spare room (obj::kSpareRoom), which the hole total counts too: the
  // compaction thresholds leave them out, so that a value growing at its
  // end is not moved back onto its own spare room at every step.  It goes
  // with the image's memory; a count that strays from the marks costs only
  // an early or late compaction, and a compaction that closes every hole
  // sets it right.
  uint32_t spareRoomBytes = 0;

  // While a selective assignment waits for its target name (selection flag
  // kStandInAwaited), the read position the executor reaches when it has
  // read that name: the name's place in its line, which no other token of
  // any line shares while the line lives.  Compaction moves it with its line.
  uint32_t selectiveStandIn = 0;

  // Attentions and the traps.  A trap takes the INTERRUPT of one attention,
  // but not that of a second one pressed while the first was still pending,
  // nor one raised within a second of the last INTERRUPT a trap took: a trap
  // whose handling goes back into the loop (or fails again at once) would
  // otherwise keep the session from ever coming back to input.
  struct AttentionTraps {
    bool raising = false;        // an attention's INTERRUPT is on its way to the error processor
    bool secondPending = false;  // it was raised by an attention pressed while another was pending
    bool taken = false;          // a trap has taken an attention's INTERRUPT ...
    uint32_t takenAt = 0;        // ... at this time: milliseconds since midnight, the task's clock
  };
  AttentionTraps attentionTraps;

  // The lines typed last at the immediate level, as they were typed, with
  // where each token began in the text: an error in one is reported with
  // the line as the user wrote it (1E7, not 10000000) and the caret under
  // the failing token.  A line is known by the bytes of its records, which
  // nothing changes while it lives; a line not kept here is listed from its
  // tokens.
  struct TypedLine {
    std::vector<uint8_t> text;     // internal characters
    std::vector<uint8_t> records;  // the line object's bytes from its first record on
    // A token's end (its offset in the line object) and the text position
    // it began at, in the order written; a later entry for the same end
    // stands for the token written there last.
    std::vector<std::pair<uint32_t, uint32_t>> tokenEnds;
  };
  static constexpr size_t kTypedLinesKept = 8;
  std::deque<TypedLine> typedLines;

  // What the front end holds for levels of the state indicator (a
  // program's window made modal while a level ran: state_indicator.h): each
  // hold's number with the link word of its level's frame (the state
  // indicator's head when it was made, the empty head for immediate
  // execution), and the numbers of the holds released since the front end
  // last took them.
  struct LevelHolds {
    std::vector<std::pair<uint64_t, uint32_t>> held;
    std::vector<uint64_t> released;
  };
  LevelHolds levelHolds;

  // Real addresses of the eight host-block work buffers (header 948-976 keep
  // their base-relative offsets).
  uint8_t* workBuffer(int i) { return base_ + kWorkBufferOffsets[i]; }

  static constexpr int64_t kWorkBufferOffsets[8] = {-2628, -2376, -2120, -1864,
                                                    -1608, -1352, -1096, -840};
  static_assert(kWorkBufferOffsets[0] == host::kWorkBuffer0);

 private:
  const Vocabulary* vocabulary_;
  uint8_t* block_ = nullptr;
  size_t blockBytes_ = 0;
  size_t pageBytes_ = 0;
  std::array<std::unique_ptr<TaskState>, kTaskStateSlots> taskState_;
};

}  // namespace zelk
