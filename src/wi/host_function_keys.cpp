// Host-call family 8: the function-key texts.
#include "wi/host_function_keys.h"

#include <cstring>
#include <string>

#include "app/front_end.h"
#include "host/char_translation.h"
#include "host/exchange_arrays.h"
#include "host/host_call_channel.h"

namespace zelk {

namespace {

// The keys the family passes: F1 to F15 and Shift+F1 to Shift+F15.
constexpr size_t kFamilyKeys = 30;

}  // namespace

int FunctionKeysRead(const FunctionKeyTexts& texts, uint8_t* destination, int64_t room, int pair) {
  std::string all;
  for (size_t key = 0; key < kFamilyKeys; ++key) {
    const std::string& text = texts[key];
    if (21 + int64_t(all.size()) + int64_t(text.size()) > room) return xarray::kWsFull;
    for (const char c : text) all += char(HostToInternalChar(uint8_t(c), pair));
    all += '\0';
  }
  return XArrayMakeBytes(destination, reinterpret_cast<const uint8_t*>(all.data()),
                         uint32_t(all.size()), room);
}

int FunctionKeysWrite(FunctionKeyTexts& texts, const uint8_t* value, uint64_t bytes, int pair) {
  uint32_t length = 0, typeWord = 0, count = 0;
  if (value == nullptr || bytes < 16) return xarray::kDomain;
  std::memcpy(&length, value + 4, 4);
  std::memcpy(&typeWord, value + 8, 4);
  std::memcpy(&count, value + 12, 4);
  if (typeWord != xarray::kCharacterVectorType || length > bytes || 16 + uint64_t(count) > length)
    return xarray::kDomain;
  const uint8_t* characters = value + 16;
  uint64_t at = 0;
  for (size_t key = 0; key < kFamilyKeys; ++key) {
    const void* zero = std::memchr(characters + at, 0, size_t(count - at));
    if (zero == nullptr) return xarray::kDomain;
    const uint64_t end = uint64_t(static_cast<const uint8_t*>(zero) - characters);
    if (end - at > kLongestFunctionKeyText) return xarray::kDomain;
    std::string host;
    host.reserve(size_t(end - at));
    for (uint64_t k = at; k < end; ++k) host += char(InternalToHostChar(characters[k], pair));
    texts[key] = std::move(host);
    at = end + 1;
  }
  return 0;
}

int HostCallFunctionKeysRead(int32_t, int32_t, int32_t, const uint8_t*, uint32_t,
                             uint8_t* destination, int64_t room) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd == nullptr) return hostcall::kNotOffered;
  return FunctionKeysRead(frontEnd->functionKeys, destination, room,
                          frontEnd->settings.translationPair);
}

int HostCallFunctionKeysWrite(int32_t, int32_t, int32_t, const uint8_t*, uint32_t,
                              const uint8_t* value, uint64_t bytes) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd == nullptr) return hostcall::kNotOffered;
  return FunctionKeysWrite(frontEnd->functionKeys, value, bytes,
                           frontEnd->settings.translationPair);
}

}  // namespace zelk
