// ⎕FX and ⎕CR: defined functions from text and back.
#include "interpreter/sysfn/definition_text.h"

#include <algorithm>
#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/assignment.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/definition_mode.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/error_undo.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/line_listing.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/sysfn/argument_checks.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace {

bool IsFunctionKind(uint8_t kindByte) { return IsDefinedFunctionKind(kindByte & symrec::kKindMask); }

// The name a header row defines, read from its text: the names outside the
// result and the locals are F, A F, A F B, or inside parentheses LO OP [RO].
// Empty when the row has no such arrangement (the engine then refuses it).
std::vector<uint8_t> HeaderFunctionName(const std::vector<uint8_t>& row) {
  size_t end = row.size();
  for (size_t i = 0; i < row.size(); ++i)
    if (row[i] == ch::kSemicolon || row[i] == ch::kLamp) {
      end = i;
      break;
    }
  size_t start = 0;
  for (size_t i = 0; i < end; ++i)
    if (row[i] == ch::kLeftArrow) start = i + 1;
  std::vector<std::vector<uint8_t>> names;
  std::vector<std::vector<uint8_t>> parenthesised;
  bool inParens = false;
  for (size_t i = start; i < end;) {
    const uint8_t c = row[i];
    if (c == ch::kLeftParen) inParens = true;
    if (c == ch::kRightParen) inParens = false;
    if (!IsNameLetter(c)) {
      ++i;
      continue;
    }
    size_t j = i + 1;
    while (j < end && ContinuesName(row[j])) ++j;
    (inParens ? parenthesised : names).emplace_back(row.begin() + int64_t(i), row.begin() + int64_t(j));
    i = j;
  }
  if (!parenthesised.empty()) return parenthesised.size() >= 2 ? parenthesised[1] : std::vector<uint8_t>{};
  if (names.size() == 1 || names.size() == 2) return names[0];
  if (names.size() == 3) return names[1];
  return {};
}

bool BlankRow(const std::vector<uint8_t>& row) {
  return std::all_of(row.begin(), row.end(), [](uint8_t c) { return IsBlankOrTab(c); });
}

// The error fields a refused row leaves behind are put back: a refusal is
// an answer of ⎕FX, not an error.
struct SavedErrorState {
  explicit SavedErrorState(const Workspace& ws)
      : errorClass(ws.u16(hdr::kErrorClass)),
        subcode(ws.u16(hdr::kErrorSubcode)),
        code(ws.u16(hdr::kErrorCode)),
        number(ws.u32(hdr::kErrorNumber)) {}
  void Restore(Workspace& ws) const {
    ws.setU16(hdr::kErrorClass, errorClass);
    ws.setU16(hdr::kErrorSubcode, subcode);
    ws.setU16(hdr::kErrorCode, code);
    ws.setU32(hdr::kErrorNumber, number);
  }
  uint16_t errorClass, subcode, code;
  uint32_t number;
};

constexpr uint16_t kFixingFlags = tokflag::kFixingText;

// Which binding the definition fixes, for as long as the fix runs.
class FixedBinding {
 public:
  FixedBinding(Workspace& ws, const DefinitionReplacing* replacing)
      : ws_(ws), before_(ws.fixesVisibleName) {
    ws.fixesVisibleName = replacing != nullptr && replacing->visible;
  }
  ~FixedBinding() { ws_.fixesVisibleName = before_; }
  FixedBinding(const FixedBinding&) = delete;
  FixedBinding& operator=(const FixedBinding&) = delete;

 private:
  Workspace& ws_;
  bool before_;
};

// Leaves definition mode after a refused row: the lines fixed so far are
// released and the name they were bound to has no value again.
void AbandonOpenDefinition(Workspace& ws) {
  ReleasePendingLine(ws);
  if (ws.u16(hdr::kExecFlags) & exec::kDefinitionMode) {
    const int64_t binding = ws.u32(hdr::kDefBinding);
    const uint32_t chain = ws.u32(binding + symrec::kValue);
    // The record first: releasing the lines may free it.
    ws.setU32(binding + symrec::kValue, 0);
    ws.setU8(binding + symrec::kKind,
             uint8_t(symkind::kUndefined | (ws.u8(binding + symrec::kKind) & symrec::kLocalised)));
    ws.clearU16(hdr::kExecFlags, exec::kDefinitionMode);
    ReleaseFunction(ws, chain);
  }
  ws.setU16(hdr::kDefinitionState, 0);
  ws.clearU16(hdr::kExecFlags, kFixingFlags);
}

}  // namespace

