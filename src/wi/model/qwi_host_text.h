// Text between a program and the host or the window system, for every
// interface object: a text argument goes out as UTF-8 through the host's
// one conversion (host/exchange/host_text.h), with the use its target
// has, or into a control as the screen set's text; a text that cannot go
// whole is refused with DOMAIN ERROR and the reason told to the task, never
// cut.  UTF-8 that comes back (a file name from a dialog or the disc, the
// clipboard, what the object keeps) is read into the program's characters
// through the inverse.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "host/exchange/host_text.h"
#include "wi/model/qwi_object.h"

namespace zelk {

// No limit on the number of characters.
inline constexpr uint32_t kAnyLength = UINT32_MAX;

// The characters of a text argument (a character scalar, vector or
// one-row matrix) as UTF-8 for the use: 12 for anything not character, 16
// for another shape, 20 for more than `longest` characters; 12, with the
// reason told to the task, for a character that cannot go whole.  `utf8`
// is left as it was on every failure.
int QwiReadHostText(QwiTaskSite* task, QwiArg argument, uint32_t longest, HostTextUse use,
                    std::string& utf8);

// The same for characters already read (a piece of a list): 0, or 12 with
// the reason told.
int QwiHostTextOfCharacters(QwiTaskSite* task, std::string_view internal, HostTextUse use,
                            std::string& utf8);

// A text argument as a control keeps it (the screen set of
// host/exchange/char_translation.h), every character as it will come back:
// 12, with the reason told, for a character the control would give back
// as another; the codes of QwiReadHostText otherwise.
int QwiReadScreenText(QwiTaskSite* task, QwiArg argument, uint32_t longest, std::string& screen);
int QwiScreenTextOfCharacters(QwiTaskSite* task, std::string_view internal, std::string& screen);

// UTF-8 text as the program reads it.
int QwiHostTextResult(uint8_t* result, std::string_view utf8, int64_t room);
// A list of such texts: a nested vector, or the empty character vector
// when there are none.
int QwiHostTextListResult(const std::vector<std::string>& utf8, uint8_t* result, int64_t room);

}  // namespace zelk
