// The system commands' routines: the session settings
// (ORIGIN, DIGITS, WIDTH, CS, SYMBOLS, TABS), the clock (TIME) and the
// workspace's name (WSID, SWSID).  Every routine takes the arguments the
// command entry read (command_entry.h) and returns what the entry returns.
#pragma once

#include <cstdint>

#include "interpreter/engine/command_entry.h"

namespace zelk {

class Workspace;

int ReportOrigin(Workspace& ws, const CommandArguments& a);
int SetOrigin(Workspace& ws, const CommandArguments& a);
int ReportDigits(Workspace& ws, const CommandArguments& a);
int SetDigits(Workspace& ws, const CommandArguments& a);
int ReportWidth(Workspace& ws, const CommandArguments& a);
int SetWidth(Workspace& ws, const CommandArguments& a);
int ReportCharacterSet(Workspace& ws, const CommandArguments& a);
int SetCharacterSet(Workspace& ws, const CommandArguments& a);

// SYMBOLS: "IS n, USED u"; SYMBOLS n resizes the symbol table of a
// workspace that holds no names.
int ReportSymbolCount(Workspace& ws, const CommandArguments& a);
int SetSymbolTableSize(Workspace& ws, const CommandArguments& a);

// TABS: "ARE" and the stops; TABS k sets every k-th column, TABS a b c the
// columns given.  Stops are only ever added.
int ReportTabStops(Workspace& ws, const CommandArguments& a);
int SetTabStops(Workspace& ws, const CommandArguments& a);

// TIME: reads the clock into the header's time stamp and prints it.
int PrintTime(Workspace& ws, const CommandArguments& a);
// What TIME does, which DROP does too once the file is gone: the clock's
// reading becomes the header's time stamp and is printed with a line end
// (the text keeps the reading's full year).
void StampAndPrintTime(Workspace& ws);

// WSID and SWSID.
int ReportWorkspaceId(Workspace& ws, const CommandArguments& a);
int SetWorkspaceIdCommand(Workspace& ws, const CommandArguments& a);
// Gives the workspace the library number, name and key the entry read; the
// front end hears of it unless the command is silent.
void SetWorkspaceId(Workspace& ws, const CommandArguments& a);
// The short name (header 6): what follows the full name's last : \ or /, at
// most 11 characters, blank padded.
void SetWorkspaceNames(Workspace& ws);

}  // namespace zelk
