// What the environment's windows ask of a workspace that waits for input:
// names counted and listed, definitions with their time stamps, fixing an
// edited text, stop lines, the symbol table walked and looked up, a
// symbol's class, value flags and value, the state indicator, ⎕LX and the
// library mount table.  A task of this process answers its own windows
// with these, and an interpreter server answers its client with the same,
// so the two never differ.
//
// Names and texts the editor sends come in host characters (the screen set
// of the default pair, which has every character of the interpreter);
// definitions go back in internal characters, lines separated by CR.  A symbol is the
// offset of its record in the workspace: whatever the caller hands in is
// checked with IsUsedSymbolRecord before it is read.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk {

class Workspace;
struct Vocabulary;
struct CharacterMatrix;

// --- symbols -------------------------------------------------------------------------

// Whether `record` is a symbol record of the table (a fixed system-variable
// record or a user record: aligned on a record, inside the table) in use
// (its name length is not 0).
bool IsUsedSymbolRecord(const Workspace& ws, int64_t record);
// The record of a name (internal characters), 0 when there is none.
int64_t FindSymbolRecord(Workspace& ws, const uint8_t* name, uint32_t length);
// The next user record in use after `after` (0: the first), 0 at the end.
int64_t NextUsedSymbol(const Workspace& ws, int64_t after);
// The number of user records.
uint32_t SymbolRecordCount(const Workspace& ws);
// The name of a record in use (internal characters); empty for another.
std::string SymbolNameOf(const Workspace& ws, int64_t record);
// The kind byte (bit 7 while localised), 0 for no record.
int SymbolNameClass(const Workspace& ws, int64_t record);
// The value's flags that matter outside: 32 external, 128 locked.
int SymbolValueFlags(const Workspace& ws, int64_t record);
// Whether the record is a variable whose value can be shown as a chart.
bool SymbolIsChartable(const Workspace& ws, int64_t record);
// The type word of a variable's value (element type, 0, rank × 4; a
// character matrix is 0x8000B), 0 for anything else.
uint32_t VariableTypeWord(const Workspace& ws, int64_t record);
// A copy of a variable's value as an exchange array, at most `room` bytes:
// 0, 28 (VALUE ERROR) when the record holds no variable's value, 4 (WS
// FULL) when the copy would be larger.
int VariableExchangeArray(const Workspace& ws, int64_t record, std::vector<uint8_t>& out, uint32_t room);
// An external function's declaration in host characters, at most
// room − 1 of them; empty when the record holds none.
std::string ExternalDeclarationText(const Workspace& ws, int64_t record, size_t room);
// The display form of a value that came as an exchange array (from another
// workspace, an interpreter server's): laid out by the same formatter as a
// workspace's own variables, in a clear workspace made for it and dropped
// after.  0, 4 (WS FULL) when it is too large to lay out, 11 (DOMAIN ERROR)
// when the bytes are no sound array.
int ExchangeArrayDisplayMatrix(const std::vector<uint8_t>& array, const Vocabulary& vocabulary,
                               CharacterMatrix& out);

// --- names and definitions -----------------------------------------------------------

// The host name classes: 0 the functions and operators that can be shown,
// 1 the variables that hold a character matrix.  The count, and the
// longest name's length.
uint32_t CountNamesOfClass(Workspace& ws, int nameClass, uint32_t& longest);
// The names of the same classes in host characters, sorted: what the edit
// dialog lists, every name of which the editor opens.
std::vector<std::string> SortedNamesOfClass(Workspace& ws, int nameClass);

struct WorkspaceDefinition {
  // -1 an invalid, locked or hidden name; 0 a function or operator (or a
  // name without a value, with no text); 1 a character-matrix variable.
  int code = -1;
  std::string text;  // internal characters, CR between lines
  // The function's time stamp: milliseconds after midnight and month ×
  // 10000 + day × 100 + two-digit year; both 0 when there is none.
  uint32_t time = 0;
  uint32_t date = 0;
};
// `hidden`: an application's functions are not shown.
WorkspaceDefinition DefinitionOfName(Workspace& ws, const std::string& hostName, bool hidden);

// Fixes an edited text (host characters, CR between lines): 0 fixed, 4 WS
// FULL, 11/12 refused (the line in errorLine), 20 a function longer than
// its last line number allows (the first line past it in errorLine), 24 a
// function while `hidden`, another code from the definer.  A variable's text names it on
// its first line.
int FixEditedText(Workspace& ws, const std::string& hostText, bool isVariable, const std::string& hostName,
                  bool hidden, int32_t& errorLine);

// The defined function of a name: 0 (the object in `function`), 40 an
// unknown name, 12 not a defined function, 84 a locked one.
int DefinedFunctionOfName(Workspace& ws, const std::string& hostName, uint32_t& function);
// Byte n of `flags` becomes 1 for each line n (from 1) with a stop, up to
// flags.size() − 1: 0, 20 when the function has more lines, or the code of
// DefinedFunctionOfName.
int StopLineFlags(Workspace& ws, const std::string& hostName, std::vector<uint8_t>& flags);
// Sets or clears the stop on a line (from 1): 0, 40 no such line, or the
// code of DefinedFunctionOfName.
int SetStopLineFlag(Workspace& ws, const std::string& hostName, int32_t line, bool on);
// Whether the function of a name is suspended or pendent.
bool NameOnStateIndicator(Workspace& ws, const std::string& hostName);
// The class byte of a name, -1 when it is unknown.
int NameClassOfName(Workspace& ws, const std::string& hostName);

// --- the rest ------------------------------------------------------------------------

bool HasLatentExpression(const Workspace& ws);
// The state indicator's listing in host characters, CR after each entry;
// none when the workspace has no room to format it.
std::optional<std::string> StateIndicatorHostText(Workspace& ws, int first, int options, bool flag,
                                                  int translationPair);
// The library mount table, ten blank-padded entries of its row width.
std::string MountTableText(Workspace& ws);
// Replaces the mount table: false (nothing changed) unless `table` is
// exactly the table's size.
bool ReplaceMountTable(Workspace& ws, const std::string& table);

}  // namespace zelk
