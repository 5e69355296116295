// ⎕TF: objects to transfer text and back.
#include "interpreter/sysfn/transfer_form.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/error_undo.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/execute.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/numeric_literals.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/structural/array_views.h"
#include "interpreter/sysfn/argument_checks.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace {

constexpr uint8_t Letter(char c) { return uint8_t(ch::kCapitalA + (c - 'A')); }
constexpr uint8_t kEnclose = 90;  // ⊂
constexpr int kNestingBudget = 100;
constexpr int kMaxRank = 63;

// Appends the text of element i of a simple numeric view, written so that
// it reads back as the same number whatever ⎕PP is.
void AppendNumber(Workspace& ws, const ArrayView& v, uint64_t i, std::vector<uint8_t>& text) {
  const uint16_t flags = ws.u16(hdr::kExecFlags);
  ws.orU16(hdr::kExecFlags, exec::kFullPrecision);
  if (v.type == etype::kFloat)
    DoubleToText(ws, NumberAt(v, i), 0);
  else
    IntegerToText(ws, int32_t(NumberAt(v, i)));
  ws.setU16(hdr::kExecFlags, flags);
  const std::string digits = NumberTextOf(ws);
  text.insert(text.end(), digits.begin(), digits.end());
}

// Text built for a workspace object must fit the free workspace.
void CheckRoom(Workspace& ws, const std::vector<uint8_t>& text) {
  const uint64_t room = uint64_t(ws.u32(hdr::kStackPointer)) - ws.u32(hdr::kHeapTop);
  if (text.size() > room) RaiseWsFull(ws);
}

// The writer of ValueExpressionText.  It works on views and allocates
// nothing, so the views stay valid.  Each element written, and each
// character of text written for it, counts towards the attention's tick: a
// number's text costs more than the element it comes from.
class ExpressionWriter {
 public:
  ExpressionWriter(Workspace& ws, std::vector<uint8_t>& text) : ws_(ws), text_(text), ticker_(ws) {}

  bool Write(const ArrayView& v) {
    CheckRoom(ws_, text_);
    if (v.type == etype::kCell16) return false;
    if (v.rank >= 2) {
      for (uint32_t k = 0; k < v.rank; ++k) {
        AppendCount(text_, ShapeWord(v, k));
        text_.push_back(k + 1 == v.rank ? ch::kRho : ch::kBlank);
      }
    }
    if (v.type == etype::kCharacter) {
      if (v.rank == 1 && v.count == 1) text_.push_back(ch::kComma);
      text_.push_back(ch::kQuote);
      for (uint64_t i = 0; i < v.count; ++i) {
        Tick();
        const uint8_t c = CharacterAt(v, i);
        text_.push_back(c);
        if (c == ch::kQuote) text_.push_back(ch::kQuote);
      }
      text_.push_back(ch::kQuote);
      return true;
    }
    if (v.type != etype::kNested) {
      if (v.count == 0) {
        // The empty numeric vector is 0⍴0; a higher rank has its shape
        // already and needs only the fill.
        if (v.rank == 1) text_.insert(text_.end(), {ch::kDigitZero, ch::kRho});
        text_.push_back(ch::kDigitZero);
        return true;
      }
      if (v.rank == 1 && v.count == 1) text_.push_back(ch::kComma);
      for (uint64_t i = 0; i < v.count; ++i) {
        Tick();
        if (i != 0) text_.push_back(ch::kBlank);
        AppendNumber(ws_, v, i, text_);
        if ((i & 1023) == 1023) CheckRoom(ws_, text_);
      }
      return true;
    }
    if (v.count == 0) {
      // An empty nested array keeps the prototype it stores.
      ArrayView prototype;
      if (!StoredPrototype(ws_, v, &prototype)) {
        if (v.rank == 1) text_.insert(text_.end(), {ch::kDigitZero, ch::kRho});
        text_.push_back(ch::kDigitZero);
        return true;
      }
      if (v.rank == 1) text_.insert(text_.end(), {ch::kDigitZero, ch::kRho});
      text_.push_back(kEnclose);
      return Parenthesised(prototype);
    }
    if (v.count == 1) {
      if (v.rank == 1) text_.push_back(ch::kComma);
      text_.push_back(kEnclose);
      return Parenthesised(ItemOf(ws_, v, 0));
    }
    for (uint64_t i = 0; i < v.count; ++i) {
      Tick();
      if (i != 0) text_.push_back(ch::kBlank);
      if (!Parenthesised(ItemOf(ws_, v, i))) return false;
    }
    return true;
  }

