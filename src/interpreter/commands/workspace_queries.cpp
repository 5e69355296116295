// Workspace queries shared by the local task's windows and the interpreter
// server's client.  They run while the interpreter waits, so the workspace
// is still; an interpreter error inside one (no room, a bad name) is caught
// here and answered as a code.
#include "interpreter/commands/workspace_queries.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "base/charset.h"
#include "base/task_start_settings.h"
#include "host/exchange/char_translation.h"
#include "interpreter/commands/chartable_arrays.h"
#include "interpreter/commands/external_declaration_text.h"
#include "interpreter/commands/name_listings.h"
#include "interpreter/commands/state_indicator_display.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/format_matrix.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/exchange_arrays.h"
#include "interpreter/sysfn/host_name_services.h"
#include "interpreter/sysfn/name_services.h"
#include "interpreter/sysfn/object_from_host_text.h"

namespace zelk {

namespace {

constexpr int kWsFull = 4;
constexpr int kDomain = 12;
constexpr int kMoreLines = 20;
constexpr int kNonce = 24;
constexpr int kValueError = 28;
constexpr int kNotFound = 40;
constexpr int kLocked = 84;
// A chart's data is small; a larger value is not looked at.
constexpr uint32_t kLargestChartable = 16u << 20;

// The editor's text is in the screen set: every character of the
// interpreter comes back as it went.
std::vector<uint8_t> InternalOf(const std::string& host) {
  const std::string internal = ScreenToInternalString(host.substr(0, host.find('\0')));
  return {internal.begin(), internal.end()};
}

// The record of a host name, 0 when it names no user symbol.
int64_t RecordOfHostName(Workspace& ws, const std::string& hostName) {
  if (hostName.empty()) return 0;
  std::vector<uint8_t> name = InternalOf(hostName);
  try {
    const NameField field = ParseNameAndLookup(ws, name.data(), uint32_t(name.size()));
    return field.kind == NameField::kFound ? field.record : 0;
  } catch (const RecoveryJump&) {
    return 0;
  }
}

int64_t TableEnd(const Workspace& ws) {
  return hdr::kUserRecords + symrec::kRecordBytes * int64_t(ws.u16(hdr::kUserRecordCount));
}

}  // namespace

// --- symbols -------------------------------------------------------------------------

bool IsUsedSymbolRecord(const Workspace& ws, int64_t record) {
  return record >= hdr::kFixedRecords && record < TableEnd(ws) &&
         (record - hdr::kFixedRecords) % symrec::kRecordBytes == 0 && ws.u8(record + symrec::kNameLength) != 0;
}

int64_t FindSymbolRecord(Workspace& ws, const uint8_t* name, uint32_t length) {
  if (length == 0) return 0;
  try {
    const NameField field = ParseNameAndLookup(ws, name, length);
    return field.kind == NameField::kFound ? field.record : 0;
  } catch (const RecoveryJump&) {
    return 0;
  }
}

int64_t NextUsedSymbol(const Workspace& ws, int64_t after) {
  int64_t record = after < hdr::kUserRecords ? hdr::kUserRecords
                                             : after - (after - hdr::kUserRecords) % symrec::kRecordBytes +
                                                   symrec::kRecordBytes;
  for (const int64_t end = TableEnd(ws); record < end; record += symrec::kRecordBytes)
    if (ws.u8(record + symrec::kNameLength) != 0) return record;
  return 0;
}

uint32_t SymbolRecordCount(const Workspace& ws) { return ws.u16(hdr::kUserRecordCount); }

std::string SymbolNameOf(const Workspace& ws, int64_t record) {
  if (!IsUsedSymbolRecord(ws, record)) return {};
  const uint8_t length = ws.u8(record + symrec::kNameLength);
  const uint32_t nameWord = ws.u32(record + symrec::kNameWord);
  std::string name;
  if (length <= symrec::kShortNameLength) {
    for (int i = 0; i < length; ++i) name += char(uint8_t(nameWord >> (16 - 8 * i)));
  } else {
    const uint8_t* text = ws.at(int64_t(nameWord) + nameobj::kCharacters, length);
    name.assign(reinterpret_cast<const char*>(text), length);
  }
  return name;
}

int SymbolNameClass(const Workspace& ws, int64_t record) {
  return IsUsedSymbolRecord(ws, record) ? ws.u8(record + symrec::kKind) : 0;
}

int SymbolValueFlags(const Workspace& ws, int64_t record) {
  if (!IsUsedSymbolRecord(ws, record)) return 0;
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  // Only a variable's or a function's value word holds an object.
  if (kind != symkind::kVariable && !IsDefinedFunctionKind(kind)) return 0;
  const uint32_t value = ws.u32(record + symrec::kValue);
  return value == 0 ? 0 : ws.u8(value + line::kFlagsByte) & (fnobj::kLocked | fnobj::kExternal);
}

bool SymbolIsChartable(const Workspace& ws, int64_t record) {
  if (SymbolNameClass(ws, record) != symkind::kVariable) return false;
  std::vector<uint8_t> copy;
  if (VariableExchangeArray(ws, record, copy, kLargestChartable) != 0) return false;
  return IsChartableArray(copy.data(), copy.size());
}

uint32_t VariableTypeWord(const Workspace& ws, int64_t record) {
  if (!IsUsedSymbolRecord(ws, record)) return 0;
  if ((ws.u8(record + symrec::kKind) & symrec::kKindMask) != symkind::kVariable) return 0;
  const uint32_t value = ws.u32(record + symrec::kValue);
  if (value == 0) return 0;
  return uint32_t(ws.u8(value + obj::kType)) | uint32_t(ws.u16(value + obj::kRankBytes)) << 16;
}

int VariableExchangeArray(const Workspace& ws, int64_t record, std::vector<uint8_t>& out, uint32_t room) {
  out.clear();
  if (!IsUsedSymbolRecord(ws, record)) return kValueError;
  // A label's value is its line number, kept apart: no variable here.
  if ((ws.u8(record + symrec::kKind) & symrec::kKindMask) != symkind::kVariable) return kValueError;
  const uint32_t value = ws.u32(record + symrec::kValue);
  if (value == 0) return kValueError;
  return FlattenArrayInto(ws, value, out, room) == 0 ? 0 : kWsFull;
}

std::string ExternalDeclarationText(const Workspace& ws, int64_t record, size_t room) {
  if (!IsUsedSymbolRecord(ws, record)) return {};
  if ((SymbolValueFlags(ws, record) & fnobj::kExternal) == 0) return {};
  return ExternalDeclarationOf(ws, record, room).value_or(std::string());
}

int ExchangeArrayDisplayMatrix(const std::vector<uint8_t>& array, const Vocabulary& vocabulary,
                               CharacterMatrix& out) {
  constexpr int kDomain = 11;
  // A value is laid out in at most this many times its size, and the clear
  // workspace it goes into has this much besides; larger values are WS FULL
  // rather than a block the size of the machine.
  constexpr uint64_t kRoomFactor = 32;
  constexpr uint64_t kBaseBytes = 1u << 20;
  constexpr uint64_t kLargestArray = 4u << 20;
  constexpr uint32_t kMargin = 64;
  if (array.size() < size_t(obj::kShape) + 4) return kDomain;
  if (array.size() > kLargestArray) return kWsFull;
  try {
    Workspace ws(size_t(kBaseBytes + kRoomFactor * array.size()), vocabulary);
    LayOutTask(ws, TaskStartSettings{});
    BuildClearWorkspace(ws);
    // The array goes to the heap top as a value the result register owns,
    // as a value a host service writes there.
    const uint32_t top = ws.u32(hdr::kHeapTop);
    const int64_t room = int64_t(StackPointer(ws)) - int64_t(top) - kMargin;
    if (room < int64_t(array.size()) * 2) return kWsFull;
    std::memcpy(ws.at(top, uint32_t(array.size())), array.data(), array.size());
    if (TakeExchangeArray(ws.at(top, uint32_t(array.size())), uint32_t(array.size())) != ArrayConversion::kDone)
      return kDomain;
    const uint32_t size = (ws.u32(top + obj::kSize) + 3) & ~3u;
    if (size < obj::kHeaderBytes + 4 || size > array.size()) return kDomain;
    ws.setU32(top + obj::kSize, size);
    ws.setU32(top + obj::kBackPointer, uint32_t(hdr::kResultRegister));
    ws.setU32(top + obj::kTag, obj::kOwnerStack);
    ws.setU32(hdr::kHeapTop, top + size + 4);
    constexpr int64_t kRegister = hdr::kResultRegister;
    constexpr uint8_t kOwnsValue = entry::kOwns | 1;
    WriteStackEntry(ws, uint32_t(kRegister), StackEntry{kOwnsValue, 0, top});
    constexpr int64_t kRegisterValue = kRegister + 2;
    out = FormatValueAsMatrix(ws, kRegisterValue, false);
    return 0;
  } catch (const RecoveryJump&) {
    return kWsFull;
  } catch (const SystemErrorSignal&) {
    return kDomain;
  } catch (const ImageBoundsFault&) {
    return kDomain;
  } catch (const std::exception&) {
    // No memory for the workspace.
    return kWsFull;
  }
}

// --- names and definitions -----------------------------------------------------------

uint32_t CountNamesOfClass(Workspace& ws, int nameClass, uint32_t& longest) {
  return CountNamesForHost(ws, nameClass, longest);
}

std::vector<std::string> SortedNamesOfClass(Workspace& ws, int nameClass) {
  // The names the editor opens, as the host's name service lists them (an
  // interpreter server's client gets the same).
  uint32_t longest = 0;
  const uint32_t count = CountNamesForHost(ws, nameClass, longest);
  std::vector<std::string> names;
  if (count == 0 || longest == 0) return names;
  std::vector<uint8_t> rows(uint64_t(count) * longest);
  const uint32_t listed = ListNamesForHost(ws, nameClass, rows.data(), rows.size(), count, longest);
  for (uint32_t row = 0; row < listed; ++row) {
    const uint8_t* name = rows.data() + uint64_t(row) * longest;
    std::string host;
    for (uint32_t i = 0; i < longest && name[i] != ch::kBlank; ++i) host += char(InternalToHostChar(name[i]));
    names.push_back(std::move(host));
  }
  std::sort(names.begin(), names.end());
  return names;
}

WorkspaceDefinition DefinitionOfName(Workspace& ws, const std::string& hostName, bool hidden) {
  WorkspaceDefinition out;
  std::vector<uint8_t> name = InternalOf(hostName);
  try {
    const NameField field = ParseNameAndLookup(ws, name.data(), uint32_t(name.size()));
    if (field.kind == NameField::kUnknown || field.kind == NameField::kEmpty) {
      out.code = 0;
      return out;
    }
    if (field.kind != NameField::kFound) return out;
    const uint8_t kind = ws.u8(field.record + symrec::kKind) & symrec::kKindMask;
    if (kind == symkind::kUndefined) {
      out.code = 0;
      return out;
    }
    if (IsDefinedFunctionKind(kind)) {
      const uint32_t function = ws.u32(field.record + symrec::kValue);
      if (function == 0) {
        out.code = 0;
        return out;
      }
      if (hidden || (ws.u8(function + line::kFlagsByte) & fnobj::kLocked)) return out;
      std::vector<std::vector<uint8_t>> lines;
      if (!ListFunctionLines(ws, field.record, &lines)) return out;
      for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out.text += '\r';
        out.text.append(lines[i].begin(), lines[i].end());
      }
      FunctionTimeStamp(ws, function, &out.time, &out.date);
      out.code = 0;
      return out;
    }
    // A variable is listed only when it holds a character matrix: its name
    // on the first line, then its rows without trailing blanks.
    if (kind != symkind::kVariable) return out;
    const HostListing listing = ListObjectForHost(ws, name.data(), uint32_t(name.size()));
    if (listing.code != HostListing::kListed || listing.kind != hosttext::kVariable) return out;
    out.text.assign(listing.text.begin(), listing.text.end());
    out.code = 1;
    return out;
  } catch (const RecoveryJump&) {
    return WorkspaceDefinition{};
  }
}

