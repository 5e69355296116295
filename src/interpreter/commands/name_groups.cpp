// )ERASE, )GROUP and )GRP, and the group values they share with the copy
// and transfer commands.
#include "interpreter/commands/name_groups.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "base/charset.h"
#include "interpreter/commands/name_listings.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/shared_variables.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace {

void WriteStored(Workspace& ws, std::string_view text) {
  OutputChars(ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
}

uint8_t KindOf(const Workspace& ws, int64_t binding) {
  return ws.u8(binding + symrec::kKind) & symrec::kKindMask;
}

// The names a character variable holds, one per row, for a (V) item.
bool NamesOfVariable(Workspace& ws, const NameText& name, std::vector<NameText>* names) {
  const int64_t record = FindNameRecord(ws, name);
  const uint8_t kind = record == 0 ? symkind::kUndefined : KindOf(ws, record);
  if (kind == symkind::kUndefined) {
    PrintMessage(ws, errc::kValue);
    return false;
  }
  const uint32_t value = ws.u32(record + symrec::kValue);
  if (kind != symkind::kVariable || ws.u8(value + obj::kType) != etype::kCharacter) {
    PrintMessage(ws, errc::kDomain);
    return false;
  }
  const uint32_t rank = ArrayRank(ws, value);
  if (rank > 2) {
    PrintMessage(ws, errc::kRank);
    return false;
  }
  const uint64_t count = ElementCount(ws, value);
  const uint64_t width = rank == 2 ? ws.u32(value + obj::kShape + 4) : count;
  const uint64_t rows = rank == 2 ? ws.u32(value + obj::kShape) : 1;
  if (count == 0) return true;
  const uint8_t* data = ws.at(value + obj::kShape + 4 * int64_t(rank), int64_t(count));
  for (uint64_t r = 0; r < rows; ++r) {
    const uint8_t* row = data + r * width;
    uint64_t n = 0;
    while (n < width && row[n] != ch::kBlank) ++n;
    if (n != 0) names->emplace_back(row, row + n);
  }
  return true;
}

// Erases one name's global value; returns whether a function the state
// indicator holds lost its definition.
bool EraseOneName(Workspace& ws, const NameText& name, bool insideGroup) {
  const int64_t record = FindNameRecord(ws, name);
  if (record == 0) return false;
  int64_t binding = FindGlobalBinding(ws, record);
  uint8_t kind = KindOf(ws, binding);
  bool damage = false;
  if (kind == symkind::kGroup && !insideGroup) {
    // The members go first; a member that is the group itself is erased
    // there as a plain name.
    const std::vector<NameText> members = GroupMembers(ws, ws.u32(binding + symrec::kValue));
    for (const NameText& member : members) damage |= EraseOneName(ws, member, true);
    binding = FindGlobalBinding(ws, record);
    kind = KindOf(ws, binding);
  }
  const bool function = IsDefinedFunctionKind(kind);
  // A shared name is retracted from its processor; labels and system names
  // are left to their owners.
  if (kind == symkind::kSystemClassVariable) {
    EndShare(ws, binding, record, true);
    return damage;
  }
  if (kind != symkind::kVariable && kind != symkind::kGroup && !function) return damage;
  const uint8_t localised = ws.u8(binding + symrec::kKind) & symrec::kLocalised;
  const uint32_t value = ws.u32(binding + symrec::kValue);
  const uint16_t token = uint16_t(TokenOfRecord(record));
  if (function) damage |= DamageFunctionLevels(ws, token);
  // The binding says "no value" before anything is released: releasing the
  // value may give back the last reference to the record itself.
  ws.setU32(binding + symrec::kValue, 0);
  ws.setU8(binding + symrec::kKind, uint8_t(symkind::kUndefined | localised));
  if (function) {
    ReleaseFunction(ws, value);
    return damage;
  }
  ReleaseObject(ws, value);
  DropSymbolReference(ws, record);
  return damage;
}

// A definition whose function lost its value cannot go on.
void CloseOrphanedDefinition(Workspace& ws) {
  if (!(ws.u16(hdr::kExecFlags) & exec::kDefinitionMode)) return;
  const int64_t binding = int64_t(ws.u32(hdr::kDefBinding));
  const bool named = binding >= hdr::kFixedRecords &&
                     (binding >= hdr::kUserRecords + symrec::kRecordBytes * ws.u16(hdr::kUserRecordCount) ||
                      ws.u8(binding + symrec::kNameLength) != 0);
  if (named && KindOf(ws, binding) != symkind::kUndefined) return;
  ws.clearU16(hdr::kExecFlags, exec::kDefinitionMode);
  ws.setU16(hdr::kDefinitionState, 0);
}

}  // namespace