 private:
  // One element and the text written since the last tick.
  void Tick() {
    ticker_.Done(int64_t(text_.size() - reported_) + 1);
    reported_ = text_.size();
  }

  bool Parenthesised(const ArrayView& item) {
    if (++depth_ > kNestingBudget) RaiseDepthLimit(ws_);
    text_.push_back(ch::kLeftParen);
    const bool written = Write(item);
    text_.push_back(ch::kRightParen);
    --depth_;
    return written;
  }

  Workspace& ws_;
  std::vector<uint8_t>& text_;
  AttentionTicker ticker_;
  size_t reported_ = 0;  // the text's length at the last tick
  int depth_ = 0;
};

// The letter form of a simple value: N or C, the name, the rank, the shape
// items and the elements.  Nothing for a nested value.
std::vector<uint8_t> LetterFormText(Workspace& ws, const ArrayView& v,
                                    const std::vector<uint8_t>& name) {
  std::vector<uint8_t> text;
  if (v.type == etype::kNested || v.type == etype::kCell16) return text;
  const bool characters = v.type == etype::kCharacter;
  text.reserve(name.size() + 64);
  text.push_back(characters ? Letter('C') : Letter('N'));
  text.insert(text.end(), name.begin(), name.end());
  text.push_back(ch::kBlank);
  AppendCount(text, v.rank);
  text.push_back(ch::kBlank);
  for (uint32_t k = 0; k < v.rank; ++k) {
    AppendCount(text, ShapeWord(v, k));
    text.push_back(ch::kBlank);
  }
  AttentionTicker ticker(ws);
  for (uint64_t i = 0; i < v.count; ++i) {
    ticker.Done(1);
    if (characters) {
      text.push_back(CharacterAt(v, i));
      continue;
    }
    if (i != 0) text.push_back(ch::kBlank);
    AppendNumber(ws, v, i, text);
    if ((i & 1023) == 1023) CheckRoom(ws, text);
  }
  CheckRoom(ws, text);
  return text;
}

// The text of a variable's value in either form.
std::vector<uint8_t> VariableText(Workspace& ws, int form, uint32_t value,
                                  const std::vector<uint8_t>& name, bool fileMode) {
  const ArrayView v = ViewArray(ws, value);
  if (form == 1 || (fileMode && v.type != etype::kNested)) return LetterFormText(ws, v, name);
  std::vector<uint8_t> text;
  text.reserve(name.size() + 2);
  if (fileMode) text.push_back(Letter('A'));
  text.insert(text.end(), name.begin(), name.end());
  text.push_back(ch::kLeftArrow);
  std::vector<uint8_t> expression;
  ExpressionWriter writer(ws, expression);
  if (!writer.Write(v)) return {};
  text.insert(text.end(), expression.begin(), expression.end());
  CheckRoom(ws, text);
  return text;
}

// The index of the fixed system variable a ⎕ name spells (either case), or
// -1.
int FixedSystemVariable(const std::vector<uint8_t>& name) {
  if (name.size() != 3 || name[0] != ch::kQuad) return -1;
  const uint8_t folded[3] = {ch::kQuad, FoldToCapital(name[1]), FoldToCapital(name[2])};
  const uint32_t word = PackNameWord(3, folded);
  for (uint16_t i = 0; i < sysvar::kNamedCount; ++i)
    if (sysvar::FixedRecordNameWord(i) == word) return i;
  return -1;
}

// The text of a fixed system variable: its value is read into the result
// register as the executor reads it, and released again.
std::vector<uint8_t> SystemVariableText(Workspace& ws, int form, uint16_t index,
                                        const std::vector<uint8_t>& name, bool fileMode) {
  const uint32_t reg = uint32_t(hdr::kResultRegister);
  const StackEntry saved = ReadStackEntry(ws, reg);
  ReadFixedSystemVariable(ws, index);
  const StackEntry read = ReadStackEntry(ws, reg);
  WriteStackEntry(ws, reg, saved);
  const uint32_t value = read.value;
  // The copy belongs to nothing: an error (no room for the text) releases
  // it before the error processor, whose compaction could move it and leave
  // this offset stale.
  ErrorUndo undo(ws, [&] { ReleaseObject(ws, value); });
  std::vector<uint8_t> text = VariableText(ws, form, value, name, fileMode);
  undo.Dismiss();
  ReleaseObject(ws, value);
  return text;
}