int FixEditedText(Workspace& ws, const std::string& hostText, bool isVariable, const std::string& hostName,
                  bool hidden, int32_t& errorLine) {
  errorLine = -1;
  if (isVariable) {
    // The first line names the variable; the lines after it become the
    // rows of a character matrix.  A text without a name line, or a name
    // that holds a function, is refused at line 0.
    std::vector<uint8_t> text;
    text.reserve(hostText.size());
    for (char c : hostText) text.push_back(c == '\r' ? ch::kNewline : ScreenToInternalChar(uint8_t(c)));
    try {
      int64_t record = 0;
      const uint16_t code = DefineObjectFromHostText(ws, text, hosttext::kVariable, &record);
      constexpr uint16_t kNameRefused = 8;
      if (code == kNameRefused) errorLine = 0;
      return code;
    } catch (const RecoveryJump&) {
      return kWsFull;
    }
  }
  if (hidden) return kNonce;
  std::vector<DefinitionRow> rows;
  size_t start = 0;
  while (start <= hostText.size()) {
    size_t end = hostText.find('\r', start);
    if (end == std::string::npos) end = hostText.size();
    rows.emplace_back(InternalOf(hostText.substr(start, end - start)));
    start = end + 1;
  }
  try {
    int64_t record = 0;
    DefinitionReplacing replacing;
    const int64_t refused =
        FixDefinitionReplacingVariable(ws, rows, false, InternalOf(hostName), &record, &replacing);
    if (refused == -1) return 0;
    if (refused == -2) return 11;
    errorLine = int32_t(refused);
    return replacing.linesRunOut ? kMoreLines : kDomain;
  } catch (const RecoveryJump&) {
    return kWsFull;
  }
}