namespace {

// A name's value taken off its name while rows are fed: the name says "no
// value", and a stack entry owns the value meanwhile, so that a compaction
// moves it and updates the entry.
class DetachedValue {
 public:
  void Detach(Workspace& ws, int64_t record) {
    record_ = record;
    kind_ = ws.u8(record + symrec::kKind);
    const uint32_t value = ws.u32(record + symrec::kValue);
    ownerKind_ = ws.u8(value + obj::kTag) & obj::kOwnerKindMask;
    ownerBack_ = ws.u32(value + obj::kBackPointer);
    holder_ = PushStackEntry(ws, StackEntry{entry::kOwns, 0, value});
    SetOwner(ws, value, obj::kOwnerStack, holder_);
    ws.setU32(record + symrec::kValue, 0);
    ws.setU8(record + symrec::kKind, uint8_t(symkind::kUndefined | (kind_ & symrec::kLocalised)));
  }
  int64_t record() const { return record_; }
  // The value, let go by its entry.
  uint32_t Take(Workspace& ws) {
    const uint32_t value = ws.u32(holder_ + entry::kValue);
    ws.setU8(holder_ + entry::kTag, 0);
    ws.setU32(holder_ + entry::kValue, 0);
    if (StackPointer(ws) == holder_) PopStackEntry(ws);
    record_ = 0;
    return value;
  }
  // The value and kind back to the name.
  void GiveBack(Workspace& ws) {
    if (record_ == 0) return;
    const int64_t record = record_;
    SetOwner(ws, Take(ws), ownerKind_, ownerBack_);
    ws.setU8(record + symrec::kKind, kind_);
  }

 private:
  int64_t record_ = 0;
  uint32_t holder_ = 0;
  uint8_t kind_ = 0;
  uint8_t ownerKind_ = 0;  // the value's owner before, given back with it
  uint32_t ownerBack_ = 0;
};

}  // namespace

