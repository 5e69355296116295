// Calling, running and leaving defined functions and operators: the frame of
// a call with its localised-name entries, the binding of arguments, operands
// and labels, the line-by-line run (state 12) and the return with its result.
#include "interpreter/engine/defined_functions.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "interpreter/engine/branch.h"
#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/error_undo.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/heap_reuse.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/line_markers.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/quick_statements.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/shared_variables.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {

constexpr int64_t kRegister = hdr::kResultRegister;
constexpr uint16_t kNoRunningFunction = 0xFFFF;  // header 332 at an execute or input level
constexpr uint8_t kInputLevelKind = levelkind::kEvaluatedInput;
constexpr uint8_t kLineStepFlag = 0x01;          // byte 297: stop before the next line
constexpr uint8_t kLocalVariable = symkind::kVariable | symrec::kLocalised;   // 0x83
constexpr uint8_t kLocalLabel = symkind::kLabel | symrec::kLocalised;         // 0x84
constexpr uint8_t kLocalUndefined = symkind::kUndefined | symrec::kLocalised;  // 0x8F
constexpr uint8_t kLocalFunctionReference = symkind::kClass21Function | symrec::kLocalised;

// Token bytes of the header's punctuation.
constexpr uint8_t kAssignToken = token::SymbolByte(91);    // ←
constexpr uint8_t kSemicolonToken = token::SymbolByte(60);  // ;
constexpr uint8_t kLeftParenToken = token::SymbolByte(58);  // (
constexpr uint8_t kRightParenToken = token::SymbolByte(34);  // )


// Where the host's tab stops lie in a frame while ⎕HT is localised: the
// flag byte, then the 160 bits.
constexpr int64_t kFrameTabFlag = siframe::kTabStops;
constexpr int64_t kFrameTabBits = siframe::kTabStops + 2;
constexpr int64_t kHostTabBits = 4;
constexpr uint32_t kTabBitBytes = 20;
constexpr uint32_t kToleranceBytes = 10;

bool IsLocalised(uint8_t kind) { return (kind & symrec::kLocalised) != 0; }

// Whether a binding of this kind holds a heap object in its value word.
bool KindHoldsObject(uint8_t kind) {
  switch (kind & symrec::kKindMask) {
    case symkind::kFixedSystemVariable:
    case symkind::kSystemNiladic:
    case symkind::kSystemFunction:
    case symkind::kUndefined:
      return false;
    default:
      return true;
  }
}

// The object of the running function: the value of its binding (header 328).
uint32_t RunningFunctionObject(const Workspace& ws) {
  return ws.u32(int64_t(ws.u32(hdr::kRunningBinding)) + symrec::kValue);
}

// --- the header line ---------------------------------------------------------------

struct HeaderToken {
  bool isName;
  uint16_t name;   // a name token
  uint8_t symbol;  // a symbol's token byte
  uint32_t at;     // its offset in the object
};

bool IsSymbol(const HeaderToken& t, uint8_t symbol) { return !t.isName && t.symbol == symbol; }
// A name that may stand in the function part: not a fixed system variable,
// whose token 0 would also read as "no name".
bool IsPlainName(const HeaderToken& t) { return t.isName && t.name >= token::kFirstUserName; }

uint16_t LoadHalf(const uint8_t* p) {
  uint16_t h;
  std::memcpy(&h, p, 2);
  return h;
}

// The function part of a header: [Z←] [A] (LO OP RO) B at the most.
constexpr size_t kMostHeaderTokens = 9;
struct HeaderPart {
  std::array<HeaderToken, kMostHeaderTokens> tokens;
  size_t count = 0;
};

// Reads a single-record short-form header (the object's `size` bytes) from
// its end: the locals (";" and a name each) are counted, the tokens before
// them kept, left to right. False for a constant, a second record or a
// function part too long.
bool ReadHeaderTokens(const uint8_t* object, uint32_t size, HeaderPart& part,
                      FunctionHeader* header) {
  if (size < line::kFirstRecord + 2) return false;
  const uint32_t length = LoadHalf(object + line::kFirstRecord);
  if (length == line::kLongRecord || length < line::kEmptyShortRecord) return false;
  const int64_t first = fnobj::kFirstToken;
  const int64_t end = line::kFirstRecord + int64_t(length);
  if (end + 2 > int64_t(size)) return false;
  if (object[first - 1] != token::kLineStart || LoadHalf(object + end) != 0) return false;
  bool inLocals = true;
  bool pending = false;  // a name that is a local when a ";" stands before it
  HeaderToken held{};
  auto keep = [&](const HeaderToken& t) {
    if (part.count == kMostHeaderTokens) return false;
    part.tokens[part.count++] = t;
    return true;
  };
  for (int64_t p = end; p > first;) {
    const uint8_t last = object[p - 1];
    HeaderToken t{};
    if (!(last & 1)) {
      if (p - 2 < first) return false;
      t = {true, uint16_t(object[p - 2] << 8 | last), 0, uint32_t(p - 2)};
      p -= 2;
    } else if (marker::IsConstant(last)) {
      return false;
    } else {
      t = {false, 0, last, uint32_t(p - 1)};
      p -= 1;
    }
    if (inLocals) {
      if (pending && IsSymbol(t, kSemicolonToken)) {
        pending = false;
        ++header->localCount;
        header->firstLocal = t.at;
        continue;
      }
      if (!pending && t.isName) {
        pending = true;
        held = t;
        continue;
      }
      inLocals = false;
    }
    if (pending) {
      pending = false;
      if (!keep(held)) return false;
    }
    if (!keep(t)) return false;
  }
  if (pending && !keep(held)) return false;
  std::reverse(part.tokens.begin(), part.tokens.begin() + long(part.count));
  return true;
}

}  // namespace

int64_t RecordOfName(uint16_t nameToken) { return RecordOfToken(nameToken); }

bool ReadFunctionHeader(const Workspace& ws, uint32_t object, FunctionHeader* header) {
  const uint32_t size = ws.u32(object + obj::kSize);
  return ReadFunctionHeader(ws.at(object, size), size, header);
}