int DefinedFunctionOfName(Workspace& ws, const std::string& hostName, uint32_t& function) {
  const int64_t record = RecordOfHostName(ws, hostName);
  if (record == 0) return kNotFound;
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  function = ws.u32(record + symrec::kValue);
  if (!IsDefinedFunctionKind(kind) || function == 0) return kDomain;
  if (ws.u8(function + line::kFlagsByte) & fnobj::kLocked) return kLocked;
  return 0;
}

int StopLineFlags(Workspace& ws, const std::string& hostName, std::vector<uint8_t>& flags) {
  std::fill(flags.begin(), flags.end(), uint8_t(0));
  uint32_t function = 0;
  if (const int result = DefinedFunctionOfName(ws, hostName, function); result != 0) return result;
  size_t n = 0;
  for (uint32_t l = ws.u32(function + fnobj::kNextLine); l != 0; l = ws.u32(l + fnobj::kNextLine)) {
    if (++n >= flags.size()) return kMoreLines;
    flags[n] = (ws.u8(l + line::kFlagsByte) & fnobj::kStopped) ? 1 : 0;
  }
  return 0;
}

int SetStopLineFlag(Workspace& ws, const std::string& hostName, int32_t number, bool on) {
  uint32_t function = 0;
  if (const int result = DefinedFunctionOfName(ws, hostName, function); result != 0) return result;
  int32_t n = 0;
  for (uint32_t l = ws.u32(function + fnobj::kNextLine); l != 0; l = ws.u32(l + fnobj::kNextLine)) {
    if (++n == number) {
      if (on) {
        ws.orU8(l + line::kFlagsByte, fnobj::kStopped);
      } else {
        ws.clearU8(l + line::kFlagsByte, fnobj::kStopped);
      }
      return 0;
    }
  }
  return kNotFound;
}

