// Erasing names and grouping them: )ERASE removes variables, functions,
// operators and groups (a group with its members); )GROUP makes or replaces
// a group, a name whose value is a list of member names; )GRP shows one
// group's members.  The copy and transfer commands read groups through
// GroupMembers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "interpreter/engine/command_entry.h"

namespace zelk {

class Workspace;

// A group's value object: the text length (u32) after the object header,
// then the text, each member name followed by one blank.
namespace groupobj {
constexpr int64_t kTextLength = 8;
constexpr int64_t kText = 12;
}  // namespace groupobj

using NameText = std::vector<uint8_t>;

// The member names of a group's value object, in their stored order.
std::vector<NameText> GroupMembers(const Workspace& ws, uint32_t object);

// Makes the members (distinct, in the order given) the group value of the
// name, which must have no value or be a group; a new name is added.  WS
// FULL when the text does not fit, SYMBOL TABLE FULL when the name finds no
// record: nothing has changed then.
void BindGroup(Workspace& ws, const NameText& name, const std::vector<NameText>& members);

// Splits a command's name list at blanks; a word in parentheses, as (V),
// stands for the names V holds, the first name of each row of a character
// scalar, vector or matrix.  False after the message of a (V) that is no
// such variable.
bool ExpandIndirectNames(Workspace& ws, const std::vector<uint8_t>& list,
                         std::vector<NameText>* names);

// The words of a list, split at blanks and tabs.
std::vector<NameText> SplitWords(const uint8_t* text, size_t length);

// Whether text is one APL name of at most 30 characters: longer words are
// no names (they are never cut to another name).
bool IsCommandName(const NameText& text);

// The symbol record of a user name, or 0 when the workspace has none.
int64_t FindNameRecord(Workspace& ws, const NameText& name);

// Removes the global values of the names, a group's members with the group
// (a member that is itself a group loses only its own value); a function
// that the state indicator holds marks its levels damaged, and SI DAMAGE
// is printed.  Closes a definition whose function went.
void EraseGlobalNames(Workspace& ws, const std::vector<NameText>& names);

// Removes the global value of one name (a group without its members), as
// ERASE does; returns whether a function the state indicator holds lost its
// definition.  The name's symbol record may be gone afterwards.
bool EraseNameValue(Workspace& ws, const NameText& name);

// A function of this name token loses its definition: the running level
// (its line becomes -1) and every frame that suspends it are marked
// damaged.  Returns whether there was one.
bool DamageFunctionLevels(Workspace& ws, uint16_t token);

// SI DAMAGE on a line of its own.
void PrintSiDamage(Workspace& ws);

// Writes "NOT FOUND:" or "NOT COPIED:" (the stored text `caption`) and the
// names on a line of their own, each followed by a blank; nothing for no
// names.
void PrintNameReport(Workspace& ws, const char* caption, const std::vector<NameText>& names);

int EraseCommand(Workspace& ws, const CommandArguments& a);
int GroupCommand(Workspace& ws, const CommandArguments& a);
int ShowGroupCommand(Workspace& ws, const CommandArguments& a);

}  // namespace zelk
