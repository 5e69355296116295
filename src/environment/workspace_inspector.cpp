// The inspector of a local task: names, classes, values, display forms and
// definitions read from the task's workspace.  The main thread holds the
// baton while the task waits, so the workspace is still; nothing here
// changes it beyond the free space a display form is laid out in.
#include "environment/workspace_inspector.h"

#include <cstring>

#include "app/apl_task_local.h"
#include "environment/editor_task_link.h"
#include "host/char_translation.h"
#include "interpreter/engine/format_matrix.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/stack.h"
#include "interpreter/sysfn/exchange_arrays.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace {

constexpr int kWsFull = 4;
constexpr int kDomain = 12;
constexpr int kValueError = 28;
constexpr uint32_t kLargestValueCopy = 64u << 20;
// A value followed while its program runs: at most this large, and shown
// only with this many times its size free, and this much more.
constexpr uint32_t kLargestWhileRunning = 1u << 20;
constexpr uint64_t kDisplayRoomFactor = 32;
constexpr uint64_t kDisplayRoomSpare = 64u << 10;

class LocalWorkspaceInspector : public WorkspaceInspector {
 public:
  explicit LocalWorkspaceInspector(APLTaskLocal& task) : task_(task), link_(MakeEditorTaskLink(&task)) {}

  intptr_t LookupSymbol(const std::string& internalName) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws || internalName.empty()) return 0;
    try {
      const NameField field = ParseNameAndLookup(
          *ws, reinterpret_cast<const uint8_t*>(internalName.data()), uint32_t(internalName.size()));
      return field.kind == NameField::kFound ? intptr_t(field.record) : 0;
    } catch (const RecoveryJump&) {
      return 0;
    }
  }

  int NameClass(intptr_t symbol) override {
    Workspace* ws = task_.GetWorkspace();
    return ws && Valid(*ws, symbol) ? ws->u8(symbol + symrec::kKind) : 0;
  }

  int ValueFlags(intptr_t symbol) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws || !Valid(*ws, symbol)) return 0;
    const uint32_t value = ws->u32(symbol + symrec::kValue);
    return value == 0 ? 0 : ws->u8(value + line::kFlagsByte) & (fnobj::kLocked | fnobj::kExternal);
  }

  int FetchVariable(intptr_t symbol, DisplayMatrix& out) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws || !Valid(*ws, symbol)) return kValueError;
    const uint8_t kind = ws->u8(symbol + symrec::kKind) & symrec::kKindMask;
    if (kind != symkind::kVariable && kind != symkind::kFixedSystemVariable) return kDomain;
    if (ws->u32(symbol + symrec::kValue) == 0) return kValueError;
    try {
      CharacterMatrix matrix = FormatValueAsMatrix(*ws, symbol + symrec::kValue, false);
      out.rows = matrix.lines;
      out.columns = matrix.width;
      out.cells = std::move(matrix.text);
      return 0;
    } catch (const RecoveryJump&) {
      return kWsFull;
    }
  }

  int FetchVariableWhileRunning(intptr_t symbol, DisplayMatrix& out) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws || !Valid(*ws, symbol)) return kValueError;
    const uint32_t value = ws->u32(symbol + symrec::kValue);
    if (value == 0) return kValueError;
    // The value's whole size (its items too) bounds its display form: no
    // element shows in more than 16 characters a byte (a packed boolean)
    // and no item's block in more than its exchange form's share of it.
    std::vector<uint8_t> copy;
    if (FlattenArrayInto(*ws, value, copy, kLargestWhileRunning) != 0) return kWsFull;
    const uint64_t room = uint64_t(StackPointer(*ws)) - ws->u32(hdr::kHeapTop);
    if (room < kDisplayRoomFactor * copy.size() + kDisplayRoomSpare) return kWsFull;
    return FetchVariable(symbol, out);
  }

  bool VariableValue(intptr_t symbol, std::vector<uint8_t>& out) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws || !Valid(*ws, symbol)) return false;
    const uint8_t kind = ws->u8(symbol + symrec::kKind) & symrec::kKindMask;
    const uint32_t value = ws->u32(symbol + symrec::kValue);
    // A label's value is its line number, kept apart: no variable here.
    if (kind != symkind::kVariable || value == 0) return false;
    return FlattenArrayInto(*ws, value, out, kLargestValueCopy) == 0;
  }

  std::string ExternalDeclaration(intptr_t, size_t) override { return {}; }

  int Definition(const std::string& hostName, DefinitionText& out) override {
    out = DefinitionText{};
    if (!link_) return -1;
    std::string internal;
    const int result = link_->GetDefinition(hostName, internal);
    if (result != 0 || internal.empty()) return result == 0 ? -1 : result;
    out.text = InternalToHostString(internal);
    return 0;
  }

  std::vector<ExplorerSymbol> NamedSymbols() override {
    std::vector<ExplorerSymbol> symbols;
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return symbols;
    const uint32_t records = ws->u16(hdr::kUserRecordCount);
    for (uint32_t i = 0; i < records; ++i) {
      const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * i;
      const uint8_t length = ws->u8(record + symrec::kNameLength);
      if (length == 0) continue;
      ExplorerSymbol symbol;
      symbol.symbol = intptr_t(record);
      symbol.name = InternalToHostString(NameOf(*ws, record, length));
      symbol.nameClass = ws->u8(record + symrec::kKind);
      symbol.valueFlags = ValueFlags(record);
      symbols.push_back(std::move(symbol));
    }
    return symbols;
  }

 private:
  // A record of the table: the fixed records and the user records.
  static bool Valid(const Workspace& ws, intptr_t symbol) {
    const int64_t end = hdr::kUserRecords + symrec::kRecordBytes * ws.u16(hdr::kUserRecordCount);
    return symbol >= hdr::kFixedRecords && symbol < end && (symbol - hdr::kFixedRecords) % symrec::kRecordBytes == 0;
  }

  static std::string NameOf(Workspace& ws, int64_t record, uint8_t length) {
    std::string name;
    const uint32_t nameWord = ws.u32(record + symrec::kNameWord);
    if (length <= symrec::kShortNameLength) {
      for (int i = 0; i < length; ++i) name += char(uint8_t(nameWord >> (16 - 8 * i)));
    } else {
      const uint8_t* text = ws.at(int64_t(nameWord) + nameobj::kCharacters, length);
      name.assign(reinterpret_cast<const char*>(text), length);
    }
    return name;
  }

  APLTaskLocal& task_;
  std::unique_ptr<EditorTaskLink> link_;
};

}  // namespace

std::unique_ptr<WorkspaceInspector> MakeWorkspaceInspector(APLTask* task) {
  if (auto* local = dynamic_cast<APLTaskLocal*>(task)) return std::make_unique<LocalWorkspaceInspector>(*local);
  return nullptr;
}

}  // namespace zelk
