// The editor's link to a local task: definitions, fixing and stops read and
// written in the task's workspace.  The main thread holds the baton while
// the task waits for input, so the workspace is still.
#include "environment/editor_task_link.h"

#include <algorithm>
#include <cstring>

#include "app/apl_task_local.h"
#include "app/front_end.h"
#include "base/charset.h"
#include "host/char_translation.h"
#include "interpreter/commands/name_listings.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/host_name_services.h"
#include "interpreter/sysfn/name_services.h"
#include "interpreter/sysfn/object_from_host_text.h"

namespace zelk {

namespace {

std::vector<uint8_t> InternalOf(const std::string& host) {
  std::vector<uint8_t> out;
  out.reserve(host.size());
  for (char c : host) out.push_back(HostToInternalChar(uint8_t(c)));
  return out;
}

class LocalEditorTaskLink : public EditorTaskLink {
 public:
  explicit LocalEditorTaskLink(APLTaskLocal& task) : task_(task) {}

  int GetDefinition(const std::string& hostName, std::string& internalText) override {
    internalText.clear();
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return -1;
    const bool runtime = task_.GetFrontEnd().runtimeMode;
    std::vector<uint8_t> name = InternalOf(hostName);
    try {
      NameField field = ParseNameAndLookup(*ws, name.data(), uint32_t(name.size()));
      if (field.kind == NameField::kUnknown || field.kind == NameField::kEmpty) return 0;
      if (field.kind != NameField::kFound) return -1;
      const uint8_t kind = ws->u8(field.record + symrec::kKind) & symrec::kKindMask;
      if (kind == symkind::kUndefined) return 0;
      if (IsDefinedFunctionKind(kind)) {
        const uint32_t function = ws->u32(field.record + symrec::kValue);
        if (function == 0) return 0;
        // An application's functions are not shown.
        if (runtime || (ws->u8(function + line::kFlagsByte) & fnobj::kLocked)) return -1;
        std::vector<std::vector<uint8_t>> lines;
        if (!ListFunctionLines(*ws, field.record, &lines)) return -1;
        for (size_t i = 0; i < lines.size(); ++i) {
          if (i) internalText += '\r';
          internalText.append(lines[i].begin(), lines[i].end());
        }
        return 0;
      }
      // A variable is listed only when it holds a character matrix: its
      // name on the first line, then its rows without trailing blanks.
      if (kind != symkind::kVariable) return -1;
      const HostListing listing = ListObjectForHost(*ws, name.data(), uint32_t(name.size()));
      if (listing.code != HostListing::kListed || listing.kind != hosttext::kVariable) return -1;
      internalText.assign(listing.text.begin(), listing.text.end());
      return 1;
    } catch (const RecoveryJump&) {
      return -1;
    }
  }

  int Fix(const std::string& hostText, bool isVariable, int32_t& errorLine, const std::string& hostName) override {
    errorLine = -1;
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return 68;
    if (isVariable) return FixVariable(*ws, hostText, errorLine);
    if (task_.GetFrontEnd().runtimeMode) return 24;  // an application's functions stay as they are
    std::vector<DefinitionRow> rows;
    size_t start = 0;
    while (start <= hostText.size()) {
      size_t end = hostText.find('\r', start);
      if (end == std::string::npos) end = hostText.size();
      std::vector<uint8_t> row = InternalOf(hostText.substr(start, end - start));
      rows.emplace_back(std::move(row));
      start = end + 1;
    }
    try {
      int64_t record = 0;
      const int64_t refused = FixDefinitionReplacingVariable(*ws, rows, false, InternalOf(hostName), &record);
      if (refused == -1) return 0;
      if (refused == -2) return 11;
      errorLine = int32_t(refused);
      return 12;
    } catch (const RecoveryJump&) {
      return 4;
    }
  }

