// The name listings FNS, VARS, GRPS, OPS and NMS: the workspace's names of
// one class (or of every class, with the class digit), sorted in internal
// character order, in columns of eight characters wrapped at the print
// width, optionally from a first name and up to a last one.
#pragma once

#include <cstdint>
#include <vector>

#include "interpreter/engine/command_entry.h"

namespace zelk {

class Workspace;

// The classes, as the digit characters a listing of every class appends.
namespace nameclass {
constexpr uint8_t kAll = 0;
constexpr uint8_t kVariable = 50;   // 2
constexpr uint8_t kFunction = 51;   // 3
constexpr uint8_t kOperator = 52;   // 4
constexpr uint8_t kGroup = 53;      // 5
constexpr uint8_t kNone = 0xFF;
}  // namespace nameclass

// The class digit of a symbol kind (nameclass::kNone for kinds no listing
// shows: labels, system names, undefined names).
uint8_t ListedClassOfKind(uint8_t kind);

// Bounds of a listing: names from `first` on and up to those that begin
// with `last`; an empty bound does not restrict.
struct ListingRange {
  std::vector<uint8_t> first;
  std::vector<uint8_t> last;
};

// Reads at most two names from a list's text.  False when there are more,
// or a word is no name.
bool ParseListingRange(const std::vector<uint8_t>& text, ListingRange& range);

// The names of the class wanted (kAll: every class, each followed by "."
// and its class digit) inside the range, by their global binding (a name
// localised in a suspended function counts by its global value), sorted as
// unsigned internal codes.
std::vector<std::vector<uint8_t>> ListedNames(Workspace& ws, uint8_t wanted, const ListingRange& range);

// Writes names in fields of the next multiple of 8 above their length, a
// line ended first where a field would pass the print width; the last line
// is ended.  Nothing at all for no names.
void PrintNameColumns(Workspace& ws, const std::vector<std::vector<uint8_t>>& names);

int ListFunctions(Workspace& ws, const CommandArguments& a);
int ListVariables(Workspace& ws, const CommandArguments& a);
int ListGroups(Workspace& ws, const CommandArguments& a);
int ListOperators(Workspace& ws, const CommandArguments& a);
int ListAllNames(Workspace& ws, const CommandArguments& a);

}  // namespace zelk
