// )OUT and )IN: workspace objects written to a transfer file (".atf") in
// their transfer form, and read back.  Reading never runs text from the
// file: variables are rebuilt by the literal reader or the letter forms,
// functions fixed from their lines, system variables set through their own
// checks; anything else is reported as not copied.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/engine/command_entry.h"

namespace zelk {

class Workspace;

int TransferOutCommand(Workspace& ws, const CommandArguments& a);
int TransferInCommand(Workspace& ws, const CommandArguments& a);

// Defines the objects of a transfer file's bytes (all, or those named in
// `wanted` when it is not empty) and reports what was not copied or not
// found.  Returns what IN returns.  `definedAny`, when given, is set when
// any object was defined.
int ReadTransferObjects(Workspace& ws, const std::vector<uint8_t>& bytes,
                        const std::vector<std::vector<uint8_t>>& wanted, bool* definedAny = nullptr);

}  // namespace zelk