bool NameOnStateIndicator(Workspace& ws, const std::string& hostName) {
  const int64_t record = RecordOfHostName(ws, hostName);
  return record != 0 && FunctionOnStateIndicator(ws, uint16_t(TokenOfRecord(record)));
}

int NameClassOfName(Workspace& ws, const std::string& hostName) {
  const int64_t record = RecordOfHostName(ws, hostName);
  return record == 0 ? -1 : ws.u8(record + symrec::kKind);
}

// --- the rest ------------------------------------------------------------------------

bool HasLatentExpression(const Workspace& ws) {
  return ws.u32(sysvar::RecordOffset(sysvar::kLatentExpression) + symrec::kValue) != 0;
}

std::optional<std::string> StateIndicatorHostText(Workspace& ws, int first, int options, bool flag,
                                                  int translationPair) {
  constexpr int kFlagOptions = 6;
  const auto text = StateIndicatorForHost(ws, first, uint8_t(options + (flag ? kFlagOptions : 0)));
  if (!text) return std::nullopt;
  std::string host;
  host.reserve(text->size());
  for (uint8_t c : *text) host += c == ch::kNewline ? '\r' : char(InternalToHostChar(c, translationPair));
  return host;
}

std::string MountTableText(Workspace& ws) {
  std::string table(kMountTableBytes, ' ');
  CopyMountTable(ws, 0, nullptr, reinterpret_cast<uint8_t*>(table.data()));
  return table;
}

bool ReplaceMountTable(Workspace& ws, const std::string& table) {
  if (table.size() != kMountTableBytes) return false;
  std::string old(kMountTableBytes, ' ');
  return CopyMountTable(ws, kMountTableBytes, reinterpret_cast<const uint8_t*>(table.data()),
                        reinterpret_cast<uint8_t*>(old.data())) != nullptr;
}

}  // namespace zelk
