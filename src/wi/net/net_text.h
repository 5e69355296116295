// Text between a program and the network objects.  A program's text is in
// the interpreter's characters; the objects keep it, and send it, in
// UTF-8: every character through its Unicode equivalent (the and as ^, as
// host text writes it), NUL as the byte 0.  Nothing is cut: a text that
// cannot go whole (a character with no Unicode equivalent, a control
// character in a value that goes on one line of a header or a command, a
// NUL in a path) is
// refused with DOMAIN ERROR and the reason told to the task.  What comes
// back, the program's own texts and a server's, is read whole too.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "wi/model/qwi_object.h"

namespace zelk {

enum class NetTextUse {
  kAny,   // a body, or a URL (whose own reader refuses what a URL cannot hold)
  kLine,  // a value that goes on one line of a header or a command
  kPath,  // a file or folder name, which holds no NUL
};

// No limit on the number of characters.
inline constexpr uint32_t kAnyLength = UINT32_MAX;

// The characters of a text argument (a character scalar, vector or
// one-row matrix) as UTF-8: 12 for anything not character, 16 for another
// shape, 20 for more than `longest` characters; 12, with the reason told
// to the task, for a character that cannot go whole.  `utf8` is left as it
// was on every failure.
// A request that waits on the network or a page, met off the task's own
// thread ("set", or the pairs given to "new", which run on the main
// thread): DOMAIN ERROR, with the reason told.
int NetworkWaitRefused(QwiTaskSite* task);

int ReadNetText(QwiTaskSite* task, QwiArg argument, uint32_t longest, NetTextUse use,
                std::string& utf8);

// The same for characters already read (a piece of a list): 0, or 12 with
// the reason told.
int NetTextOfCharacters(QwiTaskSite* task, std::string_view internal, NetTextUse use,
                        std::string& utf8);

// Text the object keeps in UTF-8, as the program reads it.
int NetTextResult(uint8_t* result, std::string_view utf8, int64_t room);
// A list of such texts: a nested vector, or the empty character vector
// when there are none.
int NetTextListResult(const std::vector<std::string>& utf8, uint8_t* result, int64_t room);

// Text a server sent (UTF-8 when it is well-formed UTF-8, else read as
// Windows-1252), every character kept; with `lineEndsAsCr` each CR LF
// becomes CR, as the session shows line ends.
int ServerTextResult(uint8_t* result, std::string_view bytes, int64_t room, bool lineEndsAsCr);

}  // namespace zelk