  int GetStopLines(const std::string& hostName, std::vector<uint8_t>& flags) override {
    uint32_t function = 0;
    int result = FunctionOf(hostName, function);
    std::fill(flags.begin(), flags.end(), uint8_t(0));
    if (result != 0) return result;
    Workspace& ws = *task_.GetWorkspace();
    size_t n = 0;
    for (uint32_t l = ws.u32(function + fnobj::kNextLine); l != 0; l = ws.u32(l + fnobj::kNextLine)) {
      if (++n >= flags.size()) return 20;
      flags[n] = (ws.u8(l + line::kFlagsByte) & fnobj::kStopped) ? 1 : 0;
    }
    return 0;
  }

  int SetStopLine(const std::string& hostName, int32_t number, bool on) override {
    uint32_t function = 0;
    int result = FunctionOf(hostName, function);
    if (result != 0) return result;
    Workspace& ws = *task_.GetWorkspace();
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
    return 40;
  }

  bool OnStateIndicator(const std::string& hostName) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws || hostName.empty()) return false;
    std::vector<uint8_t> name = InternalOf(hostName);
    try {
      NameField field = ParseNameAndLookup(*ws, name.data(), uint32_t(name.size()));
      return field.kind == NameField::kFound && FunctionOnStateIndicator(*ws, uint16_t(TokenOfRecord(field.record)));
    } catch (const RecoveryJump&) {
      return false;
    }
  }

  int NameClass(const std::string& hostName) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return -1;
    std::vector<uint8_t> name = InternalOf(hostName);
    try {
      NameField field = ParseNameAndLookup(*ws, name.data(), uint32_t(name.size()));
      if (field.kind != NameField::kFound) return -1;
      return ws->u8(field.record + symrec::kKind);
    } catch (const RecoveryJump&) {
      return -1;
    }
  }

  std::vector<std::string> Names(int nameClass) override {
    std::vector<std::string> names;
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return names;
    const uint8_t classes[2] = {nameClass == 1 ? nameclass::kVariable : nameclass::kFunction,
                                nameClass == 1 ? nameclass::kNone : nameclass::kOperator};
    try {
      for (uint8_t wanted : classes) {
        if (wanted == nameclass::kNone) continue;
        for (const std::vector<uint8_t>& name : ListedNames(*ws, wanted, ListingRange{})) {
          std::string host;
          for (uint8_t c : name) host += char(InternalToHostChar(c));
          names.push_back(std::move(host));
        }
      }
    } catch (const RecoveryJump&) {
    }
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  // The first line names the variable; the lines after it become the rows
  // of a character matrix.  A text without a name line, or a name that
  // holds a function, is refused at line 0.
  static int FixVariable(Workspace& ws, const std::string& hostText, int32_t& errorLine) {
    std::vector<uint8_t> text;
    text.reserve(hostText.size());
    for (char c : hostText) text.push_back(c == '\r' ? ch::kNewline : HostToInternalChar(uint8_t(c)));
    try {
      int64_t record = 0;
      const uint16_t code = DefineObjectFromHostText(ws, text, hosttext::kVariable, &record);
      constexpr uint16_t kNameRefused = 8;
      if (code == kNameRefused) errorLine = 0;
      return code;
    } catch (const RecoveryJump&) {
      return 4;
    }
  }

  // The function object of a name: 0, or 40 unknown, 12 no defined
  // function, 84 locked.
  int FunctionOf(const std::string& hostName, uint32_t& function) {
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return 40;
    std::vector<uint8_t> name = InternalOf(hostName);
    try {
      NameField field = ParseNameAndLookup(*ws, name.data(), uint32_t(name.size()));
      if (field.kind != NameField::kFound) return 40;
      const uint8_t kind = ws->u8(field.record + symrec::kKind) & symrec::kKindMask;
      function = ws->u32(field.record + symrec::kValue);
      if (!IsDefinedFunctionKind(kind) || function == 0) return 12;
      if (ws->u8(function + line::kFlagsByte) & fnobj::kLocked) return 84;
      return 0;
    } catch (const RecoveryJump&) {
      return 40;
    }
  }

  APLTaskLocal& task_;
};

}  // namespace

std::unique_ptr<EditorTaskLink> MakeEditorTaskLink(APLTask* task) {
  if (auto* local = dynamic_cast<APLTaskLocal*>(task)) return std::make_unique<LocalEditorTaskLink>(*local);
  return nullptr;
}

}  // namespace zelk
