// The services a front end calls to browse the workspace: the text of one
// function or character-matrix variable for its editor, and the names of
// one class.  Both answer by code and never raise an APL error.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

// What ListObjectForHost found.
struct HostListing {
  enum Code : int {
    kListed = 0,
    kNoRoom = 4,        // the text would not fit the free workspace
    kNotListable = 12,  // no name, a locked function, or a value that is
                        // neither a function nor a character matrix
    kNoValue = 28,      // a name without a value or not in the table
  };
  int code = kNotListable;
  int kind = -1;  // 0 a function, 1 a character-matrix variable, -1 on failure
  // Internal characters: a function's lines, or the variable's name and its
  // rows without their trailing blanks, separated by the newline code.
  std::vector<uint8_t> text;
  // A function's time stamp (time and packed date), 0 when it has none.
  uint32_t time = 0;
  uint32_t date = 0;
};

// The text of the named object, no longer than the free workspace.
HostListing ListObjectForHost(Workspace& ws, const uint8_t* name, uint32_t length);

// The front end's name classes.
constexpr int kHostFunctionClass = 0;  // functions and operators that can be shown
constexpr int kHostVariableClass = 1;  // variables that hold a character matrix

// Writes the names of a class into `buffer` (`bufferLength` bytes, filled
// with blanks first), one to a row of `rowWidth` bytes, at most `rowCount`
// rows and never past the buffer, in ascending order of their characters.
// A name wider than a row is left out rather than cut to another name.
// Returns the number of rows written.
uint32_t ListNamesForHost(Workspace& ws, int nameClass, uint8_t* buffer, uint64_t bufferLength,
                          uint32_t rowCount, uint32_t rowWidth);

// The number of names ListNamesForHost would list for a class given room
// enough, and the length of the longest (the row width that fits them all).
uint32_t CountNamesForHost(Workspace& ws, int nameClass, uint32_t& longest);

}  // namespace zelk
