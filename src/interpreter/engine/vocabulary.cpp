// The lookups of the vocabulary a task speaks.
#include "interpreter/engine/vocabulary.h"

#include <cstring>

#include "base/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/symbols.h"

namespace zelk {

namespace {

template <typename Run>
Run Lookup(const HandlerTable<Run>& table, uint16_t code) {
  const uint8_t module = handler::ModuleOf(code);
  if (module < handler::kFirstModule || module > handler::kLastModule) return nullptr;
  return table[module - handler::kFirstModule][code & 0xFF];
}

}  // namespace

const PrimitiveEntry& PrimitiveTableEntry(const Workspace& ws, uint8_t symbolCode) {
  return ws.vocabulary().primitives[symbolCode & 0x7F];
}

PrimitiveHandler FindPrimitiveHandler(const Workspace& ws, uint16_t code) {
  return Lookup(ws.vocabulary().handlers, code);
}

PrimitiveShortWay FindPrimitiveShortWay(const Workspace& ws, uint16_t code) {
  return Lookup(ws.vocabulary().shortWays, code);
}

int RunReductionAction(Workspace& ws, uint16_t code) {
  const ActionHandler run = Lookup(ws.vocabulary().actions, code);
  if (run == nullptr) RaiseNonceError(ws);
  return run(ws);
}

int RunReduction(Workspace& ws, uint8_t topClass, uint8_t secondClass) {
  if (topClass >= syn::kCount || secondClass >= kReductionSecondClasses)
    return RunReductionAction(ws, ReductionAction(topClass, secondClass));
  const ActionHandler run = ws.vocabulary().reductions[topClass][secondClass];
  if (run == nullptr) RaiseNonceError(ws);
  return run(ws);
}

int RunSeam(Workspace& ws, Seam seam) {
  const ActionHandler run = ws.vocabulary().seams[size_t(seam)];
  if (run == nullptr) RaiseNonceError(ws);
  return run(ws);
}

ActionHandler FindResumeHandler(const Workspace& ws, uint32_t resumeCode) {
  if (resumeCode > kLastResumeCode || resumeCode % 4 != 0) return nullptr;
  return ws.vocabulary().resumes[resumeCode / 4];
}

int FindSystemNameRow(const Vocabulary& vocabulary, const uint8_t* name12) {
  const auto& rows = vocabulary.systemNames;
  for (int place = 0; place < vocabulary.systemNameCount; ++place)
    if (std::memcmp(rows[place].name.data(), name12, kSystemNameBytes) == 0) return place;
  return -1;
}

bool IsSmallLetterSystemName(const Vocabulary& vocabulary, const uint8_t* name12) {
  bool small = false;
  for (int i = 1; i < kSystemNameBytes; ++i)
    if (name12[i] >= ch::kSmallA && name12[i] <= ch::kSmallZ) small = true;
  return small && FindSystemNameRow(vocabulary, name12) >= 0;
}

SystemNameMatch MatchSystemName(const Workspace& ws, const uint8_t* name, uint32_t length) {
  SystemNameMatch match;
  if (length == 0 || length > uint32_t(kSystemNameBytes)) return match;
  std::array<uint8_t, kSystemNameBytes> given{};
  std::memcpy(given.data(), name, length);
  std::array<uint8_t, kSystemNameBytes> folded{};
  for (int i = 0; i < kSystemNameBytes; ++i) folded[i] = FoldToCapital(given[i]);
  if (length <= uint32_t(symrec::kShortNameLength)) {
    const uint32_t word = PackNameWord(uint8_t(length), folded.data());
    for (int k = 0; k < symrec::kFixedRecordCount; ++k) {
      const int64_t record = hdr::kFixedRecords + symrec::kRecordBytes * k;
      if (ws.u32(record + symrec::kNameWord) == word && ws.u8(record + symrec::kNameLength) != 0) {
        match.fixedRecord = k;
        match.spelling = folded;
        return match;
      }
    }
  }
  const Vocabulary& vocabulary = ws.vocabulary();
  match.spelling = IsSmallLetterSystemName(vocabulary, given.data()) ? given : folded;
  match.place = FindSystemNameRow(vocabulary, match.spelling.data());
  return match;
}

const CommandRow* FindCommandRow(const Vocabulary& v, const CommandWord& word) {
  for (size_t i = 0; i < v.commandCount; ++i)
    if (v.commands[i].word == word) return &v.commands[i];
  return nullptr;
}

}  // namespace zelk
