// The declaration text of an external function (⎕NA), as the environment's
// windows show it: read from the comment line that follows the function's
// header, whose record gives its own length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace zelk {

// The declaration in internal characters from the bytes of the line object
// (its whole object, as its size word gives it), at most `room` − 1
// characters; none when the record is not a declaration's: its length
// word (at byte 18) shorter than the record's fixed part, its end marker
// (3, at byte 17 + length) missing, or the record reaching past the object.
std::optional<std::string> ExternalDeclarationFromLine(std::span<const uint8_t> lineObject, size_t room);

class Workspace;

// The declaration of the external function a symbol record holds, in host
// characters; none when the record holds no external function.  Read on
// the main thread while the task waits.
std::optional<std::string> ExternalDeclarationOf(const Workspace& ws, int64_t record, size_t room);

}  // namespace zelk