void PushText(Workspace& ws, const std::vector<uint8_t>& text) {
  const uint32_t shape = AllocateArray(ws, int64_t(text.size()), 4, etype::kCharacter);
  ws.setU32(shape, uint32_t(text.size()));
  if (!text.empty()) std::memcpy(ws.at(shape + 4, int64_t(text.size())), text.data(), text.size());
}

bool AllBlank(const std::vector<uint8_t>& text, size_t from) {
  return std::all_of(text.begin() + int64_t(from), text.end(),
                     [](uint8_t c) { return c == ch::kBlank; });
}

// Reads a run of decimal digits ended by a blank or the end of the text;
// false for anything else, an empty run or a number beyond 32 bits.  The
// position moves past the blank.
bool ReadCount(const std::vector<uint8_t>& text, size_t& at, uint64_t* n) {
  const size_t start = at;
  uint64_t value = 0;
  while (at < text.size() && IsDigit(text[at])) {
    value = value * 10 + (text[at] - ch::kDigitZero);
    if (value > UINT32_MAX) return false;
    ++at;
  }
  if (at == start) return false;
  if (at < text.size()) {
    if (text[at] != ch::kBlank) return false;
    ++at;
  }
  *n = value;
  return true;
}

// A function from the F form: F and the name, 2, the row count and the row
// width, then the rows one after another.  A variable of the name is put
// back when the rows are refused.
void FixFromMatrixText(Workspace& ws, const std::vector<uint8_t>& text, size_t tokenEnd) {
  const std::vector<uint8_t> name(text.begin() + 1, text.begin() + int64_t(tokenEnd));
  size_t at = tokenEnd;
  while (at < text.size() && text[at] == ch::kBlank) ++at;
  uint64_t two = 0, rows = 0, width = 0;
  if (name.empty() || !ReadCount(text, at, &two) || two != 2 || !ReadCount(text, at, &rows) ||
      !ReadCount(text, at, &width) || rows == 0 || width == 0 ||
      rows * width > text.size() - at) {
    PushText(ws, {});
    return;
  }
  std::vector<DefinitionRow> definition;
  for (uint64_t r = 0; r < rows; ++r)
    definition.emplace_back(std::vector<uint8_t>(text.begin() + int64_t(at + r * width),
                                                 text.begin() + int64_t(at + (r + 1) * width)));
  int64_t record = 0;
  // An attention stops the fixing of a long definition, the name as it was.
  DefinitionReplacing replacing;
  replacing.attend = true;
  if (FixDefinitionReplacingVariable(ws, definition, false, name, &record, &replacing) != -1) {
    PushText(ws, {});
    return;
  }
  const int64_t end = SymbolNameText(ws, TokenOfRecord(record));
  const uint8_t* fixed = ws.at(hdr::kNumberText, end - hdr::kNumberText);
  PushText(ws, std::vector<uint8_t>(fixed, fixed + (end - hdr::kNumberText)));
}