int64_t FixDefinitionFromText(Workspace& ws, const std::vector<DefinitionRow>& rows, bool lock,
                              int64_t* record, DefinitionReplacing* replacing) {
  const bool anyValue = replacing != nullptr && replacing->anyValue;
  if (replacing != nullptr) {
    replacing->rowError = 0;
    replacing->linesRunOut = false;
  }
  if (rows.empty() || !rows[0] || BlankRow(*rows[0])) return 0;
  const FixedBinding fixedBinding(ws, replacing);

  // A function of the header's name is taken off its name while the rows
  // are fed (the definition mode would otherwise open it for editing), and
  // given back if a row is refused.
  DetachedValue detached;
  const std::vector<uint8_t> name = HeaderFunctionName(*rows[0]);
  if (!name.empty()) {
    const NameField field = ParseNameAndLookup(ws, name.data(), uint32_t(name.size()));
    if (field.kind == NameField::kFound) {
      const int64_t binding = DefinitionBinding(ws, field.record);
      const uint8_t oldKind = ws.u8(binding + symrec::kKind);
      if (IsFunctionKind(oldKind)) {
        // Lines of a function on the state indicator are still in use: a
        // local one's where a level ran the local value.
        const uint16_t token = uint16_t(TokenOfRecord(field.record));
        const bool onStateIndicator = (oldKind & symrec::kLocalised)
                                          ? FunctionOnStateIndicator(ws, token, true)
                                          : FunctionOnStateIndicator(ws, token);
        if (!anyValue && onStateIndicator) return 0;
        detached.Detach(ws, binding);
      }
    }
  }
  auto giveBack = [&] { detached.GiveBack(ws); };
  // An error (a full workspace while a row is stored, an interrupt) ends
  // the fixing: the definition opened is given up and the old function goes
  // back to its name before the error processor pops the entry holding it.
  ErrorUndo undo(ws, [&] {
    AbandonOpenDefinition(ws);
    giveBack();
  });

  const SavedErrorState errors(ws);
  // Each row is tokenized and stored as it is fed: a long definition
  // reports that work as it goes, and an attention then stops the fixing
  // (the undo above gives the old function back).
  AttentionTicker ticker(ws);
  const bool attend = replacing != nullptr && replacing->attend;
  // The rows fixed here form one definition wherever ⎕FX runs, inside an
  // execute too (the flag tells the definition mode so).
  ws.orU16(hdr::kExecFlags, kFixingFlags);
  ws.setU16(hdr::kDefinitionState, editflag::kDefinitionOpened);
  int64_t refused = -1;
  for (size_t i = 0; i < rows.size() && refused < 0; ++i) {
    if (!rows[i]) {
      refused = int64_t(i);
      break;
    }
    // Line numbers end at 9999: past it every row would be stored under the
    // same overflowed number, each replacing the one before, so the row that
    // would get no number of its own is refused instead of lost.
    if (i > 0 && (ws.u16(hdr::kExecFlags) & exec::kDefinitionMode) &&
        ws.u32(hdr::kDefNextLine) == bcd::kOverflow) {
      refused = int64_t(i);
      if (replacing != nullptr) replacing->linesRunOut = true;
      break;
    }
    int answer = 0;
    try {
      answer = ProcessValueText(ws, rows[i]->data(), uint32_t(rows[i]->size()));
    } catch (const RecoveryJump& jump) {
      if (jump.point != RecoveryPoint::Reading) throw;
      if (replacing != nullptr) replacing->rowError = ws.u16(hdr::kErrorCode);
      answer = -1;
    }
    // An answer that asks for something to be run cannot come from a row of
    // a definition: the row is refused like any other it cannot take.
    if (answer != lineresult::kNothing ||
        (i == 0 && !(ws.u16(hdr::kExecFlags) & exec::kDefinitionMode)))
      refused = int64_t(i);
    ReleasePendingLine(ws);
    if (attend && refused < 0) ticker.Done(int64_t(rows[i]->size()) + 1);
  }
  if (refused >= 0) {
    undo.Dismiss();
    AbandonOpenDefinition(ws);
    giveBack();
    errors.Restore(ws);
    return refused;
  }

  if (lock) ws.orU16(hdr::kDefinitionState, editflag::kLocked);
  ReportSiDamage(ws);
  undo.Dismiss();
  ws.clearU16(hdr::kExecFlags, kFixingFlags);
  const int64_t fixed = DefinitionBinding(ws, RecordOfName(ws.u16(hdr::kDefSymbol)));
  if (detached.record() != 0 && fixed != detached.record()) {
    giveBack();
  } else if (detached.record() != 0) {
    ReleaseFunction(ws, detached.Take(ws));
  }
  *record = RecordOfName(ws.u16(hdr::kDefSymbol));
  return -1;
}

int64_t FixDefinitionReplacingVariable(Workspace& ws, const std::vector<DefinitionRow>& rows,
                                       bool lock, const std::vector<uint8_t>& name,
                                       int64_t* record, DefinitionReplacing* replacing) {
  const bool anyValue = replacing != nullptr && replacing->anyValue;
  const NameField field = ParseNameAndLookup(ws, name.data(), uint32_t(name.size()));
  if (field.kind != NameField::kFound && field.kind != NameField::kUnknown) return -2;
  // The function is fixed in the binding the definition fixes (the name as
  // the running code sees it, or its outermost binding), and what that
  // binding holds decides.
  const FixedBinding fixedBinding(ws, replacing);
  DetachedValue variable;
  if (field.kind == NameField::kFound) {
    const int64_t binding = DefinitionBinding(ws, field.record);
    const uint8_t kind = ws.u8(binding + symrec::kKind) & symrec::kKindMask;
    // A group's member list is a value held the way a variable's is.
    const bool value = kind == symkind::kVariable || (anyValue && kind == symkind::kGroup);
    if (value) {
      variable.Detach(ws, binding);
    } else if (!IsDefinedFunctionKind(kind) && kind != symkind::kUndefined) {
      return -2;
    }
  }
  auto giveBack = [&] { variable.GiveBack(ws); };
  // An error while the rows are fixed gives the variable back (after the
  // fixing gave up its own) before the error processor pops its entry.
  ErrorUndo undo(ws, giveBack);
  const int64_t refused = FixDefinitionFromText(ws, rows, lock, record, replacing);
  undo.Dismiss();
  if (variable.record() == 0) return refused;
  if (refused >= 0 || *record != field.record) {
    // Refused, or the rows named another function: the variable stays.
    giveBack();
  } else {
    // The symbol record counts the reference of the global value wherever
    // that value lies.  A reference to the name further right that was not
    // looked up yet, as X in ('X' ⎕NA 'lib|f'),X, keeps the value it would
    // have read, when that was the name's own and not a local's.
    const bool own = variable.record() == field.record;
    const uint32_t old = variable.Take(ws);
    if (!own || !HandOldValueToPendingReference(ws, uint16_t(TokenOfRecord(field.record)), old,
                                                ws.u32(hdr::kStackPointer), false))
      ReleaseObject(ws, old);
    DropSymbolReference(ws, field.record);
  }
  return refused;
}

