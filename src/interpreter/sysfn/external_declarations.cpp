// ⎕NA: an external function's declaration fixed as a locked function.
#include "interpreter/sysfn/external_declarations.h"

#include <algorithm>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace {

constexpr uint8_t kBar = ch::kStile;
// Declarations are shorter than this; so are the names they give.
constexpr size_t kLongestDeclaration = 512;

// The characters of a character scalar or vector argument.  DOMAIN ERROR
// unless characters, RANK ERROR above rank 1.
std::vector<uint8_t> ReadText(Workspace& ws, int64_t descriptor) {
  const uint32_t array = DescribedObject(ws, descriptor);
  if (ws.u8(array + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  const uint32_t rankBytes = ws.u16(array + obj::kRankBytes);
  if (rankBytes > 4) RaiseRankError(ws);
  const uint64_t n = ElementCount(ws, array);
  if (n == 0) return {};
  const uint8_t* data = ws.at(array + obj::kShape + rankBytes, int64_t(n));
  return std::vector<uint8_t>(data, data + n);
}

// The characters up to the first blank.
std::vector<uint8_t> FirstWord(const uint8_t* from, const uint8_t* end) {
  return std::vector<uint8_t>(from, std::find(from, end, ch::kBlank));
}

// Fixes the declaration as the function `name`, as the running code sees
// the name (its local value where a function localises it); every refusal
// is DOMAIN ERROR, with the name's earlier value (function or variable) in
// place.  A shared name is retracted first and takes the function.
void Declare(Workspace& ws, const std::vector<uint8_t>& name,
             const std::vector<uint8_t>& declaration) {
  if (name.empty() || name.size() > kLongestDeclaration ||
      declaration.size() >= kLongestDeclaration)
    RaiseDomainError(ws);
  const NameField field = ParseNameAndLookup(ws, name.data(), uint32_t(name.size()));
  if (field.kind == NameField::kFound &&
      (ws.u8(field.record + symrec::kKind) & symrec::kKindMask) == symkind::kSystemClassVariable)
    ReleaseNameValue(ws, field.record);
  std::vector<uint8_t> comment{ch::kLamp};
  comment.insert(comment.end(), declaration.begin(), declaration.end());
  const std::vector<DefinitionRow> rows = {name, comment};
  int64_t record = 0;
  DefinitionReplacing replacing;
  replacing.visible = true;
  if (FixDefinitionReplacingVariable(ws, rows, true, name, &record, &replacing) != -1) {
    // No room to read the declaration (in the workspace or outside it).
    if (replacing.rowError == errc::kWsFull) RaiseWsFull(ws);
    RaiseDomainError(ws);
  }

  // The outline of the declaration: a blank before the bar declares a
  // result; anything after the function name that follows the bar, an
  // argument list.
  const auto bar = std::find(declaration.begin(), declaration.end(), kBar);
  const bool result = std::find(declaration.begin(), bar, ch::kBlank) != bar;
  bool arguments = false;
  if (bar != declaration.end()) {
    auto at = std::find(bar + 1, declaration.end(), ch::kBlank);
    while (at != declaration.end() && *at == ch::kBlank) ++at;
    arguments = at != declaration.end();
  }
  const int64_t binding = record;
  const uint32_t function = ws.u32(binding + symrec::kValue);
  ws.setU8(binding + symrec::kKind,
           uint8_t((ws.u8(binding + symrec::kKind) & symrec::kLocalised) |
                   (arguments ? symkind::kMonadicFunction : symkind::kNiladicFunction)));
  ws.orU8(function + line::kFlagsByte, fnobj::kExternal);
  if (result) ws.setU16(function + fnobj::kSignature,
                        uint16_t(ws.u16(function + fnobj::kSignature) | fnobj::kHasResult));

  const uint32_t shape = AllocateArray(ws, 0, 8, etype::kCharacter);
  ws.setU32(shape, 0);
  ws.setU32(shape + 4, 0);
}

}  // namespace

void QuadNa(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  if (ws.u8(right + obj::kType) == etype::kCharacter && ws.u16(right + obj::kRankBytes) != 4)
    RaiseRankError(ws);
  std::vector<uint8_t> declaration = ReadText(ws, hdr::kRightDescriptor);
  const auto first = std::find_if(declaration.begin(), declaration.end(),
                                  [](uint8_t c) { return !IsBlankOrTab(c); });
  declaration.erase(declaration.begin(), first);
  const auto bar = std::find(declaration.begin(), declaration.end(), kBar);
  if (declaration.empty() || bar == declaration.end()) RaiseDomainError(ws);
  Declare(ws, FirstWord(&*bar + 1, declaration.data() + declaration.size()), declaration);
}

void QuadNaDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t left = DescribedObject(ws, hdr::kLeftDescriptor);
  if (ws.u8(left + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  const std::vector<uint8_t> names = ReadText(ws, hdr::kLeftDescriptor);
  const std::vector<uint8_t> declaration = ReadText(ws, hdr::kRightDescriptor);
  Declare(ws, FirstWord(names.data(), names.data() + names.size()), declaration);
}

}  // namespace zelk
