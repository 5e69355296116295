// The inspector of a local task: names, classes, values, display forms and
// definitions read from the task's workspace.  The main thread holds the
// baton while the task waits, so the workspace is still; nothing here
// changes it beyond the free space a display form is laid out in.
#include "environment/inspection/workspace_inspector.h"

#include <cstring>

#include "app/apl_task_local.h"
#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "base/error_codes.h"
#include "environment/inspection/remote_task_links.h"
#include "host/exchange/char_translation.h"
#include "interpreter/commands/workspace_queries.h"
#include "interpreter/engine/format_matrix.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/stack.h"
#include "interpreter/sysfn/exchange_arrays.h"
#include "interpreter/sysfn/name_services.h"

namespace zelk {

namespace {

constexpr uint32_t kLargestValueCopy = 64u << 20;
// A value followed while its program runs: at most this large, and shown
// only with this many times its size free, and this much more.
constexpr uint32_t kLargestWhileRunning = 1u << 20;
constexpr uint64_t kDisplayRoomFactor = 32;
constexpr uint64_t kDisplayRoomSpare = 64u << 10;

class LocalWorkspaceInspector : public WorkspaceInspector {
 public:
  explicit LocalWorkspaceInspector(APLTaskLocal& task) : task_(task) {}

  intptr_t LookupSymbol(const std::string& internalName) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return 0;
    return intptr_t(FindSymbolRecord(*ws, reinterpret_cast<const uint8_t*>(internalName.data()),
                                     uint32_t(internalName.size())));
  }

  int NameClass(intptr_t symbol) override {
    Workspace* ws = task_.GetWorkspace();
    return ws ? SymbolNameClass(*ws, symbol) : 0;
  }

  int ValueFlags(intptr_t symbol) override {
    Workspace* ws = task_.GetWorkspace();
    return ws ? SymbolValueFlags(*ws, symbol) : 0;
  }

  int FetchVariable(intptr_t symbol, DisplayMatrix& out) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws || !Valid(*ws, symbol)) return errc::kValue;
    const uint8_t kind = ws->u8(symbol + symrec::kKind) & symrec::kKindMask;
    if (kind != symkind::kVariable && kind != symkind::kFixedSystemVariable) return errc::kDomain;
    if (ws->u32(symbol + symrec::kValue) == 0) return errc::kValue;
    try {
      CharacterMatrix matrix = FormatValueAsMatrix(*ws, symbol + symrec::kValue, false);
      out.rows = matrix.lines;
      out.columns = matrix.width;
      out.cells = std::move(matrix.text);
      return 0;
    } catch (const RecoveryJump&) {
      return errc::kWsFull;
    }
  }

  int FetchVariableWhileRunning(intptr_t symbol, DisplayMatrix& out) override {
    Workspace* ws = task_.GetWorkspace();
    if (!ws || !Valid(*ws, symbol)) return errc::kValue;
    const uint32_t value = ws->u32(symbol + symrec::kValue);
    if (value == 0) return errc::kValue;
    // The value's whole size (its items too) bounds its display form: no
    // element shows in more than 16 characters a byte (a packed boolean)
    // and no item's block in more than its exchange form's share of it.
    std::vector<uint8_t> copy;
    if (FlattenArrayInto(*ws, value, copy, kLargestWhileRunning) != 0) return errc::kWsFull;
    const uint64_t room = uint64_t(StackPointer(*ws)) - ws->u32(hdr::kHeapTop);
    if (room < kDisplayRoomFactor * copy.size() + kDisplayRoomSpare) return errc::kWsFull;
    return FetchVariable(symbol, out);
  }

  bool VariableValue(intptr_t symbol, std::vector<uint8_t>& out) override {
    Workspace* ws = task_.GetWorkspace();
    return ws && VariableExchangeArray(*ws, symbol, out, kLargestValueCopy) == 0;
  }

  std::string ExternalDeclaration(intptr_t symbol, size_t limit) override {
    Workspace* ws = task_.GetWorkspace();
    return ws ? ExternalDeclarationText(*ws, symbol, limit) : std::string();
  }

  int Definition(const std::string& hostName, DefinitionText& out) override {
    out = DefinitionText{};
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return -1;
    return DefinitionFromWorkspace(DefinitionOfName(*ws, hostName, task_.GetFrontEnd().runtimeMode), out);
  }

  std::vector<ExplorerSymbol> NamedSymbols() override {
    std::vector<ExplorerSymbol> symbols;
    Workspace* ws = task_.GetWorkspace();
    if (!ws) return symbols;
    for (int64_t record = NextUsedSymbol(*ws, 0); record != 0; record = NextUsedSymbol(*ws, record)) {
      ExplorerSymbol symbol;
      symbol.symbol = intptr_t(record);
      symbol.name = InternalToHostString(SymbolNameOf(*ws, record));
      symbol.nameClass = SymbolNameClass(*ws, record);
      symbol.valueFlags = SymbolValueFlags(*ws, record);
      symbols.push_back(std::move(symbol));
    }
    return symbols;
  }

 private:
  static bool Valid(const Workspace& ws, intptr_t symbol) { return IsUsedSymbolRecord(ws, symbol); }

  APLTaskLocal& task_;
};

}  // namespace

int DefinitionFromWorkspace(const WorkspaceDefinition& definition, DefinitionText& out) {
  out = DefinitionText{};
  if (definition.code != 0 || definition.text.empty()) return definition.code == 0 ? -1 : definition.code;
  out.text = InternalToScreenString(definition.text);
  // The time of day in milliseconds and the date as month × 10000 + day ×
  // 100 + two-digit year; no time, no stamp.
  if (definition.time != 0) {
    const uint32_t seconds = definition.time / 1000;
    out.hour = int(seconds / 3600);
    out.minute = int(seconds / 60 % 60);
    out.second = int(seconds % 60);
    const int twoDigits = int(definition.date % 100);
    out.year = twoDigits > 70 ? 1900 + twoDigits : 2000 + twoDigits;
    out.month = int(definition.date / 10000);
    out.day = int(definition.date / 100 % 100);
  }
  return 0;
}

std::unique_ptr<WorkspaceInspector> MakeWorkspaceInspector(APLTask* task) {
  if (auto* local = dynamic_cast<APLTaskLocal*>(task)) return std::make_unique<LocalWorkspaceInspector>(*local);
  if (auto* remote = dynamic_cast<APLTaskRemote*>(task)) return MakeRemoteWorkspaceInspector(*remote);
  return nullptr;
}

}  // namespace zelk
