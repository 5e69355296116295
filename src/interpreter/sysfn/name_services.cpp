// ⎕NC, ⎕NL and ⎕EX, and the reading of names given as text they share.
#include "interpreter/sysfn/name_services.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/assignment.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/shared_variables.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/scalar/attention_poll.h"

namespace zelk {

namespace {

// ⎕CS bit that makes ⎕NC answer 4 rather than ¯1 for a field that is no name.
constexpr uint16_t kIllFormedAsFour = 0x02;

}  // namespace

NameList ReadNameList(Workspace& ws, int64_t descriptor) {
  const uint32_t array = DescribedObject(ws, descriptor);
  if (ws.u8(array + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  const uint32_t rankBytes = ws.u16(array + obj::kRankBytes);
  if (rankBytes > 8) RaiseRankError(ws);
  NameList list;
  const uint64_t n = ElementCount(ws, array);
  if (rankBytes == 8) {
    list.matrix = true;
    list.count = ws.u32(array + obj::kShape);
    list.width = ws.u32(array + obj::kShape + 4);
  } else {
    list.count = 1;
    list.width = n;
  }
  if (n != 0) {
    const uint8_t* data = ws.at(array + obj::kShape + rankBytes, int64_t(n));
    list.text.assign(data, data + n);
  }
  return list;
}

namespace {

uint8_t ClassOfRecord(const Workspace& ws, int64_t record) {
  return kNameClassOfKind[ws.u8(record + symrec::kKind) & 0x0F];
}

NameField LookupSystemName(Workspace& ws, const uint8_t* name, uint32_t length) {
  NameField field;
  field.kind = NameField::kNotAName;
  if (length > uint32_t(kSystemNameBytes)) return field;
  std::array<uint8_t, kSystemNameBytes> spelled{};
  std::array<uint8_t, kSystemNameBytes> folded{};
  std::memcpy(spelled.data(), name, length);
  for (int i = 0; i < kSystemNameBytes; ++i) folded[i] = FoldToCapital(spelled[i]);
  if (length <= uint32_t(symrec::kShortNameLength)) {
    const uint32_t word = PackNameWord(uint8_t(length), folded.data());
    for (int k = 0; k < symrec::kFixedRecordCount; ++k) {
      const int64_t record = hdr::kFixedRecords + symrec::kRecordBytes * k;
      if (ws.u8(record + symrec::kNameLength) != 0 && ws.u32(record + symrec::kNameWord) == word) {
        field.kind = NameField::kSystem;
        field.nameClass = ClassOfRecord(ws, record);
        return field;
      }
    }
  }
  const Vocabulary& vocabulary = ws.vocabulary();
  const auto& spelling = IsSmallLetterSystemName(vocabulary, spelled.data()) ? spelled : folded;
  const int row = FindSystemNameRow(vocabulary, spelling.data());
  if (row < 0) return field;
  field.kind = NameField::kSystem;
  const bool function = (vocabulary.systemNames[row].flags & quadflag::kFunction) != 0;
  field.nameClass = kNameClassOfKind[function ? symkind::kSystemFunction : symkind::kSystemNiladic];
  return field;
}

}  // namespace

NameField ParseNameAndLookup(Workspace& ws, const uint8_t* text, uint32_t length) {
  uint32_t start = 0;
  while (start < length && IsBlankOrTab(text[start])) ++start;
  while (length > start && IsBlankOrTab(text[length - 1])) --length;
  NameField field;
  if (start == length) return field;
  const uint8_t* name = text + start;
  const uint32_t nameLength = length - start;
  const bool system = name[0] == ch::kQuad;
  if (!system && !IsNameLetter(name[0])) {
    field.kind = NameField::kNotAName;
    return field;
  }
  for (uint32_t i = 1; i < nameLength; ++i) {
    const bool continues = system ? IsNameLetter(name[i]) || IsDigit(name[i])
                                  : ContinuesName(name[i]);
    if (!continues) {
      field.kind = NameField::kNotAName;
      return field;
    }
  }
  if (system) return nameLength == 1 ? NameField{NameField::kNotAName}
                                     : LookupSystemName(ws, name, nameLength);
  // Names are significant to 30 characters: a longer one is no name, since
  // it could only be taken for another.
  if (nameLength > uint32_t(symrec::kMaxNameLength)) {
    field.kind = NameField::kNotAName;
    return field;
  }
  ws.setU32(symhdr::kNameBuffer, 0);
  std::memcpy(ws.at(symhdr::kNameBuffer, nameLength), name, nameLength);
  uint32_t freeRecord = 0;
  uint32_t position = 0;
  if (LookupSymbol(ws, &freeRecord, &position, int(nameLength)) != 0) {
    field.kind = NameField::kUnknown;
    return field;
  }
  field.kind = NameField::kFound;
  field.record = hdr::kFixedRecords + position;
  return field;
}

bool ReleaseNameValue(Workspace& ws, int64_t record) {
  const uint8_t kindByte = ws.u8(record + symrec::kKind);
  const uint8_t localised = kindByte & symrec::kLocalised;
  const uint8_t kind = kindByte & symrec::kKindMask;
  const uint32_t value = ws.u32(record + symrec::kValue);
  const bool function = IsDefinedFunctionKind(kind);
  // A shared name is retracted from its processor and keeps no value.
  if (kind == symkind::kSystemClassVariable) {
    EndShare(ws, record, record, true);
    return true;
  }
  if (kind != symkind::kVariable && !function) return false;
  if (function && FunctionOnStateIndicator(ws, uint16_t(TokenOfRecord(record)))) return false;

  // The record says "no value" before anything is released: releasing a
  // function's lines may give back the last reference to the record itself.
  ws.setU32(record + symrec::kValue, 0);
  ws.setU8(record + symrec::kKind, uint8_t(symkind::kUndefined | localised));
  if (function) {
    ReleaseFunction(ws, value);
  } else {
    // A reference to the name further right that was not looked up yet, as
    // X in (⎕EX 'X')+X, keeps the value it would have read.
    const uint16_t token = uint16_t(TokenOfRecord(record));
    if (!HandOldValueToPendingReference(ws, token, value, ws.u32(hdr::kStackPointer), false))
      ReleaseObject(ws, value);
    // A global variable holds one reference to its name.
    if (!localised) DropSymbolReference(ws, record);
  }
  return true;
}

int64_t AddNewName(Workspace& ws, const uint8_t* name, uint32_t length) {
  ws.setU32(symhdr::kNameBuffer, 0);
  std::memcpy(ws.at(symhdr::kNameBuffer, length), name, length);
  uint32_t freeRecord = 0;
  uint32_t position = 0;
  if (LookupSymbol(ws, &freeRecord, &position, int(length)) == 0)
    return hdr::kFixedRecords + position;
  if (freeRecord == 0) return 0;
  if (length <= uint32_t(symrec::kShortNameLength))
    return hdr::kFixedRecords + AddSymbol(ws, freeRecord, int(length));
  // A long name's object is made below the stack, as the tokenizer makes
  // it, and then joins the heap.
  const uint32_t namesEnd = ws.u32(hdr::kStackPointer) & ~3u;
  const uint64_t objectBytes = nameobj::SizeFor(length) + 4;
  if (!(uint64_t(namesEnd) >
        uint64_t(ws.u32(hdr::kHeapTop)) + objectBytes + obj::kHeaderBytes + kStackMargin))
    RaiseWsFull(ws);
  ws.setU32(hdr::kNameAllocation, namesEnd);
  const int64_t record = hdr::kFixedRecords + AddSymbol(ws, freeRecord, int(length));
  ReclaimScratchArea(ws);
  return record;
}

int AssignVariableByName(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t object) {
  NameField field = ParseNameAndLookup(ws, text, length);
  if (field.kind == NameField::kUnknown) {
    uint32_t start = 0;
    while (start < length && IsBlankOrTab(text[start])) ++start;
    uint32_t end = start;
    while (end < length && !IsBlankOrTab(text[end])) ++end;
    // Adding a long name may compact the heap: the value is found again
    // through the slot that owns it.
    const int64_t owner = OwnerSlotOf(ws, object);
    if (owner < 0) RaiseSystemError(ws);
    field.record = AddNewName(ws, text + start, end - start);
    if (field.record == 0) return 108;
    field.kind = NameField::kFound;
    object = ws.u32(owner);
  }
  if (field.kind != NameField::kFound) return 8;
  const int64_t record = field.record;
  const uint8_t kindByte = ws.u8(record + symrec::kKind);
  const uint8_t localised = kindByte & symrec::kLocalised;
  const uint8_t kind = kindByte & symrec::kKindMask;
  if (kind != symkind::kVariable && kind != symkind::kUndefined) return 8;
  if (!localised && kind != symkind::kVariable &&
      ws.u16(record + symrec::kReferences) == symrec::kMaxReferences)
    return 104;
  if (kind == symkind::kVariable) {
    // The variable's own reference carries over to the new value.
    const uint32_t old = ws.u32(record + symrec::kValue);
    ws.setU32(record + symrec::kValue, 0);
    const uint16_t token = uint16_t(TokenOfRecord(record));
    if (!HandOldValueToPendingReference(ws, token, old, ws.u32(hdr::kStackPointer), false))
      ReleaseObject(ws, old);
  } else if (!localised) {
    ws.setU16(record + symrec::kReferences, uint16_t(ws.u16(record + symrec::kReferences) + 1));
  }
  ws.setU32(record + symrec::kValue, object);
  ws.setU32(object + obj::kBackPointer, uint32_t(record));
  ws.setU8(object + obj::kTag, obj::kOwnerSymbol);
  ws.setU8(record + symrec::kKind, uint8_t(symkind::kVariable | localised));
  return 0;
}

void QuadNc(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const NameList list = ReadNameList(ws, hdr::kRightDescriptor);
  const int32_t illFormed =
      (ws.u16(sysvalue::kCharacterSet) & kIllFormedAsFour) != 0 ? 4 : -1;
  // The classes are gathered first and can never take less room than the
  // result: one that cannot fit is WS FULL before a host vector is made
  // for it (a matrix of billions of empty rows is a small array).
  RequireFreeBytes(ws, ElementDataBytes(etype::kInteger, list.count));
  std::vector<int32_t> classes(list.count, 0);
  // Each name's characters are reported as the work done: a long list
  // answers an attention as it is read.
  AttentionTicker ticker(ws);
  for (uint64_t i = 0; i < list.count; ++i) {
    ticker.Done(int64_t(list.width) + 1);
    if (list.width == 0) continue;
    const NameField field = ParseNameAndLookup(ws, list.Field(i), uint32_t(list.width));
    switch (field.kind) {
      case NameField::kNotAName: classes[i] = illFormed; break;
      case NameField::kFound: classes[i] = ClassOfRecord(ws, field.record); break;
      case NameField::kSystem: classes[i] = field.nameClass; break;
      default: break;
    }
  }
  const uint32_t shape = AllocateArray(ws, int64_t(list.count), 4, etype::kInteger);
  ws.setU32(shape, uint32_t(list.count));
  for (uint64_t i = 0; i < list.count; ++i) ws.setI32(shape + 4 + 4 * int64_t(i), classes[i]);
}

void QuadEx(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const NameList list = ReadNameList(ws, hdr::kRightDescriptor);
  // The result first: once a value is gone, WS FULL must not leave the
  // caller without the answer's shape.
  const uint32_t shape = AllocateArray(ws, int64_t(list.count), 4, etype::kBoolean);
  ws.setU32(shape, uint32_t(list.count));
  const int64_t data = shape + 4;
  for (uint64_t w = 0; w < (list.count + 31) / 32; ++w) ws.setU32(data + 4 * int64_t(w), 0);
  for (uint64_t i = 0; i < list.count; ++i) {
    if (list.width == 0) continue;
    const NameField field = ParseNameAndLookup(ws, list.Field(i), uint32_t(list.width));
    if (field.kind != NameField::kFound || !ReleaseNameValue(ws, field.record)) continue;
    const int64_t word = data + 4 * int64_t(i / 32);
    ws.setU32(word, ws.u32(word) | BooleanBitMask(i));
  }
}

namespace {

// The names whose class is selected and whose first character is selected
// (any first character when `letters` is null), sorted by their internal
// codes, as a character matrix.
void ListNames(Workspace& ws, const std::vector<uint8_t>* letters) {
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  const uint8_t type = ws.u8(right + obj::kType);
  if (type == etype::kCharacter || type == etype::kNested) RaiseDomainError(ws);
  if (ws.u16(right + obj::kRankBytes) > 4) RaiseRankError(ws);
  bool classes[6] = {};
  const uint64_t n = ElementCount(ws, right);
  for (uint64_t i = 0; i < n; ++i) {
    const int64_t c = type == etype::kFloat ? FloatToInteger(ws, FloatElement(ws, right, i))
                                            : IntegerElement(ws, right, i);
    if (c < 1 || c > 5) RaiseDomainError(ws);
    classes[c] = true;
  }

  std::vector<std::string> names;
  size_t longest = 0;
  const uint32_t count = ws.u16(hdr::kUserRecordCount);
  for (uint32_t k = 0; k < count; ++k) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * int64_t(k);
    if (ws.u8(record + symrec::kNameLength) == 0 || !classes[ClassOfRecord(ws, record)]) continue;
    const int64_t end = SymbolNameText(ws, TokenOfRecord(record));
    const uint8_t* text = ws.at(hdr::kNumberText, end - hdr::kNumberText);
    if (text[0] == ch::kQuad) continue;
    if (letters && std::find(letters->begin(), letters->end(), text[0]) == letters->end()) continue;
    names.emplace_back(reinterpret_cast<const char*>(text), size_t(end - hdr::kNumberText));
    longest = std::max(longest, names.back().size());
  }
  std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    return std::lexicographical_compare(
        a.begin(), a.end(), b.begin(), b.end(),
        [](char x, char y) { return uint8_t(x) < uint8_t(y); });
  });
  const int64_t rows = int64_t(names.size());
  const int64_t columns = int64_t(longest);
  const uint32_t shape = AllocateArray(ws, rows * columns, 8, etype::kCharacter);
  ws.setU32(shape, uint32_t(rows));
  ws.setU32(shape + 4, uint32_t(columns));
  if (rows * columns == 0) return;
  uint8_t* out = ws.at(shape + 8, rows * columns);
  std::memset(out, ch::kBlank, size_t(rows * columns));
  for (int64_t r = 0; r < rows; ++r)
    std::memcpy(out + r * columns, names[size_t(r)].data(), names[size_t(r)].size());
}

}  // namespace

void QuadNlMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  ListNames(ws, nullptr);
}

void QuadNlDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t left = DescribedObject(ws, hdr::kLeftDescriptor);
  const uint64_t n = ElementCount(ws, left);
  if (ws.u8(left + obj::kType) != etype::kCharacter && n != 0) RaiseDomainError(ws);
  if (ws.u16(left + obj::kRankBytes) > 4) RaiseRankError(ws);
  std::vector<uint8_t> letters;
  if (n != 0) {
    const uint8_t* data = ws.at(left + obj::kShape + ws.u16(left + obj::kRankBytes), int64_t(n));
    letters.assign(data, data + n);
  }
  for (uint8_t c : letters)
    if (!IsNameLetter(c)) RaiseDomainError(ws);
  ListNames(ws, &letters);
}

}  // namespace zelk
