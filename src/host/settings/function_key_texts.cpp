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

// A key's text as the windows take it: the screen's characters, each as it
// will come back, or false with the reason.
bool ScreenTextOfKey(std::string_view internal, int pair, std::string& screen, std::string* why) {
  std::string reason;
  if (InternalToScreenText(internal, screen, &reason, pair)) return true;
  if (why != nullptr) *why = "A function key's text: " + reason;
  return false;
}

}  // namespace

int StoreFunctionKeyText(FunctionKeyTexts& texts, int32_t key, const uint8_t* arrayImage, uint64_t bytes,
                         std::string* why) {
  // The checks and their codes are those of a bounded string; the text is
  // then taken whole, so that a character 0 does not end it early.
  std::string internal;
  if (const int code = XArrayGetRawText(arrayImage, bytes, internal, kLongestFunctionKeyText); code != 0)
    return code;
  if (key < 1 || key > kFunctionKeyCount) return kDomainCode;
  std::string screen;
  if (!ScreenTextOfKey(internal, kDefaultTranslationPair, screen, why)) return kDomainCode;
  texts[size_t(key - 1)] = std::move(screen);
  return 0;
}

int FunctionKeyTextInternal(const FunctionKeyTexts& texts, int32_t key, std::string& internal) {
  internal.clear();
  if (key < 1 || key > kFunctionKeyCount) return kDomainCode;
  internal = ScreenToInternalString(texts[size_t(key - 1)]);
  return 0;
}

int FunctionKeysRead(const FunctionKeyTexts& texts, uint8_t* destination, int64_t room, int pair) {
  std::string all;
  for (size_t key = 0; key < kFamilyKeys; ++key) {
    const std::string& text = texts[key];
    if (21 + int64_t(all.size()) + int64_t(text.size()) > room) return xarray::kWsFull;
    all += ScreenToInternalString(text, pair);
    all += '\0';
  }
  return XArrayMakeBytes(destination, reinterpret_cast<const uint8_t*>(all.data()),
                         uint32_t(all.size()), room);
}

int FunctionKeysWrite(FunctionKeyTexts& texts, const uint8_t* value, uint64_t bytes, int pair, std::string* why) {
  const uint8_t* characters = nullptr;
  uint32_t count = 0;
  if (!XArrayCharacters(value, bytes, characters, count)) return xarray::kDomain;
  uint64_t at = 0;
  for (size_t key = 0; key < kFamilyKeys; ++key) {
    const void* zero = std::memchr(characters + at, 0, size_t(count - at));
    if (zero == nullptr) return xarray::kDomain;
    const uint64_t end = uint64_t(static_cast<const uint8_t*>(zero) - characters);
    if (end - at > kLongestFunctionKeyText) return xarray::kDomain;
    std::string screen;
    if (!ScreenTextOfKey(std::string_view(reinterpret_cast<const char*>(characters + at), size_t(end - at)), pair,
                         screen, why))
      return xarray::kDomain;
    texts[key] = std::move(screen);
    at = end + 1;
  }
  return 0;
}

}  // namespace zelk