bool ListFunctionLines(Workspace& ws, int64_t record, std::vector<std::vector<uint8_t>>* listed,
                       bool attend) {
  listed->clear();
  const uint32_t function = ws.u32(record + symrec::kValue);
  if (function == 0 || (ws.u8(function + line::kFlagsByte) & fnobj::kLocked)) return true;
  return ListFunctionObjectLines(ws, function, listed, attend);
}

bool ListFunctionObjectLines(Workspace& ws, uint32_t function,
                             std::vector<std::vector<uint8_t>>* listed, bool attend) {
  std::vector<std::vector<uint8_t>>& lines = *listed;
  lines.clear();

  // Each line is listed into the free space above the heap top, unfolded,
  // and taken from there before the next; nothing here allocates.
  const uint16_t execFlags = ws.u16(hdr::kExecFlags);
  const uint8_t outputFlags = ws.u8(hdr::kOutputFlags);
  const uint16_t column = ws.u16(hdr::kOutputColumn);
  const uint16_t caretColumn = ws.u16(hdr::kCaretColumn);
  const uint32_t lineCounter = ws.u32(hdr::kOutputLineCounter);
  const uint32_t capturePointer = ws.u32(hdr::kCapturePointer);
  const uint32_t tokenCounter = ws.u32(hdr::kTokenCounter);
  auto restore = [&] {
    ws.setU16(hdr::kExecFlags, execFlags);
    ws.setU8(hdr::kOutputFlags, outputFlags);
    ws.setU16(hdr::kOutputColumn, column);
    ws.setU16(hdr::kCaretColumn, caretColumn);
    ws.setU32(hdr::kOutputLineCounter, lineCounter);
    ws.setU32(hdr::kCapturePointer, capturePointer);
    ws.setU32(hdr::kTokenCounter, tokenCounter);
  };
  const uint32_t start = ws.u32(hdr::kHeapTop) + 16;
  ws.setU8(hdr::kOutputFlags,
           uint8_t((outputFlags | outflag::kCaptureOnly | outflag::kNoWrap) &
                   ~(outflag::kDiscard | outflag::kLineSelection | outflag::kDoubleQuotes |
                     outflag::kCaptureOverflow)));
  ws.orU16(hdr::kExecFlags, exec::kFormattingCapture);
  ws.clearU16(hdr::kExecFlags, exec::kCaptureOverflow);
  // No token is the one the executor stopped at: no caret is placed.
  ws.setU32(hdr::kTokenCounter, 0xFFFFFFFFu);
  // An attention (or any error) while the lines are listed puts the output
  // back before the error is reported, which would otherwise be captured.
  ErrorUndo undo(ws, restore);
  AttentionTicker ticker(ws);
  for (uint32_t line = function; line != 0; line = ws.u32(line + fnobj::kNextLine)) {
    ws.setU32(hdr::kCapturePointer, start);
    ws.setU16(hdr::kOutputColumn, 0);
    ListLine(ws, line, false);
    if (ws.u8(hdr::kOutputFlags) & outflag::kCaptureOverflow) {
      undo.Dismiss();
      restore();
      lines.clear();
      return false;
    }
    const uint32_t end = ws.u32(hdr::kCapturePointer);
    const uint8_t* text = ws.at(start, int64_t(end) - start);
    lines.emplace_back(text, text + (end - start));
    if (attend) ticker.Done(int64_t(end - start) + 1);
  }
  undo.Dismiss();
  restore();
  return true;
}

