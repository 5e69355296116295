// Defined functions as text: ⎕FX fixes a function from rows of text by
// feeding them to the engine's definition mode, quietly, as if they had been
// typed after a ∇; ⎕CR lists a function's lines back as text.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

namespace zelk {

class Workspace;

// One row of a definition's text; no value for an item that is not text.
using DefinitionRow = std::optional<std::vector<uint8_t>>;

// What a fixer of copied definitions asks beyond what ⎕FX does.
struct DefinitionReplacing {
  // A group, and a function the state indicator holds, give way to the
  // new function too (the caller marks the levels of the old one damaged).
  bool anyValue = false;
  // The definition goes to the name as the running code sees it (its
  // local value where a function localises it), as ⎕FX and ⎕NA fix names,
  // rather than to the name's outermost binding, where the system commands,
  // the transfer form and the editor fix them.
  bool visible = false;
  // Set when a row was refused because it did not tokenize: that error's
  // code (WS FULL, SYMBOL TABLE FULL, ...); 0 for any other refusal.
  uint16_t rowError = 0;
  // Set when a row was refused for want of a line number: the function
  // already has its last line, 9999.
  bool linesRunOut = false;
  // An attention stops the fixing with INTERRUPT as the rows are fed, the
  // name left as it was: for a system function, whose statement an
  // attention may end, not for a command that copies many definitions.
  bool attend = false;
};

// Fixes the function the rows define, locked when asked: in the name's
// outermost binding, or in the one the running code sees when `replacing`
// asks for it.  Returns -1 when
// it was fixed (its symbol record then in *record), else the index of the
// row refused (from 0): nothing was fixed, and whatever the name held
// before is as it was.
int64_t FixDefinitionFromText(Workspace& ws, const std::vector<DefinitionRow>& rows, bool lock,
                              int64_t* record, DefinitionReplacing* replacing = nullptr);

// The same for rows that must define the function `name` names, where a
// global variable of that name gives way to the function only once the rows
// are fixed: refused rows, or rows that define another name, leave it as it
// was.  Returns -2, fixing nothing, when `name` is no name or holds anything
// but a variable, a function or no value (or a group, with `anyValue`).
int64_t FixDefinitionReplacingVariable(Workspace& ws, const std::vector<DefinitionRow>& rows,
                                       bool lock, const std::vector<uint8_t>& name,
                                       int64_t* record, DefinitionReplacing* replacing = nullptr);

// The lines of the function whose symbol record is given, header first, as
// the line lister writes them; nothing for a locked function.
std::vector<std::vector<uint8_t>> FunctionLinesAsText(Workspace& ws, int64_t record);
// The same without raising: false, with no lines, when a line finds no
// room above the heap top.
// With `attend`, an attention stops the listing with INTERRUPT.
bool ListFunctionLines(Workspace& ws, int64_t record, std::vector<std::vector<uint8_t>>* lines,
                       bool attend = false);
// The lines of the function object given, locked or not (an overlay package
// carries a locked function's text, which only it reads back): the first
// raises WS FULL, the second answers false, when a line finds no room.
std::vector<std::vector<uint8_t>> FunctionRowsAsText(Workspace& ws, uint32_t function);
bool ListFunctionObjectLines(Workspace& ws, uint32_t function,
                             std::vector<std::vector<uint8_t>>* lines, bool attend = false);

// The time and packed date a function's header object holds after its
// tokens; false when it has none.
bool FunctionTimeStamp(const Workspace& ws, uint32_t function, uint32_t* time, uint32_t* date);

// The two one-line layouts of a function for the transfer form, from its
// symbol record and the name to write; nothing for a locked function.
//   kMatrix: F and the name, a blank, 2, the row count, the row width, each
//     followed by a blank, then the rows of ⎕CR's matrix one after another;
//   kExpression: ⎕FX, then each line between quotes (quotes doubled), the
//     quoted lines separated by blanks; with `named`, F, the name and a
//     blank come first.
enum class TransferLayout { kMatrix, kExpression };
std::vector<uint8_t> FunctionTransferText(Workspace& ws, int64_t record, TransferLayout layout,
                                          const std::vector<uint8_t>& name, bool named);

// Appends the decimal digits of a count.
void AppendCount(std::vector<uint8_t>& text, uint64_t n);

void QuadFx(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadFxDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadCr(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadCrDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
