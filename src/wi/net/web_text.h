// Text that comes from the web (an HTTP reply's body, a page's source) in
// the charset its sender declared, as internal characters.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/charset.h"

namespace zelk {

// What a character with no internal code becomes.
inline constexpr uint8_t kWebTextSubstitute = ch::kQuestionMark;

// The charset parameter of a Content-Type value ("text/html;
// charset=UTF-8"), in lower case without quotes; empty when there is none.
std::string ContentTypeCharset(std::string_view contentType);

// Whether the bytes are well-formed UTF-8.
bool IsWellFormedUtf8(std::string_view bytes);

// The bytes read in `charset` (a label as Content-Type gives it, any case),
// as internal characters, one for each character of the text, NUL and line
// ends included.  UTF-8 loses a byte order mark at its front; the Latin-1
// labels read as Windows-1252, as browsers read them; other labels go
// through the system's converter.  Without a label, or with one nobody
// knows, the bytes are UTF-8 when they are well-formed UTF-8 and
// Windows-1252 otherwise.  A character with no internal code, or a byte
// that is no character in the charset, becomes kWebTextSubstitute.
std::string WebTextToInternal(std::string_view bytes, std::string_view charset);

// The bytes read in `charset` (any case), as UTF-8: UTF-8 as it is, the
// Latin-1 labels as Windows-1252, other labels through the system's
// converter (a byte that is no character there becomes U+FFFD); nothing for
// a label nobody knows.
std::optional<std::string> CharsetTextToUtf8(std::string_view bytes, std::string_view charset);

// Internal text with every CR LF made CR.
std::string CrLfToCr(std::string_view text);

}  // namespace zelk