std::vector<std::vector<uint8_t>> FunctionLinesAsText(Workspace& ws, int64_t record) {
  std::vector<std::vector<uint8_t>> lines;
  if (!ListFunctionLines(ws, record, &lines, true)) RaiseWsFull(ws);
  return lines;
}

std::vector<std::vector<uint8_t>> FunctionRowsAsText(Workspace& ws, uint32_t function) {
  std::vector<std::vector<uint8_t>> lines;
  if (!ListFunctionObjectLines(ws, function, &lines, true)) RaiseWsFull(ws);
  return lines;
}

bool FunctionTimeStamp(const Workspace& ws, uint32_t function, uint32_t* time, uint32_t* date) {
  const int64_t stamp = (int64_t(ws.u16(function + line::kFirstRecord)) + 23) & ~int64_t(3);
  if (stamp + fnobj::kStampBytes > int64_t(ws.u32(function + obj::kSize))) return false;
  *time = ws.u32(function + stamp);
  *date = ws.u32(function + stamp + 4);
  return true;
}

void AppendCount(std::vector<uint8_t>& text, uint64_t n) {
  uint8_t digits[20];
  int k = 0;
  do {
    digits[k++] = uint8_t(ch::kDigitZero + n % 10);
    n /= 10;
  } while (n != 0);
  while (k > 0) text.push_back(digits[--k]);
}

std::vector<uint8_t> FunctionTransferText(Workspace& ws, int64_t record, TransferLayout layout,
                                          const std::vector<uint8_t>& name, bool named) {
  const std::vector<std::vector<uint8_t>> lines = FunctionLinesAsText(ws, record);
  std::vector<uint8_t> text;
  if (lines.empty()) return text;
  text.reserve(name.size() + 64);
  constexpr uint8_t kLetterF = ch::kCapitalA + 5;
  if (layout == TransferLayout::kMatrix) {
    size_t width = 0;
    for (const auto& l : lines) width = std::max(width, l.size());
    text.push_back(kLetterF);
    text.insert(text.end(), name.begin(), name.end());
    text.push_back(ch::kBlank);
    text.push_back(ch::kDigitZero + 2);
    text.push_back(ch::kBlank);
    AppendCount(text, lines.size());
    text.push_back(ch::kBlank);
    AppendCount(text, width);
    text.push_back(ch::kBlank);
    for (const auto& l : lines) {
      text.insert(text.end(), l.begin(), l.end());
      text.insert(text.end(), width - l.size(), ch::kBlank);
    }
    return text;
  }
  if (named) {
    text.push_back(kLetterF);
    text.insert(text.end(), name.begin(), name.end());
    text.push_back(ch::kBlank);
  }
  text.insert(text.end(), {ch::kQuad, uint8_t(ch::kCapitalA + 5), uint8_t(ch::kCapitalA + 23),
                           ch::kBlank});
  // A lone line of one character would be a scalar, which ⎕FX refuses.
  if (lines.size() == 1 && lines[0].size() == 1) text.push_back(ch::kComma);
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i != 0) text.push_back(ch::kBlank);
    text.push_back(ch::kQuote);
    for (uint8_t c : lines[i]) {
      text.push_back(c);
      if (c == ch::kQuote) text.push_back(ch::kQuote);
    }
    text.push_back(ch::kQuote);
  }
  return text;
}

namespace {

// The rows of ⎕FX's argument to feed, and where each stands in it.  Rows of
// blanks after the first store nothing and are left out, and no more rows
// are taken than a definition can use: the header, one for each line number
// (1 to 9999) and the next, which is refused for having none.  So an
// argument of billions of rows (a character matrix with no columns) costs
// no more than that.
constexpr size_t kMostFedRows = 1 + 9999 + 1;

struct ArgumentRows {
  std::vector<DefinitionRow> rows;
  std::vector<uint64_t> at;  // the argument's row index of each row