bool EraseNameValue(Workspace& ws, const NameText& name) { return EraseOneName(ws, name, true); }

bool DamageFunctionLevels(Workspace& ws, uint16_t token) {
  bool damage = false;
  if (ws.u16(hdr::kRunningSymbol) == token && !(ws.u8(hdr::kLevelKind) & symrec::kLocalised)) {
    ws.setI32(hdr::kLineNumber, -1);
    damage = true;
  }
  return MarkFunctionFramesDamaged(ws, token) || damage;
}

void PrintSiDamage(Workspace& ws) {
  EndOutputLine(ws);
  WriteStored(ws, "si damage");
  OutputChar(ws, ch::kNewline);
}

std::vector<NameText> SplitWords(const uint8_t* text, size_t length) {
  std::vector<NameText> words;
  size_t i = 0;
  while (i < length) {
    while (i < length && IsBlankOrTab(text[i])) ++i;
    const size_t start = i;
    while (i < length && !IsBlankOrTab(text[i])) ++i;
    if (i > start) words.emplace_back(text + start, text + i);
  }
  return words;
}

bool IsCommandName(const NameText& text) {
  uint32_t i = 0;
  return !text.empty() && ReadCommandName(text.data(), uint32_t(text.size()), i) > 0 &&
         i == text.size();
}

int64_t FindNameRecord(Workspace& ws, const NameText& name) {
  if (!IsCommandName(name)) return 0;
  const NameField field = ParseNameAndLookup(ws, name.data(), uint32_t(name.size()));
  return field.kind == NameField::kFound ? field.record : 0;
}

std::vector<NameText> GroupMembers(const Workspace& ws, uint32_t object) {
  if (object == 0) return {};
  const uint32_t length = ws.u32(object + groupobj::kTextLength);
  if (uint64_t(length) + groupobj::kText > ws.u32(object + obj::kSize)) return {};
  if (length == 0) return {};
  return SplitWords(ws.at(object + groupobj::kText, length), length);
}

void BindGroup(Workspace& ws, const NameText& name, const std::vector<NameText>& members) {
  std::vector<NameText> distinct;
  for (const NameText& m : members)
    if (std::find(distinct.begin(), distinct.end(), m) == distinct.end()) distinct.push_back(m);
  uint64_t length = 0;
  for (const NameText& m : distinct) length += m.size() + 1;
  const uint64_t bytes = (groupobj::kText - obj::kHeaderBytes + length + 3) & ~uint64_t(3);
  if (bytes + kStackMargin > uint64_t(ws.u32(hdr::kStackPointer)) - ws.u32(hdr::kHeapTop))
    RaiseWsFull(ws);

  // The name first: adding a long one may compact the heap.
  const int64_t record = AddNewName(ws, name.data(), uint32_t(name.size()));
  if (record == 0) RaiseSymbolTableFull(ws);
  const int64_t binding = FindGlobalBinding(ws, record);
  const uint8_t kindByte = ws.u8(binding + symrec::kKind);
  const uint8_t kind = kindByte & symrec::kKindMask;
  if (kind != symkind::kGroup && kind != symkind::kUndefined) RaiseSystemError(ws);
  if (kind == symkind::kUndefined && ws.u16(record + symrec::kReferences) == symrec::kMaxReferences)
    RaiseError(ws, errc::kSystemLimit);

  uint32_t object = 0;
  try {
    object = AllocateRawObject(ws, uint32_t(bytes));
  } catch (const RecoveryJump&) {
    // WS FULL (the room asked above leaves out the heap's own margin): a
    // name this command added goes again, else every such try would keep a
    // symbol record for good.  Nothing refers to it (so nothing localises
    // it either: the record is its binding).
    if (KindOf(ws, record) == symkind::kUndefined && ws.u16(record + symrec::kReferences) == 0 &&
        AddSymbolReference(ws, record))
      DropSymbolReference(ws, record);
    throw;
  }
  ws.setU32(object + groupobj::kTextLength, uint32_t(length));
  int64_t at = object + groupobj::kText;
  for (const NameText& m : distinct) {
    std::memcpy(ws.at(at, int64_t(m.size())), m.data(), m.size());
    at += int64_t(m.size());
    ws.setU8(at++, ch::kBlank);
  }
  while (at < int64_t(object) + obj::kHeaderBytes + int64_t(bytes)) ws.setU8(at++, 0);

  if (kind == symkind::kGroup) {
    // The old member list goes; the group keeps its reference.
    ReleaseObject(ws, ws.u32(binding + symrec::kValue));
  } else {
    AddSymbolReference(ws, record);
  }
  SetOwner(ws, object, obj::kOwnerSymbol, uint32_t(binding));
  ws.setU8(binding + symrec::kKind, uint8_t(symkind::kGroup | (kindByte & symrec::kLocalised)));
}