bool ReadFunctionHeader(const uint8_t* object, uint32_t size, FunctionHeader* header) {
  *header = FunctionHeader{};
  if (size < line::kFirstRecord || LoadHalf(object + line::kLabel) != 0) return false;
  HeaderPart part;
  if (!ReadHeaderTokens(object, size, part, header)) return false;
  const auto& tokens = part.tokens;
  const size_t end = part.count;
  size_t begin = 0;
  if (end >= 2 && IsSymbol(tokens[1], kAssignToken)) {
    if (!IsPlainName(tokens[0])) return false;
    header->result = tokens[0].name;
    begin = 2;
  }
  if (begin >= end) return false;
  size_t open = end;
  for (size_t i = begin; i < end; ++i) {
    if (IsSymbol(tokens[i], kLeftParenToken) && open == end) {
      open = i;
      continue;
    }
    if (!IsPlainName(tokens[i]) && !IsSymbol(tokens[i], kRightParenToken)) return false;
  }
  if (open == end) {
    // F, F B or A F B.
    for (size_t i = begin; i < end; ++i)
      if (!IsPlainName(tokens[i])) return false;
    switch (end - begin) {
      case 1:
        header->function = tokens[begin].name;
        break;
      case 2:
        header->function = tokens[begin].name;
        header->right = tokens[begin + 1].name;
        header->argumentCount = 1;
        break;
      case 3:
        header->left = tokens[begin].name;
        header->function = tokens[begin + 1].name;
        header->right = tokens[begin + 2].name;
        header->argumentCount = 2;
        break;
      default:
        return false;
    }
    return true;
  }
  // [A] (LO OP [RO]) B
  if (open - begin > 1) return false;
  if (open - begin == 1) header->left = tokens[begin].name;
  size_t close = open + 1;
  while (close < end && IsPlainName(tokens[close])) ++close;
  if (close >= end || !IsSymbol(tokens[close], kRightParenToken)) return false;
  const size_t inner = close - open - 1;
  if (inner != 2 && inner != 3) return false;
  if (end - close != 2 || !IsPlainName(tokens[close + 1])) return false;
  header->leftOperand = tokens[open + 1].name;
  header->function = tokens[open + 2].name;
  if (inner == 3) header->rightOperand = tokens[open + 3].name;
  header->right = tokens[close + 1].name;
  header->operandCount = uint8_t(inner - 1);
  header->argumentCount = header->left != 0 ? 2 : 1;
  return true;
}

namespace {

// ReadFunctionHeader for a call: a header line of the bytes the task read
// last gives what they gave (Workspace::lastHeader).
bool ReadCalledHeader(Workspace& ws, uint32_t object, FunctionHeader* header) {
  const uint8_t* head = ws.at(object, line::kFirstRecord + 2);
  uint32_t size;
  std::memcpy(&size, head + obj::kSize, 4);
  const uint32_t length = LoadHalf(head + line::kFirstRecord);
  // The label word, the record and the word after it decide the reading.
  const uint64_t bytes = line::kFirstRecord - line::kLabel + uint64_t(length) + 2;
  Workspace::HeaderCache& cache = ws.lastHeader;
  if (length == line::kLongRecord || line::kLabel + bytes > size ||
      bytes > Workspace::HeaderCache::kMostBytes)
    return ReadFunctionHeader(ws, object, header);
  const uint8_t* text = ws.at(int64_t(object) + line::kLabel, int64_t(bytes));
  if (cache.bytes == bytes && std::memcmp(cache.text.data(), text, bytes) == 0) {
    *header = cache.header;
    return cache.valid;
  }
  cache.valid = ReadFunctionHeader(ws.at(object, size), size, header);
  cache.bytes = uint32_t(bytes);
  std::memcpy(cache.text.data(), text, bytes);
  cache.header = *header;
  return cache.valid;
}

}  // namespace

uint8_t SymbolKindOfHeader(const FunctionHeader& header) {
  if (header.operandCount == 0) return header.argumentCount;
  return uint8_t(8 + header.argumentCount + 2 * header.operandCount);
}

void ReleaseFunction(Workspace& ws, uint32_t object) {
  while (object != 0) {
    const uint32_t next = ws.u32(object + fnobj::kNextLine);
    ReleaseObject(ws, object);
    object = next;
  }
}

namespace {

// LineOfFunction's walk, inline for the step to the next line, which takes
// it at every line a function runs.
inline uint32_t WalkToLine(const Workspace& ws, uint32_t object, int32_t n) {
  // A running function whose definition moved to another name has none.
  if (n < 1 || object == 0) return 0;
  uint32_t line = ws.u32(object + fnobj::kNextLine);
  for (int32_t i = 1; i < n && line != 0; ++i) line = ws.u32(line + fnobj::kNextLine);
  return line;
}

inline uint32_t LineOfRunningFunction(const Workspace& ws, int32_t n) {
  return WalkToLine(ws, RunningFunctionObject(ws), n);
}

}  // namespace

uint32_t LineOfFunction(const Workspace& ws, uint32_t object, int32_t n) {
  return WalkToLine(ws, object, n);
}

uint32_t FindFunctionLine(Workspace& ws, int32_t n) { return LineOfRunningFunction(ws, n); }

bool FunctionOnStateIndicator(const Workspace& ws, uint16_t nameToken) {
  if (ws.u16(hdr::kRunningSymbol) == nameToken) return true;
  bool found = false;
  ForEachFrame(ws, [&](uint32_t frame) {
    found = ws.u16(frame + siframe::kSymbol) == nameToken;
    return !found;
  });
  return found;
}

bool FunctionOnStateIndicator(const Workspace& ws, uint16_t nameToken, bool localised) {
  auto same = [&](uint16_t symbol, uint8_t levelKind) {
    return symbol == nameToken && IsLocalised(levelKind) == localised;
  };
  if (same(ws.u16(hdr::kRunningSymbol), ws.u8(hdr::kLevelKind))) return true;
  bool found = false;
  ForEachFrame(ws, [&](uint32_t frame) {
    found = same(ws.u16(frame + siframe::kSymbol), ws.u8(frame + siframe::kLevelKind));
    return !found;
  });
  return found;
}

bool FunctionFramesExist(const Workspace& ws) {
  const uint32_t head = ws.u32(hdr::kSiHead);
  return head != 0 && head + 4 <= ws.size() && ws.u32(head) != 0;
}

uint32_t LevelStackBase(const Workspace& ws) {
  if (!FunctionFramesExist(ws)) return ws.size() - 4;
  const uint32_t frame = ws.u32(hdr::kSiHead) - uint32_t(siframe::kBodyBytes);
  if ((ws.u8(hdr::kLevelKind) & symrec::kKindMask) == kInputLevelKind)
    return frame - levelkind::kEvaluatedInputMarkBytes;
  return frame - (uint32_t(ws.u16(frame + siframe::kEntryCount)) + 1) * localentry::kBytes;
}

