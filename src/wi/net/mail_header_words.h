// Header text beyond ASCII as the mail standards write it: encoded words
// ("=?charset?B?base64?=" and "=?charset?Q?text?=") read into internal
// characters on receiving, and written in UTF-8 on sending.
#pragma once

#include <string>
#include <string_view>

namespace zelk {

// A header value as it came (its folded lines joined) in internal
// characters: every encoded word decoded in its charset, the blanks
// between two encoded words in a row dropped, and the text around them
// read as UTF-8 when it is well-formed UTF-8, else as Windows-1252.  What
// only looks like an encoded word stays as it is.  Every character is
// kept, control characters too.
std::string DecodeMailHeaderWords(std::string_view value);

// The same as a value of one line: every control character (a line end or
// a NUL an encoded word brought among them) becomes a blank, so that a
// decoded value never reads as more header lines than the one it is.
std::string DecodeMailHeaderText(std::string_view value);

// Text for a header line, in UTF-8: as it is when it is ASCII; otherwise
// encoded words in UTF-8 of at most 75 characters each, the lines between
// them folded (CR LF and a blank), a character never split.
std::string EncodeMailHeaderWords(std::string_view utf8);

// A comma-separated address list for a header line, in UTF-8: each
// address's display name that is not ASCII becomes encoded words, the
// address itself (in angle brackets) is left as it is.
std::string EncodeMailAddressList(std::string_view utf8);

}  // namespace zelk