// A variable from the N or C form: the letter and the name, the rank, the
// shape items, then the elements.  Every check is made against the text
// before anything is allocated.
void DefineFromLetterText(Workspace& ws, const std::vector<uint8_t>& text, size_t tokenEnd) {
  const bool characters = text[0] == Letter('C');
  const std::vector<uint8_t> name(text.begin() + 1, text.begin() + int64_t(tokenEnd));
  size_t at = tokenEnd;
  while (at < text.size() && text[at] == ch::kBlank) ++at;
  uint64_t rank = 0;
  if (name.empty() || !ReadCount(text, at, &rank)) return PushText(ws, {});
  if (rank > uint64_t(kMaxRank)) RaiseRankLimit(ws);
  std::vector<uint32_t> shape(rank);
  uint64_t count = 1;
  const uint64_t remaining = text.size();
  for (uint64_t k = 0; k < rank; ++k) {
    uint64_t n = 0;
    if (!ReadCount(text, at, &n)) return PushText(ws, {});
    shape[k] = uint32_t(n);
    count = count == 0 || n == 0 ? 0 : std::min(count * n, remaining + 1);
  }
  const uint64_t left = text.size() - at;
  // Each number takes a character and a blank after all but the last.
  if (characters ? count > left : count > (left + 1) / 2) return PushText(ws, {});

  // The numbers are scanned as the tokenizer reads them, into the free space
  // above the heap top, and taken from there before anything is allocated.
  std::vector<uint8_t> data;
  uint8_t type = characters ? etype::kCharacter : etype::kBoolean;
  if (characters) {
    data.assign(text.begin() + int64_t(at), text.begin() + int64_t(at + count));
  } else {
    while (at < text.size() && text[at] == ch::kBlank) ++at;
    if (count == 0) {
      if (at != text.size()) return PushText(ws, {});
    } else {
      if (at == text.size()) return PushText(ws, {});
      const int64_t scratch = int64_t(ws.u32(hdr::kHeapTop)) + 16;
      const uint8_t modes = ws.u8(hdr::kModeFlags);
      ws.orU8(hdr::kModeFlags, mode::kSystemFunctionNumber);
      const NumberScanResult scan =
          ScanNumber(ws, text.data(), uint32_t(text.size()), uint32_t(at), scratch, true);
      ws.setU8(hdr::kModeFlags, modes);
      if (scan.fault == NumberFault::WsFull) RaiseWsFull(ws);
      if (scan.fault != NumberFault::None || scan.end != NumberEnd::EndOfText ||
          ws.u32(numhdr::kElementCount) != count)
        return PushText(ws, {});
      type = ws.u8(numhdr::kElementType);
      const uint64_t bytes = ElementDataBytes(type, count);
      const uint8_t* scanned = ws.at(ws.u32(numhdr::kDataStart), int64_t(bytes));
      // The scan leaves each element (a boolean word) most significant
      // byte first.
      const uint32_t width = type == etype::kFloat ? 8 : 4;
      data.resize(bytes);
      for (uint64_t i = 0; i < bytes; i += width)
        for (uint32_t j = 0; j < width; ++j) data[i + j] = scanned[i + width - 1 - j];
    }
  }

  const uint32_t shapeAt = AllocateArray(ws, int64_t(count), 4 * uint32_t(rank), type);
  for (uint64_t k = 0; k < rank; ++k) ws.setU32(shapeAt + 4 * k, shape[k]);
  if (!data.empty())
    std::memcpy(ws.at(shapeAt + 4 * rank, int64_t(data.size())), data.data(), data.size());
  PushText(ws, DefineTransferredValue(ws, name) ? name : std::vector<uint8_t>{});
}

}  // namespace

bool DefineTransferredValue(Workspace& ws, const std::vector<uint8_t>& name) {
  const uint32_t holder = StackPointer(ws) + entry::kValue;
  const uint32_t object = ws.u32(holder);
  if (name.empty()) {
    ReleaseObject(ws, object);
    PopStackEntry(ws);
    return false;
  }
  if (name[0] == ch::kQuad) {
    const int index = FixedSystemVariable(name);
    if (index < 0) {
      ReleaseObject(ws, object);
      PopStackEntry(ws);
      return false;
    }
    AssignFixedRecord(ws, uint16_t(index), holder);
    ReleaseObject(ws, ws.u32(holder));
    PopStackEntry(ws);
    return true;
  }
  const int answer = AssignVariableByName(ws, name.data(), uint32_t(name.size()), object);
  if (answer == 108) RaiseSymbolTableFull(ws);
  if (answer != 0) {
    ReleaseObject(ws, ws.u32(holder));
    PopStackEntry(ws);
    return false;
  }
  PopStackEntry(ws);  // the name owns the object now
  return true;
}

bool DefineFromLetterForms(Workspace& ws, const std::vector<uint8_t>& text) {
  const size_t tokenEnd = size_t(std::find(text.begin(), text.end(), ch::kBlank) - text.begin());
  if (tokenEnd < 2 || AllBlank(text, tokenEnd)) return false;
  if (text[0] == Letter('F'))
    FixFromMatrixText(ws, text, tokenEnd);
  else if (text[0] == Letter('N') || text[0] == Letter('C'))
    DefineFromLetterText(ws, text, tokenEnd);
  else
    return false;
  // The definer answers the name it defined, or an empty vector.
  const uint32_t holder = StackPointer(ws) + entry::kValue;
  const bool defined = ElementCount(ws, ws.u32(holder)) != 0;
  ReleaseObject(ws, ws.u32(holder));
  PopStackEntry(ws);
  return defined;
}

bool ValueExpressionText(Workspace& ws, uint32_t value, std::vector<uint8_t>* text) {
  ExpressionWriter writer(ws, *text);
  const size_t start = text->size();
  if (writer.Write(ViewArray(ws, value))) return true;
  text->resize(start);
  return false;
}

