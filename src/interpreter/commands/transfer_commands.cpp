// )OUT and )IN over whole transfer files, through the task's workspace
// files (a server session's lie on its client's disc).
#include "interpreter/commands/transfer_commands.h"

#include <algorithm>
#include <cerrno>
#include <optional>
#include <string>

#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "host/files/server_made_files.h"
#include "host/files/whole_files.h"
#include "host/files/workspace_files.h"
#include "interpreter/commands/file_command_scope.h"
#include "interpreter/commands/name_groups.h"
#include "interpreter/commands/transfer_literals.h"
#include "interpreter/commands/transfer_records.h"
#include "interpreter/commands/workspace_commands.h"
#include "interpreter/commands/workspace_image.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/name_services.h"
#include "interpreter/sysfn/transfer_form.h"

namespace zelk {

namespace {

constexpr uint8_t Letter(char c) { return uint8_t(ch::kCapitalA + (c - 'A')); }
constexpr size_t kLeastFreeAfterText = 500;

// The system variables OUT writes before the objects of the workspace.
const char* const kSystemVariables[] = {"PP", "IO", "CT", "FC", "RL", "PR", "LX"};

// The names OUT writes without a list: the system variables, then every
// variable, function and operator in symbol-table order.
std::vector<NameText> EveryTransferableName(Workspace& ws) {
  std::vector<NameText> names;
  for (const char* sv : kSystemVariables)
    names.push_back({ch::kQuad, Letter(sv[0]), Letter(sv[1])});
  const uint32_t count = ws.u16(hdr::kUserRecordCount);
  for (uint32_t k = 0; k < count; ++k) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * int64_t(k);
    if (ws.u8(record + symrec::kNameLength) == 0) continue;
    const uint8_t kind = ws.u8(FindGlobalBinding(ws, record) + symrec::kKind) & symrec::kKindMask;
    if (kind != symkind::kVariable && !IsDefinedFunctionKind(kind)) continue;
    const int64_t end = SymbolNameText(ws, TokenOfRecord(record));
    const uint8_t* text = ws.at(hdr::kNumberText, end - hdr::kNumberText);
    if (text[0] == ch::kQuad) continue;
    names.emplace_back(text, text + (end - hdr::kNumberText));
  }
  return names;
}

// The name after an object's kind letter: up to a blank or ←.  Nothing
// when it is longer than a name may be.
NameText ObjectName(const std::vector<uint8_t>& text, size_t* end) {
  size_t i = 1;
  while (i < text.size() && text[i] != ch::kBlank && text[i] != ch::kLeftArrow) ++i;
  *end = i;
  if (i - 1 > size_t(symrec::kMaxNameLength)) return {};
  return NameText(text.begin() + 1, text.begin() + int64_t(i));
}

bool IsFxWord(const std::vector<uint8_t>& text, size_t at) {
  return at + 3 <= text.size() && text[at] == ch::kQuad &&
         FoldToCapital(text[at + 1]) == Letter('F') && FoldToCapital(text[at + 2]) == Letter('X');
}

// F name ⎕FX 'line' 'line' ...: the quoted lines fixed as a definition.
bool FixQuotedLines(Workspace& ws, const std::vector<uint8_t>& text, size_t at,
                    const NameText& name) {
  while (at < text.size() && text[at] == ch::kBlank) ++at;
  if (!IsFxWord(text, at)) return false;
  at += 3;
  std::vector<DefinitionRow> rows;
  for (;;) {
    while (at < text.size() && text[at] == ch::kBlank) ++at;
    if (at == text.size()) break;
    if (text[at] != ch::kQuote) return false;
    std::vector<uint8_t> row;
    for (++at;; ++at) {
      if (at == text.size()) return false;
      if (text[at] == ch::kQuote) {
        if (at + 1 < text.size() && text[at + 1] == ch::kQuote) {
          ++at;
        } else {
          ++at;
          break;
        }
      }
      row.push_back(text[at]);
    }
    rows.emplace_back(std::move(row));
  }
  if (rows.empty()) return false;
  int64_t record = 0;
  return FixDefinitionReplacingVariable(ws, rows, false, name, &record) == -1;
}

// Defines one object from its joined text.  False when nothing was
// defined; DATA DAMAGED (answered as -1) for a text of no known kind.
int DefineTransferObject(Workspace& ws, const std::vector<uint8_t>& text, const NameText& name,
                         size_t nameEnd) {
  const uint8_t kind = text[0];
  if (kind != Letter('N') && kind != Letter('C') && kind != Letter('F') && kind != Letter('A'))
    return -1;
  if (name.empty()) return 0;
  if (kind == Letter('N') || kind == Letter('C')) return DefineFromLetterForms(ws, text) ? 1 : 0;
  if (kind == Letter('F')) {
    const size_t next = nameEnd + 1;
    if (next < text.size() && text[next] == ch::kDigitZero + 2)
      return DefineFromLetterForms(ws, text) ? 1 : 0;
    return FixQuotedLines(ws, text, nameEnd, name) ? 1 : 0;
  }
  if (kind == Letter('A')) {
    size_t at = nameEnd;
    while (at < text.size() && text[at] == ch::kBlank) ++at;
    if (at == text.size() || text[at] != ch::kLeftArrow) return 0;
    ++at;
    const uint64_t room = uint64_t(ws.u32(hdr::kStackPointer)) - ws.u32(hdr::kHeapTop);
    if (!BuildLiteralValue(ws, text.data() + at, text.size() - at, room)) return 0;
    return DefineTransferredValue(ws, name) ? 1 : 0;
  }
  return -1;
}

// The host path of the transfer file a command names: a path typed as it
// stands, a name in its library's folder with ".atf" added.  Empty when the
// name has no host form.
std::string TransferFilePath(Workspace& ws, const CommandArguments& a) {
  std::string path;
  if (!CommandFilePath(ws, a, path)) return {};
  if (!(a.flags & cmdflag::kPathGiven)) path += ".atf";
  return path;
}

}  // namespace

