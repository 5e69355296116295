// What the objects that talk to a server in lines of text (Sendmail,
// Getmail, the HTTP client) share: reading the host member's "name" or
// "name:port", reading a text argument bound for a command or header line,
// and handing a server's text back with its line ends as the session shows
// them.
#pragma once

#include <cstdint>
#include <string>

#include "wi/model/qwi_object.h"

namespace zelk {

// The server and port of host text "name" or "name:port" (the text cut to
// 255 characters first; a text with more than one colon is all name, as an
// IPv6 address is); `defaultPort` when none is given.  False for an empty
// name or a port that is not 1 to 65535 written in at most five digits.
bool SplitMailHost(const std::string& host, int32_t defaultPort, std::string& name, int32_t& port);

// Host text as a character vector result, every CR LF made CR.
int MailTextResult(uint8_t* result, const std::string& text, int64_t room);

// A text argument of at most `longest` characters, in host characters; 12
// when `lineValue` and it holds a line end, which would end the command or
// header line it goes into.
int ReadServerText(QwiArg argument, std::string& text, uint32_t longest, bool lineValue);

}  // namespace zelk
