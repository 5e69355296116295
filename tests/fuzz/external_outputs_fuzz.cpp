// What foreign code leaves in its output arguments, as arbitrary bytes: the
// C library's memcpy copies the input's bytes into an output argument of
// each type (floats of either width, characters of every kind,
// length-prefixed strings, integers, a structure), and the call must answer
// an error code or write an array the workspace may take whole: within its
// room, sound, and without an infinity or a NaN.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/host_text.h"
#include "host/foreign/external_calls.h"
#include "interpreter/engine/byte_order.h"

namespace {

// The output, and the bytes memcpy may write into it.
struct Output {
  const char* type;
  uint32_t bytes;
};
constexpr Output kOutputs[] = {
    {"F8[8]", 64},  {"F4[16]", 64}, {"F8", 8},      {"F4", 4},     {"C[64]", 64},
    {"CU[64]", 64}, {"W[32]", 64},  {"P[63]", 64},  {"PU[63]", 64}, {"I2[32]", 64},
    {"U2[32]", 64}, {"U1[64]", 64}, {"I4[16]", 64}, {"{F8 F4 C[8] W[4] P[7] I1[3]}", 39},
};
constexpr uint32_t kInputBytes = 64;

void PutWord(std::vector<uint8_t>& array, size_t at, uint32_t word) {
  std::memcpy(array.data() + at, &word, 4);
}

// The right argument: a nested vector of the ignored output's place (0), the
// bytes as an integer vector, and the count.
std::vector<uint8_t> RightArgument(const uint8_t* data, size_t size, uint32_t count) {
  const uint32_t bytesItem = 16 + 4 * kInputBytes;
  std::vector<uint8_t> array(28 + 16 + bytesItem + 16);
  PutWord(array, 4, uint32_t(array.size()));
  PutWord(array, 8, 0x4000F);
  PutWord(array, 12, 3);
  const uint32_t first = 28, second = first + 16, third = second + bytesItem;
  PutWord(array, 16, first);
  PutWord(array, 20, second);
  PutWord(array, 24, third);
  PutWord(array, first + 4, 16);
  PutWord(array, first + 8, 7);
  PutWord(array, second + 4, bytesItem);
  PutWord(array, second + 8, 0x40007);
  PutWord(array, second + 12, kInputBytes);
  for (uint32_t i = 0; i < kInputBytes; ++i)
    PutWord(array, second + 16 + 4 * i, i < size ? data[i] : 0);
  PutWord(array, third + 4, 16);
  PutWord(array, third + 8, 7);
  PutWord(array, third + 12, count);
  return array;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static zelk::ExternalLibraries libraries;
  static zelk::ExternalPlans plans;
  const zelk::ExternalCallContext context{libraries, plans, 3};
  for (const Output& output : kOutputs) {
    const std::string declaration = zelk::HostTextToInternal(
        std::string("libc.so.6|memcpy >") + output.type + " <U1[64] I4");
    const std::vector<uint8_t> right = RightArgument(data, size, output.bytes);
    constexpr int64_t kRoom = 4096;
    std::vector<uint8_t> result(kRoom);
    const int code = zelk::CallExternalFunction(context, declaration, right.data(), right.data(),
                                                right.data() + right.size(), result.data(), kRoom);
    if (code != 0) continue;
    if (zelk::TakeExchangeArray(result.data(), uint32_t(kRoom)) != zelk::ArrayConversion::kDone)
      std::abort();
  }
  return 0;
}
