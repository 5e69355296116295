// The host member of the mail objects (Sendmail, Getmail): "name" or
// "name:port".
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// The server and port of host text "name" or "name:port" (the text cut to
// 255 characters first; a text with more than one colon is all name, as an
// IPv6 address is); `defaultPort` when none is given.  False for an empty
// name or a port that is not 1 to 65535 written in at most five digits.
bool SplitMailHost(const std::string& host, int32_t defaultPort, std::string& name, int32_t& port);

}  // namespace zelk
