// The front end's lookup of one name, given in host characters: the text
// of the function or character-matrix variable it names, for an editor.
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

struct NameLookup {
  // 0 a function, 1 a character-matrix variable, 0 also for a name without
  // a value (with no text), -1 for anything else.
  int answer = -1;
  std::vector<uint8_t> text;  // internal characters, lines between newline codes
  uint32_t time = 0;          // a function's time stamp
  uint32_t date = 0;
};

// `name` is host characters up to a NUL, of which at most the first 32 are
// read.
NameLookup GetNameTimestamp(Workspace& ws, const char* name);

}  // namespace zelk
