// The declaration language of external functions (⎕NA): an optional
// result, the library with its structure alignment, the function's name and
// the arguments, with their types, directions, counts and structures.
//
//   [result] library[{a=N}] ... |function [argument ...]
//
// A result is a type (a scalar the function returns) or "=" / ">" and a type
// with an optional count "[n]" or "[*]" (the function returns the address of
// an array).  An argument is a type (a scalar passed by value), or "<"
// (input), ">" (output) or "=" (both) with a type and count "[n]" (also
// "[*]" for an input) or a structure "{types}", passed by address.
//
// The text is read one argument at a time, so that the caller converts each
// argument as it is read, in the order errors are met: every failure is an
// APL error code (8 SYNTAX ERROR for a size without "]", 24 NONCE ERROR for
// a misplaced "{" or "[", 104 SYSTEM LIMIT for a 17th argument, 112 DEFN
// ERROR for anything else malformed).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "base/error_codes.h"

namespace zelk {

// The element types of external data, by their codes.
namespace external {
constexpr uint8_t kU1 = 0;   // unsigned 8-bit
constexpr uint8_t kI1 = 1;   // signed 8-bit
constexpr uint8_t kU2 = 2;
constexpr uint8_t kI2 = 3;
constexpr uint8_t kU4 = 4;
constexpr uint8_t kI4 = 5;
constexpr uint8_t kU8 = 6;   // 64-bit: declared, but only a scalar result converts
constexpr uint8_t kI8 = 7;
constexpr uint8_t kC = 8;    // a host character, translated
constexpr uint8_t kCU = 9;   // a byte, as it is
constexpr uint8_t kW = 10;   // a 16-bit Unicode character
constexpr uint8_t kF4 = 11;
constexpr uint8_t kF8 = 12;
constexpr uint8_t kP = 13;   // a length byte and translated characters
constexpr uint8_t kPU = 14;  // a length byte and bytes
constexpr uint8_t kNoType = 255;

constexpr int64_t kUnknownCount = -1;  // an array result's count, not declared
constexpr int64_t kLargestCount = 0x7FFFFFFF;
constexpr int kMostArguments = 16;

// Codes.
constexpr int kSyntaxError = errc::kSyntax;
constexpr int kNonceError = errc::kNonce;
constexpr int kSystemLimit = errc::kSystemLimit;
constexpr int kDefnError = errc::kDefn;

// Bytes of one element in C.
constexpr int64_t ElementBytes(uint8_t type) {
  switch (type) {
    case kU2: case kI2: case kW: return 2;
    case kU4: case kI4: case kF4: return 4;
    case kU8: case kI8: case kF8: return 8;
    default: return 1;
  }
}
constexpr bool IsCharacterType(uint8_t type) { return type >= kC && type <= kW; }
constexpr bool IsFloatType(uint8_t type) { return type == kF4 || type == kF8; }
constexpr bool IsPrefixedType(uint8_t type) { return type == kP || type == kPU; }
constexpr bool IsWideType(uint8_t type) { return type == kU8 || type == kI8; }
}  // namespace external

struct ExternalResult {
  bool declared = false;
  bool arrayForm = false;  // the function returns an array's address
  uint8_t type = external::kNoType;
  int64_t count = external::kUnknownCount;  // the array form's element count
};

struct StructureMember {
  uint8_t type = external::kNoType;
  int64_t count = 1;
  int64_t offset = 0;  // in the structure's buffer
};

struct ExternalArgument {
  enum class Form { kValue, kArray, kStructure };
  Form form = Form::kValue;
  char direction = 0;  // 0 by value, else '<', '>' or '='
  uint8_t type = external::kNoType;
  int64_t count = 1;
  bool countFromValue = false;  // "[*]": as many elements as the value has
  std::vector<StructureMember> members;
  int64_t structureBytes = 0;  // rounded up to a multiple of 4
};

class ExternalDeclaration {
 public:
  // The declaration's characters, in the host's one-byte set (the internal
  // characters translated), and the internal characters themselves, of
  // which the names are taken.
  ExternalDeclaration(std::string host, std::string internal);

  // Reads the result, the library, its alignment and the function's name:
  // 0 or a code.
  int ReadHead();
  // Reads the next argument into `argument`; `done` at the end of the text.
  int ReadArgument(ExternalArgument& argument, bool& done);

  const ExternalResult& result() const { return result_; }
  // The names in internal characters.
  const std::string& library() const { return library_; }
  const std::string& function() const { return function_; }
  int alignment() const { return alignment_; }
  // The number of results a call gives: the function's, and one for each
  // ">" and "=" among the arguments.
  int ResultItems() const;

 private:
  bool AtEnd() const { return pos_ >= text_.size(); }
  char Peek() const { return AtEnd() ? '\0' : text_[pos_]; }
  void SkipBlanks();
  bool TypeEndsAt(size_t at) const;
  uint8_t ReadType();
  int ReadCount(int64_t& count, bool& star);
  int ReadStructure(ExternalArgument& argument);

  std::string text_;
  std::string internal_;
  size_t pos_ = 0;
  size_t argumentsAt_ = 0;
  int arguments_ = 0;
  ExternalResult result_;
  std::string library_;
  std::string function_;
  int alignment_ = 8;
};

// The offset of a structure member of `type` at `offset` under alignment A.
int64_t AlignMember(int64_t offset, uint8_t type, int alignment);

}  // namespace zelk
