// The state indicator shown and cleared: SI, SIV and SINL (with each
// level's localised names), SIS (with each level's statement and a caret
// under its point of execution), SICL, RESET and SIC, and niladic ⎕SI.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "interpreter/engine/command_entry.h"

namespace zelk {

class Workspace;

// What a display adds to each entry.
namespace simode {
constexpr uint8_t kNames = 1;       // the level's localised names
constexpr uint8_t kStatements = 4;  // the statement and its caret; no suspension mark
}  // namespace simode

constexpr int32_t kAllLevels = 0x7FFFFFFF;

// Writes the newest `levels` entries to the session, or, with `capture`,
// appends them there (one line end after each entry).  Each entry is the
// function's name, its line number in brackets and, for a suspended level,
// "*", padded with blanks to the next multiple of 8; an entry is moved to a
// new line where it would pass the print width.  Nothing for an empty state
// indicator.  Statements are never captured.
void DisplayStateIndicator(Workspace& ws, int32_t levels, uint8_t mode,
                           std::vector<uint8_t>* capture = nullptr);

int ShowStateIndicator(Workspace& ws, const CommandArguments& a);
int ShowStateIndicatorWithNames(Workspace& ws, const CommandArguments& a);
int ShowStateIndicatorStatements(Workspace& ws, const CommandArguments& a);
int ResetStateIndicatorCommand(Workspace& ws, const CommandArguments& a);
int UnwindLevelsCommand(Workspace& ws, const CommandArguments& a);

// The display a front end asks for: `levels` levels in `mode` (SIS's
// statements included), not folded at the print width, as text in internal
// characters with a line end after each entry.  Nothing when the text does
// not fit in the free space, or for a negative level count.  Attentions are
// held off meanwhile; the session's column and output flags are given back.
std::optional<std::vector<uint8_t>> StateIndicatorForHost(Workspace& ws, int32_t levels, uint8_t mode);

// ⎕SI: the entries as one character vector, line ends between them.
void StateIndicatorValue(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