std::vector<uint8_t> TransferText(Workspace& ws, int form, const std::vector<uint8_t>& name,
                                  bool fileMode) {
  if (name.empty()) return {};
  if (name[0] == ch::kQuad) {
    const int index = FixedSystemVariable(name);
    if (index < 0) return {};
    return SystemVariableText(ws, form, uint16_t(index), name, fileMode);
  }
  const NameField field = ParseNameAndLookup(ws, name.data(), uint32_t(name.size()));
  if (field.kind != NameField::kFound) return {};
  const uint8_t kind = ws.u8(field.record + symrec::kKind) & symrec::kKindMask;
  if (kind == symkind::kVariable)
    return VariableText(ws, form, ws.u32(field.record + symrec::kValue), name, fileMode);
  if (form == 1 && kind <= symkind::kDyadicFunction)
    return FunctionTransferText(ws, field.record, TransferLayout::kMatrix, name, false);
  if (form == 2 && IsDefinedFunctionKind(kind))
    return FunctionTransferText(ws, field.record, TransferLayout::kExpression, name, fileMode);
  // Labels, groups and names without a value have no transfer form.
  return {};
}

void QuadTf(Workspace& ws, uint32_t left, uint32_t right, uint32_t functionEntry,
            uint32_t propertyWord) {
  if (ws.u8(right + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  if (ArrayRank(ws, right) >= 2) RaiseRankError(ws);
  const int32_t form = SingleIntegerInRange(ws, hdr::kLeftDescriptor, 1, 2);

  const uint64_t n = ElementCount(ws, right);
  std::vector<uint8_t> text;
  if (n != 0) {
    const uint8_t* data = ws.at(right + obj::kShape + 4 * ArrayRank(ws, right), int64_t(n));
    text.assign(data, data + n);
  }
  size_t first = 0;
  while (first < text.size() && text[first] == ch::kBlank) ++first;
  text.erase(text.begin(), text.begin() + int64_t(first));
  if (text.empty()) return PushText(ws, {});

  const bool fileMode = (ws.u8(hdr::kModeFlags) & mode::kFileCommand) != 0;
  if (form == 1) {
    const size_t tokenEnd = size_t(std::find(text.begin(), text.end(), ch::kBlank) - text.begin());
    if (AllBlank(text, tokenEnd))
      return PushText(ws, TransferText(ws, 1, std::vector<uint8_t>(text.begin(), text.begin() +
                                                                     int64_t(tokenEnd)),
                                       fileMode));
    if (text[0] == Letter('F')) return FixFromMatrixText(ws, text, tokenEnd);
    if ((text[0] == Letter('N') || text[0] == Letter('C')) && tokenEnd >= 2)
      return DefineFromLetterText(ws, text, tokenEnd);
    return PushText(ws, {});
  }

  size_t tokenEnd = 0;
  while (tokenEnd < text.size() && text[tokenEnd] != ch::kBlank &&
         text[tokenEnd] != ch::kLeftArrow && text[tokenEnd] != ch::kQuote)
    ++tokenEnd;
  if (AllBlank(text, tokenEnd))
    return PushText(ws, TransferText(ws, 2, std::vector<uint8_t>(text.begin(), text.begin() +
                                                                   int64_t(tokenEnd)),
                                     fileMode));
  size_t next = tokenEnd;
  while (next < text.size() && text[next] == ch::kBlank) ++next;
  const bool fixExpression = text[0] == ch::kDigitZero || text[0] == ch::kDigitOne ||
                             text[tokenEnd] == ch::kQuote || text[next] == ch::kQuote;
  if (!fixExpression) {
    if (text[next] != ch::kLeftArrow || tokenEnd == 0) return PushText(ws, {});
    if (text[0] != ch::kQuad) {
      // The target must be a name that may hold a variable: a function or
      // any other object keeps its value, and the text is not run.
      const NameField field = ParseNameAndLookup(ws, text.data(), uint32_t(tokenEnd));
      if (field.kind == NameField::kFound) {
        const uint8_t kind = ws.u8(field.record + symrec::kKind) & symrec::kKindMask;
        if (kind != symkind::kVariable && kind != symkind::kUndefined) return PushText(ws, {});
      } else if (field.kind != NameField::kUnknown) {
        return PushText(ws, {});
      }
    }
  }
  // The text runs as an execute would run it; what it leaves is the result.
  ExecuteMonadic(ws, left, right, functionEntry, propertyWord);
}

}  // namespace zelk
