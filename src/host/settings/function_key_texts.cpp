// Function-key texts from and to APL arrays.
#include "host/settings/function_key_texts.h"

#include <cstring>

#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"

namespace zelk {

namespace {
constexpr int kDomainCode = 12;
// The keys the host-call family passes: F1 to F15 and Shift+F1 to Shift+F15.
constexpr size_t kFamilyKeys = 30;
}

int StoreFunctionKeyText(FunctionKeyTexts& texts, int32_t key, const uint8_t* arrayImage,
                         uint64_t bytes) {
  // The checks and their codes are those of a bounded string; the text is
  // then taken whole, so that a character with no host byte (kept as 0)
  // does not end it early.
  char bounded[kLongestFunctionKeyText + 1];
  if (const int code = XArrayGetString(arrayImage, bytes, bounded, kLongestFunctionKeyText);
      code != 0)
    return code;
  std::string host;
  if (const int code = XArrayGetStringAlloc(arrayImage, bytes, host); code != 0) return code;
  if (key < 1 || key > kFunctionKeyCount) return kDomainCode;
  texts[size_t(key - 1)] = std::move(host);
  return 0;
}

int FunctionKeyTextInternal(const FunctionKeyTexts& texts, int32_t key, std::string& internal) {
  internal.clear();
  if (key < 1 || key > kFunctionKeyCount) return kDomainCode;
  const std::string& host = texts[size_t(key - 1)];
  internal.reserve(host.size());
  for (char c : host) internal.push_back(char(HostToInternalChar(uint8_t(c))));
  return 0;
}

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
  const uint8_t* characters = nullptr;
  uint32_t count = 0;
  if (!XArrayCharacters(value, bytes, characters, count)) return xarray::kDomain;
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

}  // namespace zelk
