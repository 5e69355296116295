// Text a server sent, as the program reads it.  A program's own texts go
// out and come back through the interface objects' one conversion
// (wi/model/qwi_host_text.h); a server's bytes come in the charset it
// chose, read as web text is.
#pragma once

#include <cstdint>
#include <string_view>

#include "wi/model/qwi_host_text.h"

namespace zelk {

// A request that waits on the network or a page, met off the task's own
// thread ("set", or the pairs given to "new", which run on the main
// thread): DOMAIN ERROR, with the reason told.
int NetworkWaitRefused(QwiTaskSite* task);

// Text a server sent (UTF-8 when it is well-formed UTF-8, else read as
// Windows-1252), every character kept; with `lineEndsAsCr` each CR LF
// becomes CR, as the session shows line ends.
int ServerTextResult(uint8_t* result, std::string_view bytes, int64_t room, bool lineEndsAsCr);

}  // namespace zelk
