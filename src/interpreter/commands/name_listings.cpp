// Name listings.
#include "interpreter/commands/name_listings.h"

#include <algorithm>

#include "base/charset.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"

namespace zelk {

namespace {

constexpr uint32_t kColumn = 8;

uint32_t FieldWidth(size_t length) { return uint32_t(length + kColumn) & ~(kColumn - 1); }

// a compared with b over n characters, each blank-padded: <0, 0 or >0.
int CompareBlankPadded(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t n) {
  for (size_t i = 0; i < n; ++i) {
    const uint8_t x = i < a.size() ? a[i] : ch::kBlank;
    const uint8_t y = i < b.size() ? b[i] : ch::kBlank;
    if (x != y) return x < y ? -1 : 1;
  }
  return 0;
}

bool InRange(const std::vector<uint8_t>& name, const ListingRange& range) {
  if (range.first.empty()) return true;
  if (CompareBlankPadded(name, range.first, std::max(name.size(), range.first.size())) < 0) return false;
  if (range.last.empty()) return true;
  return CompareBlankPadded(name, range.last, range.last.size()) <= 0;
}

int List(Workspace& ws, const CommandArguments& a, uint8_t wanted) {
  ListingRange range;
  if (!ParseListingRange(a.list, range)) return RefuseCommand(ws);
  PrintNameColumns(ws, ListedNames(ws, wanted, range));
  return command::kRan;
}

}  // namespace

uint8_t ListedClassOfKind(uint8_t kind) {
  switch (kind) {
    case symkind::kNiladicFunction:
    case symkind::kMonadicFunction:
    case symkind::kDyadicFunction:
      return nameclass::kFunction;
    case symkind::kVariable:
    case symkind::kSystemClassVariable:
      return nameclass::kVariable;
    case symkind::kGroup:
      return nameclass::kGroup;
    case symkind::kMonadicOperatorMonadic:
    case symkind::kMonadicOperatorDyadic:
    case symkind::kDyadicOperatorMonadic:
    case symkind::kDyadicOperatorDyadic:
      return nameclass::kOperator;
    default:
      return nameclass::kNone;
  }
}

bool ParseListingRange(const std::vector<uint8_t>& text, ListingRange& range) {
  range = {};
  const uint32_t length = uint32_t(text.size());
  uint32_t i = 0;
  for (std::vector<uint8_t>* bound : {&range.first, &range.last}) {
    while (i < length && IsBlankOrTab(text[i])) ++i;
    if (i == length) return true;
    const uint32_t start = i;
    if (ReadCommandName(text.data(), length, i) <= 0) return false;
    if (i < length && !IsBlankOrTab(text[i])) return false;
    bound->assign(text.begin() + start, text.begin() + i);
  }
  while (i < length && IsBlankOrTab(text[i])) ++i;
  return i == length;
}

std::vector<std::vector<uint8_t>> ListedNames(Workspace& ws, uint8_t wanted, const ListingRange& range) {
  std::vector<std::vector<uint8_t>> names;
  const uint32_t count = ws.u16(hdr::kUserRecordCount);
  for (uint32_t k = 0; k < count; ++k) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * k;
    if (ws.u8(record + symrec::kNameLength) == 0) continue;
    const uint8_t kind = ws.u8(FindGlobalBinding(ws, record) + symrec::kKind);
    if (kind & symrec::kLocalised) continue;
    const uint8_t cls = ListedClassOfKind(kind & symrec::kKindMask);
    if (cls == nameclass::kNone || (wanted != nameclass::kAll && cls != wanted)) continue;
    SymbolNameText(ws, TokenOfRecord(record));
    const uint16_t length = ws.u16(hdr::kNumberTextLength);
    const uint8_t* text = ws.at(hdr::kNumberText, length);
    std::vector<uint8_t> name(text, text + length);
    if (!InRange(name, range)) continue;
    if (wanted == nameclass::kAll) {
      name.push_back(ch::kFullStop);
      name.push_back(cls);
    }
    names.push_back(std::move(name));
  }
  std::sort(names.begin(), names.end());
  return names;
}

void PrintNameColumns(Workspace& ws, const std::vector<std::vector<uint8_t>>& names) {
  if (names.empty()) return;
  const int32_t width = PrintWidth(ws);
  for (const std::vector<uint8_t>& name : names) {
    const uint32_t field = FieldWidth(name.size());
    if (ws.u16(hdr::kOutputColumn) != 0 && int64_t(ws.u16(hdr::kOutputColumn)) + field > width)
      OutputChar(ws, ch::kNewline);
    OutputChars(ws, name.data(), uint32_t(name.size()));
    for (size_t i = name.size(); i < field; ++i) OutputChar(ws, ch::kBlank);
  }
  OutputChar(ws, ch::kNewline);
}

int ListFunctions(Workspace& ws, const CommandArguments& a) { return List(ws, a, nameclass::kFunction); }
int ListVariables(Workspace& ws, const CommandArguments& a) { return List(ws, a, nameclass::kVariable); }
int ListGroups(Workspace& ws, const CommandArguments& a) { return List(ws, a, nameclass::kGroup); }
int ListOperators(Workspace& ws, const CommandArguments& a) { return List(ws, a, nameclass::kOperator); }
int ListAllNames(Workspace& ws, const CommandArguments& a) { return List(ws, a, nameclass::kAll); }

}  // namespace zelk