int TransferOutCommand(Workspace& ws, const CommandArguments& a) {
  const std::string path = TransferFilePath(ws, a);
  if (path.empty()) return RefuseCommand(ws);
  std::optional<FileCommandScope> scope(std::in_place, ws);
  const std::vector<NameText> names =
      a.list.empty() ? EveryTransferableName(ws) : SplitWords(a.list.data(), a.list.size());
  std::vector<uint8_t> bytes;
  std::vector<NameText> notCopied;
  for (const NameText& name : names) {
    // An object IN would read back changed is reported, not written.
    const std::vector<uint8_t> text = TransferText(ws, 2, name, true);
    if (text.empty() || !TransferPageCarries(text))
      notCopied.push_back(name);
    else
      AppendTransferRecords(text, bytes);
  }
  // A server's workspace writes a transfer file that is the server's too:
  // an )IN of it marks the workspace it goes into.  The objects are read:
  // attentions are heard again, so that a wait of the write for the record
  // of such files (another process holds it) is stopped by one.
  scope.reset();
  const int error = WriteWorkspaceFileMarked(ws, path, bytes);
  if (error != 0) {
    if (error != -1) ReportFileError(ws, error);
    return command::kRefused;
  }
  PrintNameReport(ws, "not copied> ", notCopied);
  return command::kRan;
}

int ReadTransferObjects(Workspace& ws, const std::vector<uint8_t>& bytes,
                        const std::vector<NameText>& wanted, bool* definedAny) {
  std::vector<bool> used(wanted.size(), false);
  std::vector<NameText> notCopied;
  TransferRecordReader reader(bytes.data(), bytes.size());
  std::vector<uint8_t> text;
  int answer = command::kRan;
  for (;;) {
    const TransferRecordReader::Status status = reader.Next(&text);
    if (status == TransferRecordReader::Status::kEnd) break;
    if (status == TransferRecordReader::Status::kInvalid) {
      PrintCommandMessage(ws, "ws invalid");
      answer = command::kRefused;
      break;
    }
    const uint64_t room = uint64_t(ws.u32(hdr::kStackPointer)) - ws.u32(hdr::kHeapTop);
    if (text.size() + kLeastFreeAfterText > room) {
      PrintCommandMessage(ws, "ws full");
      answer = command::kRefused;
      break;
    }
    size_t nameEnd = 0;
    const NameText name = ObjectName(text, &nameEnd);
    if (!wanted.empty()) {
      const auto it = std::find(wanted.begin(), wanted.end(), name);
      if (name.empty() || it == wanted.end()) continue;
      used[size_t(it - wanted.begin())] = true;
    }
    // Numbers are scanned, and long names made, below the name-allocation
    // pointer, as while a line is read: nothing lies there now.
    ws.setU32(hdr::kNameAllocation, ws.u32(hdr::kStackPointer) & ~3u);
    const int defined = DefineTransferObject(ws, text, name, nameEnd);
    if (defined < 0) {
      PrintCommandMessage(ws, "data damaged");
      answer = command::kRefused;
      break;
    }
    if (defined > 0 && definedAny != nullptr) *definedAny = true;
    if (defined == 0) {
      // A name too long to be one is shown as it stands.
      notCopied.push_back(name.empty() ? NameText(text.begin() + 1, text.begin() + int64_t(nameEnd))
                                       : name);
    }
  }
  PrintNameReport(ws, "not copied> ", notCopied);
  if (answer != command::kRan) return answer;
  std::vector<NameText> missing;
  for (size_t i = 0; i < wanted.size(); ++i)
    if (!used[i]) missing.push_back(wanted[i]);
  PrintNameReport(ws, "not found> ", missing);
  return answer;
}

int TransferInCommand(Workspace& ws, const CommandArguments& a) {
  const std::string path = TransferFilePath(ws, a);
  if (path.empty()) return RefuseCommand(ws);
  // Looked at before the command holds attentions off: a wait for the
  // record (another process holds it) is stopped by an attention.
  const std::optional<std::string> origin = ServerThatMadeWorkspaceFile(ws, path);
  FileCommandScope scope(ws);
  std::vector<uint8_t> bytes;
  // No file larger than the workspace can hold objects that fit it.
  int32_t error = 0;
  const int read = WorkspaceFilesOf(ws).calls().ReadWhole(path, ws.size(), bytes, error);
  if (read == wsfile::kNotFound) {
    PrintCommandMessage(ws, "ws not found");
    return command::kRefused;
  }
  if (read != wsfile::kDone && error == EFBIG) {
    PrintCommandMessage(ws, "ws full");
    return command::kRefused;
  }
  if (read != wsfile::kDone) {
    ReportFileError(ws, error);
    return command::kRefused;
  }
  bool definedAny = false;
  const int answer = ReadTransferObjects(ws, bytes, SplitWords(a.list.data(), a.list.size()), &definedAny);
  // Objects brought in from a file a session on an interpreter server made
  // are that server's, its ⎕LX or the functions the workspace's own ⎕LX
  // runs: the workspace is marked as one loaded from such a file is.
  if (definedAny) MarkCopiedFromServerFile(ws, path, origin);
  return answer;
}

}  // namespace zelk
