// Failures of the front end leave by exception with a 32-bit code: an
// operating-system error number or a four-character code.
#pragma once

#include <cstdint>
#include <exception>

namespace zelk {

namespace error_code {
inline constexpr int32_t kEndOfData = -39;         // a stream was read past its end
inline constexpr int32_t kResourceNotFound = -192;  // no resource of that type and id
inline constexpr int32_t kBadResourceFile = -199;   // the resource file is damaged
inline constexpr int32_t kUnknownClass = -200;      // a view names a class nobody registered
inline constexpr int32_t kBadViewData = -201;       // a view resource is damaged
}  // namespace error_code

class LException : public std::exception {
 public:
  explicit LException(int32_t code) : code_(code) {}
  int32_t Code() const { return code_; }
  const char* what() const noexcept override { return "front-end failure"; }

 private:
  int32_t code_;
};

}  // namespace zelk
