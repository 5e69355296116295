// The remote task's editor link and inspector.  The server answers from
// the same workspace queries a local task's windows use, so the windows see
// the same answers either way; what cannot be asked (the server computes,
// the link is lost) answers as for no such name.
#include "environment/inspection/remote_task_links.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "app/apl_task_remote.h"
#include "environment/inspection/explorer_tree.h"
#include "host/exchange/char_translation.h"
#include "interpreter/commands/workspace_queries.h"
#include "interpreter/engine/format_matrix.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/apl_link.h"

namespace zelk {

namespace {

class RemoteEditorTaskLink : public EditorTaskLink {
 public:
  explicit RemoteEditorTaskLink(APLTaskRemote& task) : task_(task) {}

  int GetDefinition(const std::string& hostName, std::string& internalText) override {
    uint32_t time = 0, date = 0;
    return task_.RemoteDefinition(hostName, internalText, time, date);
  }

  int Fix(const std::string& hostText, bool isVariable, int32_t& errorLine, const std::string& hostName) override {
    return task_.RemoteFix(hostText, isVariable, errorLine, hostName);
  }

  int GetStopLines(const std::string& hostName, std::vector<uint8_t>& flags) override {
    return task_.RemoteStopLines(hostName, flags);
  }

  int SetStopLine(const std::string& hostName, int32_t line, bool on) override {
    return task_.RemoteSetStopLine(hostName, line, on);
  }

  // The link has no question for it: the server's own fix refuses a
  // function in use.
  bool OnStateIndicator(const std::string&) override { return false; }

  int NameClass(const std::string& hostName) override {
    const int32_t symbol = task_.RemoteFindSymbol(HostToInternalString(hostName));
    return symbol == 0 ? -1 : task_.RemoteSymbolInt(link_code::kGetNameClass, symbol);
  }

  std::vector<std::string> Names(int nameClass) override {
    std::vector<std::string> names;
    for (const std::string& name : task_.RemoteNames(nameClass)) names.push_back(InternalToHostString(name));
    std::sort(names.begin(), names.end());
    return names;
  }

 private:
  APLTaskRemote& task_;
};

class RemoteWorkspaceInspector : public WorkspaceInspector {
 public:
  explicit RemoteWorkspaceInspector(APLTaskRemote& task) : task_(task) {}

  intptr_t LookupSymbol(const std::string& internalName) override { return task_.RemoteFindSymbol(internalName); }

  int NameClass(intptr_t symbol) override { return task_.RemoteSymbolInt(link_code::kGetNameClass, Handle(symbol)); }

  int ValueFlags(intptr_t symbol) override {
    return task_.RemoteSymbolInt(link_code::kGetValueFlags, Handle(symbol));
  }

  // The server sends the value; its display form is laid out here by the
  // same formatter a local variable's goes through.
  int FetchVariable(intptr_t symbol, DisplayMatrix& out) override {
    std::vector<uint8_t> value;
    if (const int code = task_.RemoteVariableValue(Handle(symbol), value); code != 0) return code;
    CharacterMatrix matrix;
    if (const int code = ExchangeArrayDisplayMatrix(value, InterpreterVocabulary(), matrix); code != 0) return code;
    out.rows = matrix.lines;
    out.columns = matrix.width;
    out.cells = std::move(matrix.text);
    return 0;
  }

  bool VariableValue(intptr_t symbol, std::vector<uint8_t>& out) override {
    return task_.RemoteVariableValue(Handle(symbol), out) == 0;
  }

  std::string ExternalDeclaration(intptr_t symbol, size_t limit) override {
    std::string text = task_.RemoteSymbolText(link_code::kGetExternalDeclaration, Handle(symbol));
    if (limit == 0) return {};
    if (text.size() > limit - 1) text.resize(limit - 1);
    return text;
  }

  int Definition(const std::string& hostName, DefinitionText& out) override {
    WorkspaceDefinition definition;
    definition.code = task_.RemoteDefinition(hostName, definition.text, definition.time, definition.date);
    return DefinitionFromWorkspace(definition, out);
  }

  std::vector<ExplorerSymbol> NamedSymbols() override {
    std::vector<ExplorerSymbol> symbols;
    for (int32_t handle : task_.RemoteSymbols()) {
      ExplorerSymbol symbol;
      symbol.symbol = handle;
      symbol.name = InternalToHostString(task_.RemoteSymbolText(link_code::kGetSymbolName, handle));
      symbol.nameClass = task_.RemoteSymbolInt(link_code::kGetNameClass, handle);
      symbol.valueFlags = task_.RemoteSymbolInt(link_code::kGetValueFlags, handle);
      symbols.push_back(std::move(symbol));
    }
    return symbols;
  }

 private:
  // A handle is the server's offset: one that does not fit is no symbol.
  static int32_t Handle(intptr_t symbol) {
    return symbol > 0 && symbol <= INT32_MAX ? int32_t(symbol) : 0;
  }

  APLTaskRemote& task_;
};

}  // namespace

std::unique_ptr<EditorTaskLink> MakeRemoteEditorTaskLink(APLTaskRemote& task) {
  return std::make_unique<RemoteEditorTaskLink>(task);
}

std::unique_ptr<WorkspaceInspector> MakeRemoteWorkspaceInspector(APLTaskRemote& task) {
  return std::make_unique<RemoteWorkspaceInspector>(task);
}

}  // namespace zelk
