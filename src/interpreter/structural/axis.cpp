// Brackets and axes: index lists, parenthesised lists, empty brackets, the
// axis action and the reading of recorded axes.
#include "interpreter/structural/axis.h"

#include <cstring>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/call_axes.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/structural/indexing.h"
#include "interpreter/structural/indexing_services.h"

namespace zelk {

namespace {

constexpr int64_t kRegister = hdr::kResultRegister;
constexpr uint8_t kIndexListTag = entry::kOwns | syn::kBracketList;  // 0x89
constexpr uint8_t kDerivedTag = entry::kOwns | syn::kDefinedFunction;  // 0x95
constexpr int64_t kListItemWords = obj::kShape + 4;  // a vector's item table
constexpr uint32_t kMaxFileParameter = 32767;
// Token bytes (twice the code plus one) of the file primitives ⍐ ⍗ ⍇ ⍈, whose
// bracket holds a parameter rather than an axis.
constexpr uint8_t kFirstFileToken = 15;
constexpr uint8_t kLastFileToken = 25;
constexpr uint8_t kSemicolonToken = 2 * ch::kSemicolon + 1;

// The value a name entry stands for; VALUE ERROR when it has none.
uint32_t NamedValue(Workspace& ws, uint32_t token) {
  if ((SymbolKindOfToken(ws, uint16_t(token)) & symrec::kKindMask) == symkind::kUndefined)
    RaiseValueError(ws);
  const uint32_t object = ws.u32(RecordOfToken(token & 0xFFFF) + symrec::kValue);
  if (object == 0) RaiseValueError(ws);
  return object;
}

// The object an item entry of a bracket list stands for, or 0 when the entry
// is no item (a ; or the closing entry).
uint32_t ItemObject(Workspace& ws, const StackEntry& e) {
  if (e.tag & entry::kOwns) {
    if (e.value == 0) RaiseValueError(ws);
    return e.value;
  }
  if (ClassOf(e.tag) == syn::kValue) return NamedValue(ws, e.value & 0xFFFF);
  return 0;
}

bool IsClosing(const StackEntry& e, uint8_t closingClass) {
  return !(e.tag & entry::kOwns) && ClassOf(e.tag) == closingClass && !IsStatementMark(e);
}

// The token to the left of the one just read, without reading it.
uint16_t PeekPreviousToken(const Workspace& ws) {
  const uint32_t p = ws.u32(hdr::kReadPosition) - 1;
  const uint8_t b = ws.u8(p);
  if (b & 1) return b;
  return uint16_t(ws.u8(p - 1) << 8 | b);
}

// Whether a name token is ⎕SS, in either letter case.
bool IsQuadSS(Workspace& ws, uint16_t token) {
  SymbolNameText(ws, token);
  if (ws.u16(hdr::kNumberTextLength) != 3) return false;
  const uint8_t capitalS = ch::kCapitalA + ('S' - 'A');
  return ws.u8(hdr::kNumberText) == ch::kQuad &&
         (ws.u8(hdr::kNumberText + 1) & ~ch::kSmallBit) == capitalS &&
         (ws.u8(hdr::kNumberText + 2) & ~ch::kSmallBit) == capitalS;
}

// The values of an axis item as 1-based axis words (value + 1 - ⎕IO); AXIS
// ERROR for a value above 63 taken unsigned.
std::vector<uint32_t> AxisWords(Workspace& ws, uint32_t item) {
  const uint64_t n = ElementCount(ws, item);
  const uint8_t type = ws.u8(item + obj::kType);
  const uint32_t originShift = IndexOrigin(ws) == 0 ? 1 : 0;
  std::vector<uint32_t> words;
  words.reserve(n);
  for (uint64_t i = 0; i < n; ++i) {
    int32_t v;
    if (type == etype::kFloat) v = FloatToInteger(ws, FloatElement(ws, item, i));
    else if (type == etype::kBoolean || type == etype::kInteger) v = IntegerElement(ws, item, i);
    else RaiseDomainError(ws);
    const uint32_t word = uint32_t(v) + originShift;
    if (word > kMaxAxis) RaiseAxisError(ws);
    words.push_back(word);
  }
  return words;
}

// Writes an axis list (count, then the words) at `at`.
void WriteAxisList(Workspace& ws, int64_t at, const std::vector<uint32_t>& words) {
  ws.setU32(at, uint32_t(words.size()));
  for (size_t i = 0; i < words.size(); ++i) ws.setU32(at + 4 + 4 * int64_t(i), words[i]);
}

// Replaces the index list (at `listSlot`, beneath the function entry on top)
// by the derived function `object` and pops the function entry.
void ReplaceListByDerived(Workspace& ws, uint32_t listSlot, uint32_t object, uint8_t aux) {
  ReleaseObject(ws, ws.u32(listSlot + entry::kValue));
  WriteStackEntry(ws, listSlot, StackEntry{kDerivedTag, aux, object});
  SetOwner(ws, object, obj::kOwnerStack, listSlot);
  PopStackEntry(ws);
}

// One axis value a as the axis byte's integer part and the fraction flag.
struct SingleAxis {
  int32_t integer;
  uint8_t fraction;
};

SingleAxis ReadSingleAxis(Workspace& ws, uint32_t item) {
  const uint8_t type = ws.u8(item + obj::kType);
  if (type != etype::kFloat) {
    if (type != etype::kBoolean && type != etype::kInteger) RaiseDomainError(ws);
    return {IntegerElement(ws, item, 0), 0};
  }
  const double a = FloatElement(ws, item, 0);
  if (a == 0) return {0, 0};
  const double magnitude = a < 0 ? -a : a;
  if (magnitude < 1) return {a > 0 ? 0 : -1, 1};
  if (magnitude >= 64 || a < 0) RaiseAxisError(ws);
  const double whole = double(int32_t(a));
  return {int32_t(a), uint8_t(whole == a ? 0 : 1)};
}

}  // namespace

// --- collecting bracket and parenthesis contents --------------------------------

bool CollectBracketList(Workspace& ws, uint8_t closingClass) {
  // First pass: count the positions and the room the items need; nothing is
  // changed, so an error leaves the stack as it was.
  uint32_t positions = 1;
  uint64_t total = 0;
  bool positionHasItem = false;
  uint32_t at = StackPointer(ws);
  for (;; at += entry::kBytes) {
    if (uint64_t(at) + entry::kBytes > ws.size()) RaiseSyntaxNotValue(ws);
    const StackEntry e = ReadStackEntry(ws, at);
    if (IsStatementMark(e)) RaiseSyntaxNotValue(ws);
    if (IsClosing(e, closingClass)) break;
    const bool item = (e.tag & entry::kOwns) || ClassOf(e.tag) == syn::kValue;
    if (item) {
      // Two items in one position (an index list beside a value, as in
      // [[1]2]) are no list at all.
      if (positionHasItem) RaiseSyntaxNotValue(ws);
      positionHasItem = true;
      total += ws.u32(ItemObject(ws, e) + obj::kSize);
    } else if (ClassOf(e.tag) == syn::kSemicolon) {
      ++positions;
      positionHasItem = false;
    } else {
      RaiseSyntaxNotValue(ws);
    }
  }
  if (total > ws.size()) RaiseWsFull(ws);
  const uint32_t closingSlot = at;

  AllocateArray(ws, positions, 4, etype::kNested, uint32_t(total));
  const uint32_t listSlot = StackPointer(ws);
  ws.setU32(ws.u32(listSlot + entry::kValue) + obj::kShape, positions);
  uint32_t write = uint32_t(kListItemWords + 4 * positions);
  bool anyEmpty = false;
  AttentionTicker ticker(ws);
  uint32_t cursor = listSlot + entry::kBytes;
  for (uint32_t position = 0; position < positions; ++position) {
    // Re-read the list each time: its offset is only certain through its slot.
    const uint32_t list = ws.u32(listSlot + entry::kValue);
    const int64_t itemWord = int64_t(list) + kListItemWords + 4 * int64_t(position);
    const StackEntry e = ReadStackEntry(ws, cursor);
    const bool item = (e.tag & entry::kOwns) || ClassOf(e.tag) == syn::kValue;
    if (!item) {
      ws.setU32(itemWord, 0);
      anyEmpty = true;
      if (IsClosing(e, closingClass)) break;
      cursor += entry::kBytes;  // the ; that ends this empty position
      continue;
    }
    const uint32_t source = ItemObject(ws, e);
    const uint32_t bytes = ws.u32(source + obj::kSize);
    // A long index array is copied a tick's worth at a time: the list is
    // new, and an attention drops it.
    uint8_t* to = ws.at(int64_t(list) + write, bytes);
    const uint8_t* from = ws.at(source, bytes);
    ForEachTickedSlice(ticker, bytes, [&](uint64_t b0, uint64_t b1) {
      std::memmove(to + b0, from + b0, b1 - b0);
    });
    ws.setU8(int64_t(list) + write + obj::kTag, 0);
    ws.setU32(itemWord, write);
    write += bytes;
    if (e.tag & entry::kOwns) {
      ReleaseObject(ws, source);
      WriteStackEntry(ws, cursor, StackEntry{});
    }
    cursor += entry::kBytes;
    if (IsClosing(ReadStackEntry(ws, cursor), closingClass)) {
      // Positions not reached cannot exist: the first pass counted them.
      break;
    }
    cursor += entry::kBytes;  // the ;
  }
  const StackEntry list = ReadStackEntry(ws, listSlot);
  MoveEntryTo(ws, closingSlot, list);
  ws.setU32(hdr::kStackPointer, closingSlot);
  return anyEmpty;
}

int CloseBracketList(Workspace& ws) {
  CollectBracketList(ws, syn::kRightBracket);
  const uint32_t top = StackPointer(ws);
  ws.setU8(top + entry::kTag, kIndexListTag);
  const uint16_t previous = PeekPreviousToken(ws);
  const bool isSymbol = (previous & 1) != 0;
  const uint8_t symbolClass = isSymbol ? ws.vocabulary().classBySymbol[(previous >> 1) & 0x7F] : 0;
  if (!isSymbol || (symbolClass != syn::kPrimitive && symbolClass != syn::kSlash)) {
    FetchNextToken(ws);  // a name or value is indexed: it comes next
  } else {
    PopIntoResultRegister(ws);  // a function takes the list as its axis
  }
  return xstate::kParse;
}

int CloseParenList(Workspace& ws) {
  if (CollectBracketList(ws, syn::kRightParen)) RaiseSyntaxNotValue(ws);
  // Such a list is the argument of ⎕SS, or a position inside a bracket or
  // another list.
  const uint16_t previous = PeekPreviousToken(ws);
  const bool accepted = (previous & 1) ? previous == kSemicolonToken : IsQuadSS(ws, previous);
  if (!accepted) RaiseSyntaxNotValue(ws);
  WriteStackEntry(ws, uint32_t(kRegister), StackEntry{});
  PopIntoResultRegister(ws);
  return xstate::kParse;
}

int EmptyBrackets(Workspace& ws) {
  PopStackEntry(ws);  // the [ owns nothing
  CollectBracketList(ws, syn::kRightBracket);
  ws.setU8(StackPointer(ws) + entry::kTag, kIndexListTag);
  switch (ClassOf(ws.u8(kRegister))) {
    case syn::kPrimitive:
    case syn::kSlash:
    case syn::kSystemFunction:
    case syn::kDefinedFunction:
      RaiseAxisError(ws);
    default:
      return xstate::kParse;
  }
}

// --- the axis action ----------------------------------------------------------------

int ApplyAxis(Workspace& ws) {
  const uint32_t functionSlot = StackPointer(ws);
  const uint32_t listSlot = functionSlot + entry::kBytes;
  const uint32_t list = ws.u32(listSlot + entry::kValue);
  if (ws.u8(list + obj::kType) != etype::kNested || ws.u16(list + obj::kRankBytes) != 4)
    RaiseSystemError(ws);
  if (ws.u32(list + obj::kShape) != 1) RaiseAxisError(ws);  // f[1;2], f[;]
  const uint32_t itemWord = ws.u32(list + kListItemWords);
  if (itemWord == 0) RaiseAxisError(ws);
  const uint32_t item = list + itemWord;
  const uint8_t itemType = ws.u8(item + obj::kType);
  const uint64_t n = ElementCount(ws, item);
  if (itemType == etype::kNested) RaiseAxisError(ws);
  if (itemType == etype::kCharacter && n != 0) RaiseAxisError(ws);
  const StackEntry function = ReadStackEntry(ws, functionSlot);
  // Replicate, expand, reduce and scan work along one axis: a list of
  // several axes, or an empty one, names no axis for them.
  if (ClassOf(function.tag) == syn::kSlash && (n != 1 || itemType == etype::kCharacter))
    RaiseAxisError(ws);

  if (ClassOf(function.tag) == syn::kDefinedFunction) {
    // A derived function gets a copy of itself with the list appended.
    uint32_t old = (function.tag & entry::kOwns) ? function.value
                                                 : NamedValue(ws, function.value & 0xFFFF);
    if (old == 0) RaiseValueError(ws);
    if (ws.u8(old + obj::kType) != 0) RaiseSyntaxWrongClass(ws);
    if (ws.u32(old + derivedobj::kAxisList) != 0) RaiseAxisError(ws);  // f[1][2]
    const std::vector<uint32_t> words =
        itemType == etype::kCharacter ? std::vector<uint32_t>{} : AxisWords(ws, item);
    const uint32_t oldSize = ws.u32(old + obj::kSize);
    const uint32_t fresh =
        AllocateRawObject(ws, oldSize - uint32_t(obj::kHeaderBytes) + 4 + 4 * uint32_t(words.size()));
    old = (function.tag & entry::kOwns) ? ws.u32(functionSlot + entry::kValue)
                                        : NamedValue(ws, function.value & 0xFFFF);
    std::memmove(ws.at(fresh + obj::kHeaderBytes, oldSize - obj::kHeaderBytes),
                 ws.at(old + obj::kHeaderBytes, oldSize - obj::kHeaderBytes),
                 oldSize - obj::kHeaderBytes);
    ws.setU32(fresh + derivedobj::kAxisList, oldSize);
    WriteAxisList(ws, int64_t(fresh) + oldSize, words);
    if (function.tag & entry::kOwns) ReleaseObject(ws, old);
    ReplaceListByDerived(ws, listSlot, fresh, function.aux);
    return xstate::kParse;
  }

  if (n == 1 && itemType != etype::kCharacter) {
    if (RecordedAxis(ws, functionSlot) != 0) RaiseAxisError(ws);
    const SingleAxis a = ReadSingleAxis(ws, item);
    const uint8_t token = function.value & 0xFF;
    uint16_t recorded;
    if (ClassOf(function.tag) == syn::kPrimitive && token >= kFirstFileToken &&
        token <= kLastFileToken) {
      if (a.fraction != 0 || uint32_t(a.integer) > kMaxFileParameter) RaiseDomainError(ws);
      recorded = uint16_t(a.integer);
    } else {
      const uint32_t v = uint32_t(a.integer) + (IndexOrigin(ws) == 0 ? 1 : 0);
      if (v > kMaxAxis) RaiseAxisError(ws);
      if (v == 0 && a.fraction == 0) RaiseAxisError(ws);  // f[0] in origin 1
      recorded = uint16_t(v | uint32_t(a.fraction) << 8);
    }
    ReleaseObject(ws, list);
    WriteStackEntry(ws, listSlot,
                    StackEntry{function.tag, function.aux,
                               (function.value & 0xFFFF) | uint32_t(recorded) << 16});
    PopStackEntry(ws);
    return xstate::kParse;
  }

  // No value or several: a derived function around the primitive carries
  // the list.
  const std::vector<uint32_t> words =
      itemType == etype::kCharacter ? std::vector<uint32_t>{} : AxisWords(ws, item);
  const uint32_t listBytes = 4 + 4 * uint32_t(words.size());
  const uint32_t fresh =
      AllocateRawObject(ws, derivedobj::kFixedBytes - uint32_t(obj::kHeaderBytes) + listBytes);
  std::memset(ws.at(fresh + obj::kHeaderBytes, derivedobj::kFixedBytes - obj::kHeaderBytes), 0,
              derivedobj::kFixedBytes - obj::kHeaderBytes);
  ws.setU8(fresh + derivedobj::kFirstOperand + entry::kTag, function.tag);
  ws.setU8(fresh + derivedobj::kFirstOperand + entry::kAux, 0);
  ws.setU32(fresh + derivedobj::kFirstOperand + entry::kValue, function.value);
  ws.setU32(fresh + derivedobj::kAxisList, derivedobj::kFixedBytes);
  WriteAxisList(ws, int64_t(fresh) + derivedobj::kFixedBytes, words);
  ReplaceListByDerived(ws, listSlot, fresh, function.aux);
  return xstate::kParse;
}

}  // namespace zelk
