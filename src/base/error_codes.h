// The APL error codes, four times the message number, as the interpreter
// raises them and the host services answer them.  Below both, so that a
// host service names the code it answers rather than a number of its own.
#pragma once

#include <cstdint>

namespace zelk {

namespace errc {
constexpr uint16_t kWsFull = 4;
constexpr uint16_t kSyntax = 8;
constexpr uint16_t kDomain = 12;
constexpr uint16_t kRank = 16;
constexpr uint16_t kLength = 20;
constexpr uint16_t kNonce = 24;
constexpr uint16_t kValue = 28;
constexpr uint16_t kIndex = 32;
constexpr uint16_t kUnauthorizedFileAccess = 36;
constexpr uint16_t kFileIo = 68;
constexpr uint16_t kLogicalUnitNotFound = 88;
constexpr uint16_t kValence = 92;
constexpr uint16_t kAxis = 96;
constexpr uint16_t kSystemError = 100;
constexpr uint16_t kSystemLimit = 104;
constexpr uint16_t kSymbolTableFull = 108;
constexpr uint16_t kDefn = 112;
constexpr uint16_t kUnknownErrorType = 116;
constexpr uint16_t kInterrupt = 120;
constexpr uint16_t kIncorrectCommand = 124;
constexpr uint16_t kStructuredControl = 128;
}  // namespace errc

}  // namespace zelk