bool ExpandIndirectNames(Workspace& ws, const std::vector<uint8_t>& list,
                         std::vector<NameText>* names) {
  size_t i = 0;
  while (i < list.size()) {
    if (IsBlankOrTab(list[i])) {
      ++i;
      continue;
    }
    if (list[i] == ch::kLeftParen) {
      const size_t close = size_t(std::find(list.begin() + int64_t(i), list.end(), ch::kRightParen) -
                                  list.begin());
      if (close == list.size()) return false;
      const std::vector<NameText> inner = SplitWords(list.data() + i + 1, close - i - 1);
      if (inner.size() != 1 || !NamesOfVariable(ws, inner[0], names)) return false;
      i = close + 1;
      continue;
    }
    const size_t start = i;
    while (i < list.size() && !IsBlankOrTab(list[i]) && list[i] != ch::kLeftParen) ++i;
    names->emplace_back(list.begin() + int64_t(start), list.begin() + int64_t(i));
  }
  return !names->empty();
}

void EraseGlobalNames(Workspace& ws, const std::vector<NameText>& names) {
  bool damage = false;
  for (const NameText& name : names) damage |= EraseOneName(ws, name, false);
  CloseOrphanedDefinition(ws);
  if (damage) PrintSiDamage(ws);
}

void PrintNameReport(Workspace& ws, const char* caption, const std::vector<NameText>& names) {
  if (names.empty()) return;
  ws.orU16(hdr::kExecFlags, exec::kMessageShown);
  EndOutputLine(ws);
  WriteStored(ws, caption);
  for (const NameText& name : names) {
    OutputChars(ws, name.data(), uint32_t(name.size()));
    OutputChar(ws, ch::kBlank);
  }
  OutputChar(ws, ch::kNewline);
  ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
}

int EraseCommand(Workspace& ws, const CommandArguments& a) {
  std::vector<NameText> names;
  if (!ExpandIndirectNames(ws, a.list, &names)) return RefuseCommand(ws);
  for (const NameText& name : names)
    if (!IsCommandName(name)) return RefuseCommand(ws);
  std::vector<NameText> missing;
  for (const NameText& name : names) {
    const int64_t record = FindNameRecord(ws, name);
    if (record == 0 || KindOf(ws, FindGlobalBinding(ws, record)) == symkind::kUndefined)
      missing.push_back(name);
  }
  PrintNameReport(ws, "not found> ", missing);
  EraseGlobalNames(ws, names);
  return command::kRan;
}

int GroupCommand(Workspace& ws, const CommandArguments& a) {
  std::vector<NameText> words = SplitWords(a.list.data(), a.list.size());
  if (words.empty() || !std::all_of(words.begin(), words.end(), IsCommandName))
    return RefuseCommand(ws);
  const NameText group = words.front();
  words.erase(words.begin());
  const int64_t known = FindNameRecord(ws, group);
  const uint8_t kind = known == 0 ? symkind::kUndefined : KindOf(ws, FindGlobalBinding(ws, known));
  if (kind != symkind::kUndefined && kind != symkind::kGroup) {
    PrintCommandMessage(ws, "not grouped, name in use");
    return command::kRefused;
  }
  if (words.empty()) {
    // GROUP G alone takes the group away.
    if (kind == symkind::kGroup) EraseOneName(ws, group, true);
    return command::kRan;
  }
  BindGroup(ws, group, words);
  return command::kRan;
}

int ShowGroupCommand(Workspace& ws, const CommandArguments& a) {
  // The group is the name's global value, as GROUP made it, even while a
  // suspended or pendent level localises the name.
  const int64_t record = FindNameRecord(ws, a.name);
  if (record == 0) return command::kRan;
  const int64_t binding = FindGlobalBinding(ws, record);
  if (KindOf(ws, binding) != symkind::kGroup) return command::kRan;
  const std::vector<NameText> members = GroupMembers(ws, ws.u32(binding + symrec::kValue));
  std::vector<NameText> ordered;
  for (int pass = 0; pass < 2; ++pass) {
    const uint8_t first = pass == 0 ? ch::kCapitalA : ch::kSmallA;
    const uint8_t last = pass == 0 ? ch::kDelta : ch::kDeltaUnderbar;
    for (uint8_t letter = first; letter <= last; ++letter)
      for (const NameText& m : members)
        if (m[0] == letter) ordered.push_back(m);
  }
  PrintNameColumns(ws, ordered);
  return command::kRan;
}

}  // namespace zelk
