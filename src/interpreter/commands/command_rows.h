// The vocabulary rows of the system commands: one row per command word,
// searched in this order, with the flags that say which argument form the
// command entry reads and the routine of each form.
#pragma once

#include "base/charset.h"
#include "interpreter/commands/host_commands.h"
#include "interpreter/commands/name_groups.h"
#include "interpreter/commands/name_listings.h"
#include "interpreter/commands/state_indicator_display.h"
#include "interpreter/commands/system_commands.h"
#include "interpreter/commands/transfer_commands.h"
#include "interpreter/commands/workspace_commands.h"
#include "interpreter/commands/workspace_copy.h"
#include "interpreter/engine/command_entry.h"
#include "interpreter/engine/handler_codes.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace command_rows {

// A command word as the command entry reads it: the first four characters
// in capitals, a shorter word followed by a blank.
constexpr CommandWord Word(const char* ascii) {
  CommandWord word{};
  int n = 0;
  for (; ascii[n] != 0 && n < kCommandWordBytes; ++n)
    word[n] = uint8_t(ch::kCapitalA + (ascii[n] - 'A'));
  if (n < kCommandWordBytes) word[n] = ch::kBlank;
  return word;
}

using namespace cmdflag;

inline constexpr CommandRow kCommands[] = {
    {Word("CLEAR"), kSize, ClearCommand, ClearWithSize, nullptr},
    {Word("SAVE"), kFileName, SaveCurrentWorkspace, SaveNamedWorkspace, nullptr},
    {Word("SSAVE"), kFileName | kSilent, SaveCurrentWorkspace, SaveNamedWorkspace, nullptr},
    {Word("DROP"), kFileName, nullptr, DropWorkspace, nullptr},
    {Word("SDROP"), kFileName | kSilent, nullptr, DropWorkspace, nullptr},
    {Word("LOAD"), kFileName, nullptr, LoadWorkspace, nullptr},
    {Word("SLOAD"), kFileName | kSilent, nullptr, LoadWorkspace, nullptr},
    {Word("COPY"), kIndirectNames | kListAfterFile | kNotWhileDefining, nullptr, CopyCommand,
     CopyCommand},
    {Word("SCOPY"), kIndirectNames | kSilent | kListAfterFile | kNotWhileDefining, nullptr,
     CopyCommand, CopyCommand},
    {Word("PCOPY"), kIndirectNames | kListAfterFile | kNotWhileDefining, nullptr,
     ProtectedCopyCommand, ProtectedCopyCommand},
    {Word("SPCOPY"), kIndirectNames | kSilent | kListAfterFile | kNotWhileDefining, nullptr,
     ProtectedCopyCommand, ProtectedCopyCommand},
    {Word("GROUP"), kNameList, nullptr, nullptr, GroupCommand},
    {Word("ERASE"), kIndirectNames | kNameList, nullptr, nullptr, EraseCommand},
    {Word("ORIGIN"), kNumber, ReportOrigin, SetOrigin, nullptr},
    {Word("DIGITS"), kNumber, ReportDigits, SetDigits, nullptr},
    {Word("TABS"), kNumberList, ReportTabStops, SetTabStops, nullptr},
    {Word("SYMBOLS"), kNumber, ReportSymbolCount, SetSymbolTableSize, nullptr},
    {Word("WIDTH"), kNumber, ReportWidth, SetWidth, nullptr},
    {Word("WSID"), kFileName, ReportWorkspaceId, SetWorkspaceIdCommand, nullptr},
    {Word("SWSID"), kFileName | kSilent, ReportWorkspaceId, SetWorkspaceIdCommand, nullptr},
    {Word("FNS"), kNameList, ListFunctions, nullptr, ListFunctions},
    {Word("VARS"), kNameList, ListVariables, nullptr, ListVariables},
    {Word("GRPS"), kNameList, ListGroups, nullptr, ListGroups},
    {Word("GRP"), kOneName, nullptr, ShowGroupCommand, nullptr},
    {Word("SI"), kNumber, ShowStateIndicator, ShowStateIndicator, nullptr},
    {Word("SIV"), kNumber, ShowStateIndicatorWithNames, ShowStateIndicatorWithNames, nullptr},
    {Word("SINL"), kNumber, ShowStateIndicatorWithNames, ShowStateIndicatorWithNames, nullptr},
    {Word("SICL"), kNumber, ResetStateIndicatorCommand, UnwindLevelsCommand, nullptr},
    {Word("RESET"), kNumber, ResetStateIndicatorCommand, UnwindLevelsCommand, nullptr},
    {Word("SIC"), kNumber, ResetStateIndicatorCommand, UnwindLevelsCommand, nullptr},
    {Word("LIB"), kFileName | kLibraryListing, ListLibraryCommand, ListLibraryCommand, nullptr},
    {Word("OFF"), 0, OffCommand, nullptr, nullptr},
    {Word("CONTINUE"), 0, ContinueCommand, nullptr, nullptr},
    {Word("EDIT"), kEditorName | kFileName | kNotWhileDefining, EditWithoutName, EditNamedObject,
     nullptr},
    {Word("XLOAD"), kFileName | kNoLatentExpression, nullptr, LoadWorkspace, nullptr},
    {Word("CS"), kNumber, ReportCharacterSet, SetCharacterSet, nullptr},
    {Word("TIME"), 0, PrintTime, nullptr, nullptr},
    {Word("IN"), kTransferList | kListAfterFile | kNotWhileDefining, nullptr, TransferInCommand,
     TransferInCommand},
    {Word("OUT"), kTransferList | kListAfterFile | kNotWhileDefining, nullptr, TransferOutCommand,
     TransferOutCommand},
    {Word("OPS"), kNameList, ListOperators, nullptr, ListOperators},
    {Word("NMS"), kNameList, ListAllNames, nullptr, ListAllNames},
    {Word("HOST"), kRawText, RunHostCommand, nullptr, nullptr},
    {Word("SIS"), kNumber, ShowStateIndicatorStatements, ShowStateIndicatorStatements, nullptr},
    {Word("DISPLAY"), kOneName, nullptr, DisplayVariable, nullptr},
};
static_assert(std::size(kCommands) == 44);

inline constexpr HandlerRow kHandlers[] = {
    {handler::kQuadStateIndicator, StateIndicatorValue},  // ⎕SI
};

}  // namespace command_rows

inline constexpr ModuleRows kCommandRows{
    .name = "commands",
    .handlers = command_rows::kHandlers,
    .commands = command_rows::kCommands,
};

}  // namespace zelk
