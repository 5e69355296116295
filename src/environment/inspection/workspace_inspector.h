// What the inspection windows ask of a task's workspace: names looked up,
// their classes and value flags, a variable's value as an exchange array or
// formatted for display, a function's definition and an external function's
// declaration.  The windows ask only while the task waits for input (or
// check its state first), and never change the workspace through it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "environment/inspection/explorer_tree.h"

namespace zelk {

class APLTask;

// A value formatted for display: rows × columns internal characters, row
// after row.
struct DisplayMatrix {
  uint32_t rows = 0;
  uint32_t columns = 0;
  std::vector<uint8_t> cells;
};

// A definition's text and its time stamp.
struct DefinitionText {
  std::string text;  // host characters, CR between lines
  int year = 0;      // 0: no time stamp
  int month = 0, day = 0, hour = 0, minute = 0, second = 0;
};

class WorkspaceInspector {
 public:
  virtual ~WorkspaceInspector() = default;
  // The symbol of a name (internal characters), 0 when there is none.
  virtual intptr_t LookupSymbol(const std::string& internalName) = 0;
  // The name class (bit 7 while localised), 0 for no symbol.
  virtual int NameClass(intptr_t symbol) = 0;
  // 32 external, 128 locked.
  virtual int ValueFlags(intptr_t symbol) = 0;
  // The variable's value formatted for display: 0, or an APL error code.
  virtual int FetchVariable(intptr_t symbol, DisplayMatrix& out) = 0;
  // The same while the task's program is paused: it declines (4) a value
  // whose display form might not fit the free space with plenty to spare,
  // for running out of room there would be an error in the running program.
  virtual int FetchVariableWhileRunning(intptr_t symbol, DisplayMatrix& out) { return FetchVariable(symbol, out); }
  // A copy of the variable's value as an exchange array: false when the
  // symbol is no variable.
  virtual bool VariableValue(intptr_t symbol, std::vector<uint8_t>& out) = 0;
  // An external function's declaration (host characters), at most `limit`.
  virtual std::string ExternalDeclaration(intptr_t symbol, size_t limit) = 0;
  // A definition by name (host characters): -1 none or locked, 0 a
  // function or operator, 1 a variable.
  virtual int Definition(const std::string& hostName, DefinitionText& out) = 0;
  // Every named symbol of the workspace's user records, in table order.
  virtual std::vector<ExplorerSymbol> NamedSymbols() { return {}; }
};

struct WorkspaceDefinition;
// A definition as the workspace queries give it (internal characters, its
// packed time stamp) made into a DefinitionText: 0, or -1 for no text (and
// 1, without text, for a variable).
int DefinitionFromWorkspace(const WorkspaceDefinition& definition, DefinitionText& out);

// The inspector of a task of this process, reading its workspace while the
// task waits; null for a task it cannot reach.
std::unique_ptr<WorkspaceInspector> MakeWorkspaceInspector(APLTask* task);

}  // namespace zelk