namespace {

// --- shadowing and restoring names ----------------------------------------------------

void WriteEmptyEntries(Workspace& ws, uint32_t from, uint32_t count) {
  std::memset(ws.at(from, int64_t(count) * localentry::kBytes), 0xFF, size_t(count) * localentry::kBytes);
}

// The outer binding of a name moves into the entry at `entry`; the name is
// left localised and without a value (a fixed system variable keeps its
// record, whose local value starts as the outer one, empty for ⎕LX and ⎕FC).
void ShadowName(Workspace& ws, uint32_t entry, uint32_t frame, uint16_t name, uint8_t entryKind) {
  const int64_t record = RecordOfName(name);
  const uint8_t savedKind = ws.u8(record + symrec::kKind);
  const uint32_t savedValue = ws.u32(record + symrec::kValue);
  std::memset(ws.at(entry, localentry::kBytes), 0, localentry::kBytes);
  ws.setU8(entry + localentry::kKind, entryKind);
  ws.setU16(entry + localentry::kName, name);
  ws.setU32(entry + localentry::kValue, savedValue);
  ws.setU8(entry + localentry::kSavedKind, savedKind);

  if (!IsLocalised(savedKind) && (savedKind & symrec::kKindMask) == symkind::kFixedSystemVariable) {
    switch (name / 2) {
      case sysvar::kLatentExpression:
      case sysvar::kFormatControl:
        ws.setU32(record + symrec::kValue, 0);
        if (savedValue != 0) SetOwner(ws, savedValue, obj::kOwnerSymbol, entry);
        break;
      case sysvar::kRandomLink:
        ws.setU8(entry + localentry::kKind, localentry::kRandomLink);
        ws.setU32(entry + localentry::kValue, ws.u32(hdr::kRandomSeed));
        break;
      case sysvar::kComparisonTolerance:
        ws.setU8(entry + localentry::kKind, localentry::kTolerance);
        std::memmove(ws.at(frame + siframe::kTolerance, kToleranceBytes),
                     ws.at(hdr::kComparisonTolerance, kToleranceBytes), kToleranceBytes);
        break;
      case sysvar::kTabStops: {
        ws.setU8(entry + localentry::kKind, localentry::kTabStops);
        const int64_t stops = HostTabStops(ws);
        ws.setU8(frame + kFrameTabFlag, ws.u8(stops));
        std::memmove(ws.at(frame + kFrameTabBits, kTabBitBytes),
                     ws.at(stops + kHostTabBits, kTabBitBytes), kTabBitBytes);
        break;
      }
      default:
        break;  // the local starts with the outer value
    }
    return;
  }
  if (!IsLocalised(savedKind) && !AddSymbolReference(ws, record)) {
    WriteEmptyEntries(ws, entry, 1);
    RaiseRankLimit(ws);  // SYSTEM LIMIT, class 1 subcode 8
  }
  ws.setU32(record + symrec::kValue, 0);
  ws.setU8(record + symrec::kKind, kLocalUndefined);
  if (KindHoldsObject(savedKind) && savedValue != 0)
    SetOwner(ws, savedValue, obj::kOwnerSymbol, entry);
}

// Gives the name of an entry its outer binding back, releasing the local
// value; `frame` is the frame body the entry belongs to.
void RestoreLocalName(Workspace& ws, uint32_t entry, uint32_t frame) {
  const uint8_t entryKind = ws.u8(entry + localentry::kKind);
  if (entryKind == localentry::kEmpty) return;
  if (entryKind == localentry::kControlSlot) {
    const uint32_t object = ws.u32(entry + localentry::kValue);
    ws.setU32(entry + localentry::kValue, 0);
    ReleaseObject(ws, object);
    return;
  }
  const uint16_t name = ws.u16(entry + localentry::kName);
  const int64_t record = RecordOfName(name);
  const uint8_t savedKind = ws.u8(entry + localentry::kSavedKind);
  const uint32_t savedValue = ws.u32(entry + localentry::kValue);
  const uint8_t localKind = ws.u8(record + symrec::kKind);
  const uint32_t localValue = ws.u32(record + symrec::kValue);

  if (!IsLocalised(savedKind) && (savedKind & symrec::kKindMask) == symkind::kFixedSystemVariable) {
    switch (entryKind) {
      case localentry::kRandomLink:
        ws.setU32(hdr::kRandomSeed, savedValue);
        return;
      case localentry::kTolerance:
        std::memmove(ws.at(hdr::kComparisonTolerance, kToleranceBytes),
                     ws.at(frame + siframe::kTolerance, kToleranceBytes), kToleranceBytes);
        return;
      case localentry::kTabStops: {
        const int64_t stops = HostTabStops(ws);
        ws.setU8(stops, ws.u8(frame + kFrameTabFlag));
        std::memmove(ws.at(stops + kHostTabBits, kTabBitBytes),
                     ws.at(frame + kFrameTabBits, kTabBitBytes), kTabBitBytes);
        return;
      }
      default:
        break;
    }
    const uint16_t index = name / 2;
    if (index == sysvar::kLatentExpression || index == sysvar::kFormatControl) {
      ReleaseObject(ws, localValue);
      ws.setU32(record + symrec::kValue, savedValue);
      if (savedValue != 0) SetOwner(ws, savedValue, obj::kOwnerSymbol, uint32_t(record));
      return;
    }
    ws.setU32(record + symrec::kValue, savedValue);
    if (index == sysvar::kPrintWidth) SetHostPrintWidth(ws, uint16_t(savedValue));
    if (index == sysvar::kPromptReplacement) SetHostPromptReplacement(ws, uint16_t(savedValue));
    return;
  }

  if (IsDefinedFunctionKind(localKind & symrec::kKindMask)) {
    ReleaseFunction(ws, localValue);
  } else if ((localKind & symrec::kKindMask) == symkind::kSystemClassVariable) {
    // A local shared name goes with its function: the share is retracted
    // (in quiet mode, as a workspace is replaced, the processors are closed
    // as a whole instead).
    EndShare(ws, record, record, !(ws.u16(hdr::kExecFlags) & exec::kQuiet));
  } else if (KindHoldsObject(localKind)) {
    ReleaseObject(ws, localValue);
  }
  ws.setU8(record + symrec::kKind, savedKind);
  ws.setU32(record + symrec::kValue, savedValue);
  if (KindHoldsObject(savedKind) && savedValue != 0)
    SetOwner(ws, savedValue, obj::kOwnerSymbol, uint32_t(record));
  if (!IsLocalised(savedKind)) DropSymbolReference(ws, record);
}

// An argument entry's object becomes the value of a local name; an entry
// that owns nothing (the absent left argument) leaves the name without one.
void BindArgument(Workspace& ws, uint32_t argumentEntry, uint16_t name) {
  const StackEntry a = ReadStackEntry(ws, argumentEntry);
  if (!(a.tag & entry::kOwns) || a.value == 0) return;
  const int64_t record = RecordOfName(name);
  ws.setU8(record + symrec::kKind, kLocalVariable);
  SetOwner(ws, a.value, obj::kOwnerSymbol, uint32_t(record));
  WriteStackEntry(ws, argumentEntry, StackEntry{uint8_t(a.tag & entry::kClassMask), a.aux, 0});
}

// The function-reference object for an operand: a derived function whose
// first operand is the operand entry (a copied operand comes along).
constexpr uint32_t kReferenceBytes = derivedobj::kFixedBytes;
constexpr int64_t kReferenceOperand = derivedobj::kFirstOperand;
constexpr uint8_t kCopiedOperand = derivedobj::kCopiedOperandTag;

// Binds an operand of a defined operator, read from the derived object owned
// by the function entry, to its operand name.
void BindOperand(Workspace& ws, uint32_t functionEntry, int64_t field, uint16_t name) {
  auto derivedObject = [&]() { return ws.u32(functionEntry + entry::kValue); };
  const uint8_t tag = ws.u8(derivedObject() + field + entry::kTag);
  const uint32_t value = ws.u32(derivedObject() + field + entry::kValue);
  const int64_t record = RecordOfName(name);
  const uint8_t aux = ws.u8(derivedObject() + field + entry::kAux);
  const bool array = tag == kCopiedOperand && ws.u8(derivedObject() + value + obj::kType) != 0;
  if (array || (tag == kCopiedOperand && aux == 0)) {
    // An array, or a function that carries no operator flags in its entry
    // (such as the operand of a calling operator, passed on): a copy of its
    // own.  Wrapping a reference in a reference at every call of a recursive
    // operator would grow the operand with the depth of the recursion.
    const uint32_t bytes = ws.u32(derivedObject() + value + obj::kSize);
    const uint32_t copy = AllocateRawObject(ws, bytes - uint32_t(obj::kHeaderBytes));
    std::memmove(ws.at(copy + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
                 ws.at(derivedObject() + value + obj::kHeaderBytes, bytes - obj::kHeaderBytes),
                 bytes - obj::kHeaderBytes);
    ws.setU8(record + symrec::kKind, array ? kLocalVariable : kLocalFunctionReference);
    SetOwner(ws, copy, obj::kOwnerSymbol, uint32_t(record));
    return;
  }
  const uint32_t copied = tag == kCopiedOperand ? ws.u32(derivedObject() + value + obj::kSize) : 0;
  const uint32_t reference =
      AllocateRawObject(ws, kReferenceBytes - uint32_t(obj::kHeaderBytes) + copied);
  std::memset(ws.at(reference + obj::kHeaderBytes, kReferenceBytes - obj::kHeaderBytes), 0,
              kReferenceBytes - obj::kHeaderBytes);
  if (tag == kCopiedOperand) {
    std::memmove(ws.at(reference + kReferenceBytes, copied), ws.at(derivedObject() + value, copied),
                 copied);
    ws.setU8(reference + kReferenceBytes + obj::kTag, 0);
    ws.setU8(reference + kReferenceOperand + entry::kTag, kCopiedOperand);
    ws.setU8(reference + kReferenceOperand + entry::kAux, aux);
    ws.setU32(reference + kReferenceOperand + entry::kValue, kReferenceBytes);
  } else {
    ws.setU8(reference + kReferenceOperand + entry::kTag, tag);
    ws.setU8(reference + kReferenceOperand + entry::kAux, aux);
    ws.setU32(reference + kReferenceOperand + entry::kValue, value);
  }
  ws.setU8(record + symrec::kKind, kLocalFunctionReference);
  SetOwner(ws, reference, obj::kOwnerSymbol, uint32_t(record));
}

// An argument that a name holds gets a copy of its own; the absent left
// argument stays the empty entry.
void MaterializeArgument(Workspace& ws, uint32_t argumentEntry) {
  const StackEntry a = ReadStackEntry(ws, argumentEntry);
  if (a.tag == 0 && a.aux == 0 && a.value == 0) return;
  const uint8_t cls = a.tag & entry::kClassMask;
  if (cls != syn::kValue && cls != syn::kLeftArgument) RaiseSyntaxNotValue(ws);
  if ((a.tag & entry::kOwns) && a.value == 0) RaiseValueError(ws);
  MaterializeStackValue(ws, argumentEntry);
}

uint32_t CountLabels(const Workspace& ws, uint32_t object) {
  uint32_t labels = 0;
  for (uint32_t line = ws.u32(object + fnobj::kNextLine); line != 0;
       line = ws.u32(line + fnobj::kNextLine))
    if (ws.u16(line + line::kLabel) != 0) ++labels;
  return labels;
}

// A label's value: an integer scalar holding its line number.
void BindLabel(Workspace& ws, uint16_t name, int32_t lineNumber) {
  const uint32_t scalar = AllocateRawObject(ws, 8);
  ws.setU8(scalar + obj::kType, etype::kInteger);
  ws.setU8(scalar + obj::kZero, 0);
  ws.setU16(scalar + obj::kRankBytes, 0);
  ws.setI32(scalar + obj::kShape, lineNumber);
  const int64_t record = RecordOfName(name);
  ws.setU8(record + symrec::kKind, kLocalLabel);
  SetOwner(ws, scalar, obj::kOwnerSymbol, uint32_t(record));
}

// A frame of a call while its names are bound: every entry not reached yet
// is empty.
struct PartFrame {
  Workspace& ws;
  uint32_t frame;
  int64_t record;  // the called name's, whose reference the call added
};

// Gives back a frame whose names were not all bound: each name it shadowed
// gets its outer binding back (what was bound to it is released), the
// reference to the called name goes and the caller's level returns, with
// the stack as the call found it.  The error on its way keeps its class and
// subcode, which the caller's level would otherwise take back.
void GiveBackPartFrame(const PartFrame& part) {
  Workspace& ws = part.ws;
  const uint32_t entries = uint32_t(ws.u16(part.frame + siframe::kEntryCount)) + 1;
  for (uint32_t i = entries; i > 0; --i)
    RestoreLocalName(ws, part.frame - i * localentry::kBytes, part.frame);
  DropSymbolReference(ws, part.record);
  const uint16_t errorClass = ws.u16(hdr::kErrorClass);
  const uint16_t subcode = ws.u16(hdr::kErrorSubcode);
  PopSiFrame(ws);
  ws.setU16(hdr::kErrorClass, errorClass);
  ws.setU16(hdr::kErrorSubcode, subcode);
}

// A call of a function ⎕NA declared: the host makes the call and pushes its
// result, which takes the place of the call as a system function's does.
// No level is entered, so an error of the call is reported at the caller.
int CallDeclaredExternal(Workspace& ws, int64_t binding) {
  const bool niladic =
      (ws.u8(binding + symrec::kKind) & symrec::kKindMask) == symkind::kNiladicFunction;
  RunSeam(ws, Seam::kCallExternalFunction);
  if (!niladic) return xstate::kCompleteApplication;
  PopIntoResultRegister(ws);
  for (int i = 0; i < 3; ++i) PopStackEntry(ws);
  return xstate::kParse;
}

}  // namespace

bool ExternalDeclarationText(const Workspace& ws, uint32_t object, std::string& text) {
  const uint32_t line = LineOfFunction(ws, object, 1);
  if (line == 0) return false;
  const int64_t lineEnd = int64_t(line) + ws.u32(line + obj::kSize);
  const int64_t header = int64_t(line) + line::kFirstRecord;
  int64_t length = ws.u16(header);
  if (length == line::kLongRecord) length = ws.u32(header + 2);
  const int64_t recordEnd = header + length;
  if (length < 3 || recordEnd > lineEnd || ws.u8(recordEnd - 1) != marker::kComment) return false;
  // The comment's count field lies before its marker: 16 bits, or 0xFFFF
  // and 32 bits before that.
  int64_t textEnd = recordEnd - 3;
  int64_t count = ws.u16(textEnd);
  if (count == 0xFFFF) {
    textEnd -= 4;
    count = ws.u32(textEnd);
  }
  int64_t start = textEnd - count;
  if (count < 0 || start < header) return false;
  // An indentation record (0 and a blank count) may open the text.
  if (count >= 3 && ws.u8(start) == 0) start += 3;
  text.assign(reinterpret_cast<const char*>(ws.at(start, textEnd - start)), size_t(textEnd - start));
  return true;
}

int EnterDefinedFunction(Workspace& ws, int64_t binding, uint16_t index) {
  // The function's object, found again after anything that may move it, and
  // through the entry that holds it once the function shadows its own name.
  bool running = false;
  auto object = [&]() {
    return running ? RunningFunctionObject(ws) : ws.u32(binding + symrec::kValue);
  };
  if (ws.u8(object() + line::kFlagsByte) & fnobj::kExternal) return CallDeclaredExternal(ws, binding);
  const uint32_t leftEntry = StackPointer(ws);
  const uint32_t functionEntry = leftEntry + entry::kBytes;
  const uint32_t rightEntry = functionEntry + entry::kBytes;
  // An operator's call lies above the link to its resume frame.
  const uint64_t below = uint64_t(rightEntry) + entry::kBytes;
  const bool calledByOperator =
      below + entry::kBytes <= ws.size() && ws.u8(uint32_t(below)) == syn::kFrameWord;
  MaterializeArgument(ws, leftEntry);
  MaterializeArgument(ws, rightEntry);

  FunctionHeader header;
  if (!ReadCalledHeader(ws, object(), &header)) RaiseSystemError(ws);
  const uint32_t labels = CountLabels(ws, object());
  const int16_t nesting = ws.i16(object() + line::kNestingLevel);
  if (nesting < 0) RaiseSystemError(ws);  // a damaged header: no frame has a negative size
  // Result, arguments, operands, locals, labels and one control slot per
  // level of nesting (none when the nesting was never computed).
  const int64_t entries = 5 + int64_t(header.localCount) + labels + (int64_t(nesting) + 1);
  if (entries - 1 > 0xFFFF) RaiseRankLimit(ws);
  const int64_t record = RecordOfName(index);
  if (ws.u16(record + symrec::kReferences) == symrec::kMaxReferences) RaiseRankLimit(ws);

  const uint32_t entryBytes = uint32_t(entries) * localentry::kBytes;
  const uint32_t frame = PushSiFrame(ws, labels * 16 + 100, entryBytes + uint32_t(siframe::kBodyBytes) + 4,
                                     uint16_t(entries - 1));
  // Every entry starts empty and the stack top moves below them at once, so
  // that an allocation meanwhile cannot reach them and an error part-way
  // leaves a frame whose entries all restore.
  const uint32_t lowest = frame - entryBytes;
  WriteEmptyEntries(ws, lowest, uint32_t(entries));
  ws.setU32(hdr::kStackPointer, lowest);

  AddSymbolReference(ws, record);
  // From here on the frame is the running level's, while its names are bound
  // one by one (binding an operand or a label allocates): an error meanwhile
  // gives the frame back first, so that the error is the call's, met in the
  // caller's level as an error of the call always is.  The error processor
  // would otherwise find a level half the caller's (its execute and
  // immediate flags) and half the function's.
  const PartFrame built{ws, frame, record};
  ErrorUndo giveBack(ws, [&built] { GiveBackPartFrame(built); });
  ws.setU8(hdr::kLevelKind, ws.u8(binding + symrec::kKind));
  ws.setU8(hdr::kExecuteKind, 0);
  ws.setU32(hdr::kRunningBinding, uint32_t(binding));
  ws.setU16(hdr::kRunningSymbol, index);
  running = true;
  if (ws.u8(object() + line::kFlagsByte) & fnobj::kLocked) ws.orU16(hdr::kExecFlags, exec::kErrorsToCaller);

  uint32_t next = frame;
  bool functionShadowed = false;
  // Shadows a name in the next entry; a function that localises its own name
  // keeps reaching its definition through that entry.
  auto shadow = [&](uint16_t name, uint8_t kind) {
    next -= localentry::kBytes;
    ShadowName(ws, next, frame, name, kind);
    if (name == index && !functionShadowed) {
      functionShadowed = true;
      ws.setU32(hdr::kRunningBinding, next);
    }
  };
  auto shadowOrSkip = [&](uint16_t name) {
    if (name == 0) {
      next -= localentry::kBytes;
      return false;
    }
    shadow(name, localentry::kName0);
    return true;
  };
  shadowOrSkip(header.result);
  if (shadowOrSkip(header.left)) BindArgument(ws, leftEntry, header.left);
  if (shadowOrSkip(header.right)) BindArgument(ws, rightEntry, header.right);
  if (shadowOrSkip(header.leftOperand))
    BindOperand(ws, functionEntry, derivedobj::kSecondOperand, header.leftOperand);
  if (shadowOrSkip(header.rightOperand))
    BindOperand(ws, functionEntry, derivedobj::kFirstOperand, header.rightOperand);
  const StackEntry f = ReadStackEntry(ws, functionEntry);
  if ((f.tag & entry::kOwns) && f.value != 0) {
    WriteStackEntry(ws, functionEntry, StackEntry{uint8_t(f.tag & entry::kClassMask), f.aux, 0});
    ReleaseObject(ws, f.value);
  }
  for (uint16_t i = 0; i < header.localCount; ++i) {
    // A local is ";" and a two-byte name token.
    const int64_t at = int64_t(object()) + header.firstLocal + 3 * i + 1;
    shadow(uint16_t(ws.u8(at) << 8 | ws.u8(at + 1)), localentry::kName0);
  }
  int32_t lineNumber = 0;
  for (uint32_t line = ws.u32(object() + fnobj::kNextLine); line != 0;) {
    ++lineNumber;
    const uint16_t label = ws.u16(line + line::kLabel);
    if (label != 0) {
      shadow(label, localentry::kLabel);
      BindLabel(ws, label, lineNumber);  // may move the lines: found again
      line = LineOfFunction(ws, object(), lineNumber + 1);
    } else {
      line = ws.u32(line + fnobj::kNextLine);
    }
  }
  for (int32_t level = 0; level <= nesting; ++level) {
    next -= localentry::kBytes;
    std::memset(ws.at(next, localentry::kBytes), 0, localentry::kBytes);
    ws.setU8(next + localentry::kKind, localentry::kControlSlot);
  }

  giveBack.Dismiss();
  ws.setI32(hdr::kLineNumber, 0);
  ws.clearU16(hdr::kExecFlags, exec::kNestedInput | exec::kExecuteInProgress | exec::kImmediate);
  // A function an operator calls item after item has begun no line of its
  // own: an attention that marked the line of the operator stops it before
  // its first line, as it stops it between any two of its lines, at the
  // next call instead of at the end of the operator's line (the operator
  // goes on once the function is resumed).
  if (calledByOperator) ws.clearU16(hdr::kExecFlags, exec::kLineStarted);
  return xstate::kNextFunctionLine;
}

LevelLeft ExitDefinedFunction(Workspace& ws) {
  const uint8_t kind = ws.u8(hdr::kLevelKind) & symrec::kKindMask;
  if (kind == kInputLevelKind) return LevelLeft{kind, PopSiFrame(ws)};
  const uint32_t link = ws.u32(hdr::kSiHead);
  if (!FunctionFramesExist(ws)) RaiseSystemError(ws);
  const uint32_t frame = link - uint32_t(siframe::kBodyBytes);
  const uint32_t entries = uint32_t(ws.u16(frame + siframe::kEntryCount)) + 1;

  // The result is taken from its name before the names are restored; nothing
  // allocates from here on, so the object stays where it is.
  uint32_t result = 0;
  const uint32_t resultEntry = frame - localentry::kBytes;
  if (ws.u8(resultEntry + localentry::kKind) != localentry::kEmpty) {
    const int64_t record = RecordOfName(ws.u16(resultEntry + localentry::kName));
    if (ws.u8(record + symrec::kKind) == kLocalVariable && ws.u32(record + symrec::kValue) != 0) {
      result = ws.u32(record + symrec::kValue);
      ws.setU32(record + symrec::kValue, 0);
      ws.setU8(record + symrec::kKind, kLocalUndefined);
    }
  }
  for (uint32_t i = entries; i > 0; --i) RestoreLocalName(ws, frame - i * localentry::kBytes, frame);
  DropSymbolReference(ws, RecordOfName(ws.u16(hdr::kRunningSymbol)));
  PopSiFrame(ws);

  // The left argument and the function entry go; the right argument's slot
  // takes the result.
  const uint32_t leftEntry = StackPointer(ws);
  const uint32_t slot = leftEntry + 2 * entry::kBytes;
  for (uint32_t at = leftEntry; at <= slot; at += entry::kBytes) {
    const StackEntry e = ReadStackEntry(ws, at);
    if ((e.tag & entry::kOwns) && e.value != 0) ReleaseObject(ws, e.value);
  }
  ws.setU32(hdr::kStackPointer, slot);
  if (result != 0) {
    WriteStackEntry(ws, slot, StackEntry{uint8_t(entry::kOwns | syn::kValue), 0, result});
    SetOwner(ws, result, obj::kOwnerStack, slot);
  } else {
    WriteStackEntry(ws, slot, StackEntry{uint8_t(entry::kOwns | syn::kValue), derived::kAssigned, 0});
  }
  return LevelLeft{kind, frame};
}

namespace {

// The running function has passed its last line: back to the caller, which
// goes on with the result in place of the call.
int ReturnFromFunction(Workspace& ws) {
  ws.clearU8(hdr::kOutputFlags, outflag::kStopReported);
  const LevelLeft left = ExitDefinedFunction(ws);
  if (!(ws.u16(hdr::kExecFlags) & exec::kImmediate) && ws.i32(hdr::kLineNumber) < 0) {
    // The caller was marked damaged while the function ran: it cannot go on.
    return LeaveToImmediate(ws);
  }
  if (left.kind == symkind::kNiladicFunction || left.kind == kInputLevelKind) {
    PopIntoResultRegister(ws);
    return xstate::kShift;
  }
  AddToTokenCounter(ws, 1);
  const uint32_t below = StackPointer(ws) + entry::kBytes;
  if (uint64_t(below) + entry::kBytes <= ws.size() && ws.u8(below) == syn::kFrameWord)
    return ResumeAfterCall(ws);
  return xstate::kParse;
}

// A line with a stop, or a step, reached: the debugger decides; without one
// the stop is reported and the function suspends before the line.  The
// debugger is told whether the line has no stop of its own (reached only
// because execution is stepping).
int StopBeforeLine(Workspace& ws, bool stepOnly) {
  const uint32_t answer =
      uint32_t(NotifyDebuggerLine(ws, 8u * ws.u16(hdr::kRunningSymbol),
                                  uint32_t(ws.i32(hdr::kLineNumber)), stepOnly ? 1u : 0u, 0));
  if (answer == 2) return xstate::kBeginLine;
  if (answer == 0) {
    SetInterruptMode(ws, 0);
    EndOutputLine(ws);
    PrintErrorHeader(ws);
    OutputChar(ws, outchar::kLineEnd);
    SetInterruptMode(ws, int16_t(ws.u16(hdr::kAttentionMode)));
  }
  ws.orU16(hdr::kExecFlags, exec::kImmediate);
  ws.setU8(hdr::kStepFlags, 0);
  // The level waits before the line: the token counter still tells where
  // the line before ended, and the lines typed meanwhile go on to use it.
  ws.setU16(hdr::kErrorTokenCount, hdr::kBeforeLineTokens);
  return xstate::kEndLine;
}

}  // namespace

namespace {

// The copy a stored line of the running function (line `n`, found as
// `stored`) runs as; `flags` receives the stored line's flags.
uint32_t CopyOfStoredLine(Workspace& ws, int32_t n, uint32_t stored, uint8_t* flags) {
  // The line runs as a copy of its own: what the copy owns is nothing, so it
  // is released without touching the names the stored line counts.
  const uint32_t bytes = ws.u32(stored + obj::kSize);
  if (ws.u32(hdr::kNextLine) != 0) ReleasePendingLine(ws);
  // The copy lands at the old heap top unless making room compacted the
  // heap, which may have moved the stored line: only then is it sought again.
  const uint32_t topBefore = ws.u32(hdr::kHeapTop);
  const uint32_t copy = AllocateRawObject(ws, bytes - uint32_t(obj::kHeaderBytes));
  if (copy != topBefore) stored = LineOfRunningFunction(ws, n);
  if (stored == 0 || ws.u32(stored + obj::kSize) != bytes) RaiseSystemError(ws);
  // Both objects through one range check each; nothing allocates until the
  // copy is filled.
  const uint8_t* from = ws.at(stored, bytes);
  uint8_t* to = ws.at(copy, bytes);
  std::memmove(to + obj::kHeaderBytes, from + obj::kHeaderBytes, bytes - obj::kHeaderBytes);
  *flags = from[line::kFlagsByte];
  to[line::kFlagsByte] = *flags & fnobj::kRunningLineFlags;
  std::memcpy(to + line::kNestingLevel, from + line::kNestingLevel, 2);
  constexpr uint32_t kNoNextLine = 0;
  std::memcpy(to + fnobj::kNextLine, &kNoNextLine, 4);
  WriteStackEntry(ws, uint32_t(kRegister), StackEntry{});
  return copy;
}

// NextFunctionLine once line `n` is counted, found (`stored`) and the host
// polled.
int RunStoredLine(Workspace& ws, int32_t n, uint32_t stored) {
  // The last line of a function, one assignment of the simple shape, runs
  // where it is stored: a copy would be released as soon as it ran, since
  // the function then returns, and no stop, trace or step needs it.
  if (ws.u32(stored + fnobj::kNextLine) == 0 && ws.u32(hdr::kNextLine) == 0 &&
      !(ws.u8(stored + line::kFlagsByte) & fnobj::kRunningLineFlags) &&
      !(ws.u8(hdr::kStepFlags) & kLineStepFlag) &&
      !(ws.u8(hdr::kOutputFlags) & outflag::kStopReported)) {
    ws.orU16(hdr::kExecFlags, exec::kLineExecuting);
    if (RunQuickLine(ws, stored)) {
      CheckHeapIfEnabled(ws);
      return NextFunctionLine(ws);
    }
  }
  uint8_t flags;
  const uint32_t copy = CopyOfStoredLine(ws, n, stored, &flags);

  const bool traced = flags & line::kTraced;
  const bool stop = (flags & fnobj::kStopped) || (ws.u8(hdr::kStepFlags) & kLineStepFlag);
  const bool stopReported = ws.u8(hdr::kOutputFlags) & outflag::kStopReported;
  if (stopReported || (stop && !(ws.u16(hdr::kExecFlags) & exec::kErrorsToCaller))) {
    // The line waits as the pending line, owned by the header's next-line
    // word (SetOwner, with the slot known), for the begin-line step.
    ws.setU32(copy + obj::kBackPointer, uint32_t(hdr::kNextLine));
    ws.setU8(copy + obj::kTag,
             uint8_t((ws.u8(copy + obj::kTag) & ~obj::kOwnerKindMask) | obj::kOwnerHeader));
    ws.setU32(hdr::kNextLine, copy);
    if (stopReported) {
      // Resumed by a branch at the line whose stop was reported.
      ws.clearU8(hdr::kOutputFlags, outflag::kStopReported);
      if (traced) ws.orU8(hdr::kOutputFlags, outflag::kTraced);
      return xstate::kBeginLine;
    }
    const int state = StopBeforeLine(ws, !(flags & fnobj::kStopped));
    if (state != xstate::kBeginLine) return state;
    if (traced) ws.orU8(hdr::kOutputFlags, outflag::kTraced);
    return xstate::kBeginLine;
  }
  // The usual case: the copy becomes the current line at once, as the
  // begin-line step would make it (whose keyword byte StartLine sets).
  if (traced) ws.orU8(hdr::kOutputFlags, outflag::kTraced);
  ws.orU16(hdr::kExecFlags, exec::kLineExecuting);
  StartLine(ws, copy);
  return xstate::kStartStatement;
}

// Whether the next line starts at once as the current line: no pending line
// to release first, no stop or step before it.
bool NextLineStartsAtOnce(const Workspace& ws) {
  return ws.u32(hdr::kNextLine) == 0 && !(ws.u8(hdr::kStepFlags) & kLineStepFlag) &&
         !(ws.u8(hdr::kOutputFlags) & outflag::kStopReported);
}

// The size of the `stored` line when its copy may take the place of the line
// that ended (a copy, so it holds no names): the next line, not a stopped
// one, starts at once; else 0.
uint32_t BytesToCopyInPlace(const Workspace& ws, uint32_t stored) {
  if (stored == 0 || !NextLineStartsAtOnce(ws)) return 0;
  const uint8_t* next = ws.at(stored, obj::kHeaderBytes);
  uint32_t bytes;
  std::memcpy(&bytes, next + obj::kSize, 4);
  if ((next[line::kFlagsByte] & fnobj::kStopped) || bytes % 4 != 0 || bytes < obj::kHeaderBytes)
    return 0;
  return bytes;
}

}  // namespace

void ReenterFunctionLine(Workspace& ws, int32_t n, uint32_t stored) {
  const uint32_t ended = ws.u32(hdr::kCurrentLine);
  ws.setU32(hdr::kCurrentLine, 0);
  ReleaseObject(ws, ended);
  ws.setI32(hdr::kLineNumber, n);
  uint8_t flags;
  const uint32_t copy = CopyOfStoredLine(ws, n, stored, &flags);
  if (flags & line::kTraced) ws.orU8(hdr::kOutputFlags, outflag::kTraced);
  StartLine(ws, copy);
}

int NextFunctionLine(Workspace& ws) {
  const int32_t n = ws.i32(hdr::kLineNumber) + 1;
  ws.setI32(hdr::kLineNumber, n);
  const uint32_t stored = LineOfRunningFunction(ws, n);
  if (stored == 0) return ReturnFromFunction(ws);
  // The host is asked only when it can answer something: without a front
  // end and with no attention counted the poll changes nothing.
  if (ws.services != nullptr || ws.u16(host::kAttentionCount) != 0) PollHostInterrupt(ws);
  return RunStoredLine(ws, n, stored);
}

int NextFunctionLineAfter(Workspace& ws, uint32_t ended) {
  const int32_t n = ws.i32(hdr::kLineNumber) + 1;
  const uint32_t stored = LineOfRunningFunction(ws, n);
  // The usual step: the ended line lies at the heap top, and the next line's
  // copy, which the allocation would put where it lay, is written there.
  const uint32_t bytes = BytesToCopyInPlace(ws, stored);
  if (bytes == 0 || !ReleaseTopObjectForReuse(ws, ended, bytes)) {
    ReleaseObject(ws, ended);
    return NextFunctionLine(ws);
  }
  ws.setI32(hdr::kLineNumber, n);
  if (ws.services != nullptr || ws.u16(host::kAttentionCount) != 0) {
    PollHostInterrupt(ws);
    if (!NextLineStartsAtOnce(ws) || !AllocationLandsAt(ws, ended, bytes))
      return RunStoredLine(ws, n, stored);
  }
  // The copy, its head as the current line's: owned by the header's
  // current-line word, the running flags of the stored line, no next line.
  // The stored line lies below the heap top, apart from it.
  ws.setU32(hdr::kHeapTop, ended + bytes + 4);
  const uint8_t* from = ws.at(stored, bytes);
  uint8_t* to = ws.at(int64_t(ended) + obj::kBackPointer, int64_t(bytes) - obj::kBackPointer) -
                obj::kBackPointer;
  std::memmove(to + obj::kHeaderBytes, from + obj::kHeaderBytes, bytes - obj::kHeaderBytes);
  const uint32_t owner = uint32_t(hdr::kCurrentLine);
  std::memcpy(to + obj::kBackPointer, &owner, 4);
  to[obj::kTag] = obj::kOwnerHeader;
  const uint8_t flags = from[line::kFlagsByte];
  to[line::kFlagsByte] = flags & fnobj::kRunningLineFlags;
  std::memcpy(to + line::kNestingLevel, from + line::kNestingLevel, 2);
  std::memcpy(to + obj::kSize, &bytes, 4);
  constexpr uint32_t kNoNextLine = 0;
  std::memcpy(to + fnobj::kNextLine, &kNoNextLine, 4);
  WriteStackEntry(ws, uint32_t(kRegister), StackEntry{});
  if (flags & line::kTraced) ws.orU8(hdr::kOutputFlags, outflag::kTraced);
  ws.orU16(hdr::kExecFlags, exec::kLineExecuting);
  ws.setU32(hdr::kCurrentLine, ended);
  ResumeLine(ws, ended);
  return xstate::kStartStatement;
}

void UnwindFunctionFrames(Workspace& ws, int32_t count) {
  int32_t left = 0;
  while (FunctionFramesExist(ws) && (count < 0 || left < count)) {
    const uint32_t line = ws.u32(hdr::kCurrentLine);
    ws.setU32(hdr::kCurrentLine, 0);
    ReleaseObject(ws, line);
    if (ExitDefinedFunction(ws).kind != kInputLevelKind) ++left;
    PopToFrameMark(ws, 0);
  }
  const uint32_t line = ws.u32(hdr::kCurrentLine);
  ws.setU32(hdr::kCurrentLine, 0);
  ReleaseObject(ws, line);
  ws.clearU16(hdr::kExecFlags, exec::kLineExecuting | exec::kLineStarted);
  if (FunctionFramesExist(ws)) {
    constexpr uint16_t kNestedLevelFlags = 0xF000;
    ws.clearU16(hdr::kExecFlags, kNestedLevelFlags);
    ws.clearU8(hdr::kModeFlags, mode::kClearedByErrors);
    ws.setU8(hdr::kStepFlags, 0);
    if (ws.u16(hdr::kExecFlags) & exec::kImmediate) return;
    ws.orU16(hdr::kExecFlags, exec::kImmediate);
    ReleaseErrorMessage(ws);
    ws.setU16(hdr::kErrorClass, 1);
    ws.setU16(hdr::kErrorSubcode, 1);
  } else {
    constexpr uint8_t kControlFrameTag = localentry::kControlSlot;
    if (ws.u8(hdr::kImmediateFrame) == kControlFrameTag)
      ReleaseFrameObject(ws, uint32_t(hdr::kImmediateFrame));
    ReleaseErrorMessage(ws);
    ws.setU16(hdr::kErrorClass, 0);
    ws.setU16(hdr::kErrorSubcode, 0);
  }
  // The level left waiting keeps its ⎕ERX line for when it is resumed (the
  // lines typed meanwhile run under no trap); it waits under no execute's
  // trap, and the session level under none at all.
  if (FunctionFramesExist(ws))
    ws.setU8(hdr::kErrorTrapFlags, 0);
  else
    ws.setU32(hdr::kErrorTrap, 0);
  ws.setU16(hdr::kErrorTokenCount, 0);
}

void ClearStateIndicator(Workspace& ws) { UnwindFunctionFrames(ws, -1); }

// --- calls from the named-call path ---------------------------------------------------

namespace {

// The argument entries must be values.
void RequireValueEntry(Workspace& ws, uint32_t at) {
  const uint8_t cls = ws.u8(at) & entry::kClassMask;
  if (cls != syn::kValue && cls != syn::kLeftArgument) RaiseSyntaxNotValue(ws);
}

}  // namespace

int CallNamedDefinedFunction(Workspace& ws, bool dyadic) {
  if (dyadic) {
    RequireValueEntry(ws, StackPointer(ws));
    RequireValueEntry(ws, StackPointer(ws) + 2 * entry::kBytes);
  } else {
    RequireValueEntry(ws, StackPointer(ws) + entry::kBytes);
    PushEmptyEntry(ws);
  }
  const uint32_t functionEntry = StackPointer(ws) + entry::kBytes;
  const StackEntry f = ReadStackEntry(ws, functionEntry);
  const uint16_t name = uint16_t(f.value & 0xFFFF);
  const int64_t record = RecordOfName(name);
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  if (kind != symkind::kMonadicFunction && kind != symkind::kDyadicFunction)
    RaiseSyntaxNotFunction(ws);
  if (ws.u8(hdr::kSelectionFlags) & selection::kInProgress) RaiseDomainError(ws);
  // With an operator mark (F¨, F/, ∘.F) the operator applies the function;
  // the arguments become objects of their own, since the function may change
  // or release what they name.
  if (f.aux != 0) return ApplyNamedOperand(ws, dyadic, f.aux, true);
  if (CallHasAxis(ws, functionEntry, 0)) RaiseAxisError(ws);
  if (dyadic && kind != symkind::kDyadicFunction) RaiseValenceError(ws);
  return EnterDefinedFunction(ws, record, name);
}

int CallDefinedOperator(Workspace& ws, bool dyadic) {
  if (!dyadic) PushEmptyEntry(ws);
  const uint32_t functionEntry = StackPointer(ws) + entry::kBytes;
  StackEntry f = ReadStackEntry(ws, functionEntry);
  if (!(f.tag & entry::kOwns) && (f.tag & entry::kClassMask) == syn::kDefinedFunction) {
    // An operand name that holds the derived function itself: the call binds
    // the operands from a copy of its own.
    const uint32_t copy = CopyHeldObject(ws, RecordOfToken(f.value & 0xFFFF) + symrec::kValue);
    f = StackEntry{uint8_t(entry::kOwns | syn::kDefinedFunction), f.aux, copy};
    WriteStackEntry(ws, functionEntry, f);
    SetOwner(ws, copy, obj::kOwnerStack, functionEntry);
  }
  if (!(f.tag & entry::kOwns) || f.value == 0) RaiseSyntaxNotFunction(ws);
  // The derived object's operator entry names the operator.
  const uint16_t name = ws.u16(f.value + derivedobj::kOperatorValue);
  const int64_t record = RecordOfName(name);
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  if (kind < symkind::kMonadicOperatorMonadic || kind > symkind::kDyadicOperatorDyadic)
    RaiseSyntaxNotFunction(ws);
  if (ws.u8(hdr::kSelectionFlags) & selection::kInProgress) RaiseDomainError(ws);
  const bool takesLeft =
      kind == symkind::kMonadicOperatorDyadic || kind == symkind::kDyadicOperatorDyadic;
  if (dyadic && !takesLeft) RaiseValenceError(ws);
  return EnterDefinedFunction(ws, record, name);
}

// --- ⎕LC -------------------------------------------------------------------------------

void LineCounterValue(Workspace& ws) {
  std::vector<int32_t> lines;
  const uint16_t running = ws.u16(hdr::kRunningSymbol);
  if (running != 0 && running != kNoRunningFunction) lines.push_back(ws.i32(hdr::kLineNumber));
  if (running != 0) {
    ForEachFrame(ws, [&](uint32_t frame) {
      const uint16_t saved = ws.u16(frame + siframe::kSymbol);
      if (saved == 0) return false;
      const bool inputLevel = saved == kNoRunningFunction ||
                              (ws.u16(frame + siframe::kExecFlags) & exec::kNestedInput);
      if (!inputLevel) lines.push_back(int32_t(ws.u32(frame + siframe::kLineNumber)));
      return true;
    });
  }
  const uint32_t shape = AllocateArray(ws, int64_t(lines.size()), 4, etype::kInteger);
  ws.setU32(shape, uint32_t(lines.size()));
  for (size_t i = 0; i < lines.size(); ++i) ws.setI32(shape + 4 + 4 * int64_t(i), lines[i]);
}

int64_t FindGlobalBinding(const Workspace& ws, int64_t record) {
  const uint16_t name = uint16_t(TokenOfRecord(record));
  int64_t binding = record;
  ForEachFrame(ws, [&](uint32_t frame) {
    if (!IsLocalised(ws.u8(binding + symrec::kKind))) return false;
    const uint32_t entries = uint32_t(ws.u16(frame + siframe::kEntryCount)) + 1;
    for (uint32_t i = 1; i <= entries; ++i) {
      const uint32_t at = frame - i * localentry::kBytes;
      if (ws.u8(at + localentry::kKind) >= 128) continue;
      if (ws.u16(at + localentry::kName) == name) {
        binding = at;
        break;
      }
    }
    return true;
  });
  return binding;
}

int64_t DefinitionBinding(const Workspace& ws, int64_t record) {
  return ws.fixesVisibleName ? record : FindGlobalBinding(ws, record);
}

bool StateIndicatorDamaged(const Workspace& ws) {
  const uint16_t running = ws.u16(hdr::kRunningSymbol);
  if (running != 0 && running != kNoRunningFunction && !IsLocalised(ws.u8(hdr::kLevelKind)) &&
      ws.i32(hdr::kLineNumber) < 0)
    return true;
  bool damaged = false;
  ForEachFrame(ws, [&](uint32_t frame) {
    const uint16_t symbol = ws.u16(frame + siframe::kSymbol);
    if (symbol != 0 && symbol != kNoRunningFunction && !IsLocalised(ws.u8(frame + siframe::kLevelKind)) &&
        ws.i32(frame + siframe::kLineNumber) < 0)
      damaged = true;
    return !damaged;
  });
  return damaged;
}

bool MarkFunctionFramesDamaged(Workspace& ws, uint16_t nameToken) {
  bool found = false;
  ForEachFrame(ws, [&](uint32_t frame) {
    if (ws.u16(frame + siframe::kSymbol) == nameToken &&
        !IsLocalised(ws.u8(frame + siframe::kLevelKind))) {
      ws.setI32(frame + siframe::kLineNumber, -1);
      found = true;
    }
    return true;
  });
  return found;
}

}  // namespace zelk
