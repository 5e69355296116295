// Base64 (the standard alphabet) for mail parts and the HTTP client's
// Basic credentials.  Both tables are built at compile time.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

// The text of the bytes in groups of four characters, "=" padding the last
// group.  With `wrap` a CR LF follows every 128 characters; a final CR LF
// ends the text either way, unless `lineEnd` is false (then nothing at all
// but the characters, as a header value needs).
std::string Base64Encode(std::string_view bytes, bool wrap, bool lineEnd = true);

// The bytes of base64 text: characters outside the alphabet (line ends,
// blanks) are skipped, an "=" ends the text, and a last incomplete byte is
// dropped.
std::string Base64Decode(std::string_view text);

}  // namespace zelk