  // Takes row `index`; false once no later row can matter.
  bool Take(DefinitionRow row, uint64_t index) {
    const bool first = rows.empty();
    if (!first && row && BlankRow(*row)) return true;
    rows.push_back(std::move(row));
    at.push_back(index);
    // A first row that is blank or no text refuses the argument at once.
    if (first && (!rows[0] || BlankRow(*rows[0]))) return false;
    return rows.size() < kMostFedRows;
  }
  // The argument's index of the row FixDefinitionFromText refused.
  uint64_t IndexOf(int64_t refused) const {
    return size_t(refused) < at.size() ? at[size_t(refused)] : uint64_t(refused);
  }
};

// A character matrix (one row each), a character vector (rows separated by
// the newline code), or a nested scalar or vector of character vectors and
// scalars.
ArgumentRows ReadDefinitionRows(Workspace& ws) {
  AttentionTicker ticker(ws);
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  const uint8_t type = ws.u8(right + obj::kType);
  const uint32_t rankBytes = ws.u16(right + obj::kRankBytes);
  const uint64_t n = ElementCount(ws, right);
  ArgumentRows taken;
  if (type == etype::kNested) {
    if (rankBytes > 4) RaiseRankError(ws);
    for (uint64_t i = 0; i < n; ++i) {
      const uint32_t item = NestedItem(ws, right, i);
      DefinitionRow row;
      if (ws.u8(item + obj::kType) == etype::kCharacter && ws.u16(item + obj::kRankBytes) <= 4) {
        const uint64_t length = ElementCount(ws, item);
        const uint8_t* text =
            ws.at(item + obj::kShape + ws.u16(item + obj::kRankBytes), int64_t(length));
        row.emplace(text, text + length);
        ticker.Done(int64_t(length));
      }
      if (!taken.Take(std::move(row), i)) break;
      ticker.Done(1);
    }
    return taken;
  }
  if (type != etype::kCharacter) RaiseDomainError(ws);
  if (rankBytes == 0 || rankBytes > 8) RaiseRankError(ws);
  const uint8_t* text = n == 0 ? nullptr : ws.at(right + obj::kShape + rankBytes, int64_t(n));
  if (rankBytes == 8) {
    const uint64_t count = ws.u32(right + obj::kShape);
    const uint64_t width = ws.u32(right + obj::kShape + 4);
    for (uint64_t r = 0; r < count; ++r) {
      DefinitionRow row = width == 0 ? std::vector<uint8_t>{}
                                     : std::vector<uint8_t>(text + r * width, text + (r + 1) * width);
      if (!taken.Take(std::move(row), r)) break;
      ticker.Done(int64_t(width) + 1);
    }
    return taken;
  }
  // Rows up to each newline code; a final newline ends the last row.
  uint64_t from = 0;
  for (uint64_t r = 0; from < n; ++r) {
    uint64_t to = from;
    while (to < n && text[to] != ch::kNewline) {
      ++to;
      if ((to - from) % uint64_t(kElementsPerPollTick) == 0) ticker.Done(kElementsPerPollTick);
    }
    if (!taken.Take(std::vector<uint8_t>(text + from, text + to), r)) break;
    ticker.Done(int64_t((to - from) % uint64_t(kElementsPerPollTick)) + 1);
    from = to + 1;
  }
  return taken;
}

void PushCharacters(Workspace& ws, const uint8_t* text, uint64_t length) {
  const uint32_t shape = AllocateArray(ws, int64_t(length), 4, etype::kCharacter);
  ws.setU32(shape, uint32_t(length));
  if (length != 0) std::memcpy(ws.at(shape + 4, int64_t(length)), text, length);
}

void Fix(Workspace& ws, bool lock) {
  const ArgumentRows argument = ReadDefinitionRows(ws);
  int64_t record = 0;
  // ⎕FX fixes the name as the function that runs it sees it.
  DefinitionReplacing replacing;
  replacing.visible = true;
  replacing.attend = true;
  const int64_t refused = FixDefinitionFromText(ws, argument.rows, lock, &record, &replacing);
  // A row without room to be read (in the workspace or outside it) is no
  // wrong row: the definition is refused with WS FULL, nothing fixed.
  if (refused >= 0 && replacing.rowError == errc::kWsFull) RaiseWsFull(ws);
  if (refused >= 0) {
    const uint32_t data = AllocateArray(ws, 1, 0, etype::kInteger);
    ws.setI32(data, int32_t(IndexOrigin(ws) + argument.IndexOf(refused)));
    return;
  }
  const int64_t end = SymbolNameText(ws, TokenOfRecord(record));
  const std::vector<uint8_t> name(ws.at(hdr::kNumberText, end - hdr::kNumberText),
                                  ws.at(hdr::kNumberText, end - hdr::kNumberText) +
                                      (end - hdr::kNumberText));
  PushCharacters(ws, name.data(), name.size());
}

// The forms of ⎕CR's result.
enum class TextForm { kMatrix = 0, kLines = 1, kNested = 2 };

void ListDefinition(Workspace& ws, TextForm form) {
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  const uint32_t rankBytes = ws.u16(right + obj::kRankBytes);
  if (rankBytes > 4) RaiseRankError(ws);
  std::vector<std::vector<uint8_t>> lines;
  const uint64_t n = ElementCount(ws, right);
  if (ws.u8(right + obj::kType) == etype::kCharacter && n != 0) {
    const std::vector<uint8_t> text(ws.at(right + obj::kShape + rankBytes, int64_t(n)),
                                    ws.at(right + obj::kShape + rankBytes, int64_t(n)) + n);
    const NameField field = ParseNameAndLookup(ws, text.data(), uint32_t(text.size()));
    if (field.kind == NameField::kFound && IsFunctionKind(ws.u8(field.record + symrec::kKind)))
      lines = FunctionLinesAsText(ws, field.record);
  }
  switch (form) {
    case TextForm::kMatrix: {
      size_t width = 0;
      for (const auto& l : lines) width = std::max(width, l.size());
      const int64_t rows = int64_t(lines.size());
      const uint32_t shape = AllocateArray(ws, rows * int64_t(width), 8, etype::kCharacter);
      ws.setU32(shape, uint32_t(rows));
      ws.setU32(shape + 4, uint32_t(width));
      if (rows * int64_t(width) == 0) return;
      uint8_t* out = ws.at(shape + 8, rows * int64_t(width));
      AttentionTicker ticker(ws);
      for (int64_t r = 0; r < rows; ++r) {
        const std::vector<uint8_t>& l = lines[size_t(r)];
        uint8_t* row = out + size_t(r) * width;
        if (!l.empty()) std::memcpy(row, l.data(), l.size());
        std::memset(row + l.size(), ch::kBlank, width - l.size());
        ticker.Done(int64_t(width));
      }
      return;
    }
    case TextForm::kLines: {
      std::vector<uint8_t> text;
      AttentionTicker ticker(ws);
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i != 0) text.push_back(ch::kNewline);
        text.insert(text.end(), lines[i].begin(), lines[i].end());
        ticker.Done(int64_t(lines[i].size()) + 1);
      }
      PushCharacters(ws, text.data(), text.size());
      return;
    }
    case TextForm::kNested: {
      if (lines.empty()) {
        PushCharacters(ws, nullptr, 0);
        return;
      }
      uint64_t bytes = 0;
      for (const auto& l : lines) bytes += CharacterVectorItemBytes(uint32_t(l.size()));
      if (bytes > UINT32_MAX) RaiseWsFull(ws);
      NestedBuilder builder(ws, lines.size(), uint32_t(bytes));
      AttentionTicker ticker(ws);
      for (const auto& l : lines) {
        builder.AppendCharacters(l.data(), uint32_t(l.size()));
        ticker.Done(int64_t(l.size()) + 1);
      }
      builder.Finish();
      return;
    }
  }
}

}  // namespace

void QuadFx(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { Fix(ws, false); }

void QuadFxDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t left = DescribedObject(ws, hdr::kLeftDescriptor);
  const uint8_t type = ws.u8(left + obj::kType);
  if (type == etype::kCharacter || type == etype::kNested) RaiseDomainError(ws);
  if (ElementCount(ws, left) != 1) {
    if (ws.u16(left + obj::kRankBytes) != 4) RaiseRankError(ws);
    RaiseLengthError(ws);
  }
  const int64_t flag = type == etype::kFloat ? FloatToInteger(ws, FloatElement(ws, left, 0))
                                             : IntegerElement(ws, left, 0);
  if (flag != 0 && flag != 1) RaiseDomainError(ws);
  Fix(ws, flag == 1);
}

void QuadCr(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  ListDefinition(ws, TextForm::kMatrix);
}

void QuadCrDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  ListDefinition(ws, TextForm(SingleIntegerInRange(ws, hdr::kLeftDescriptor, 0, 2)));
}

}  // namespace zelk
