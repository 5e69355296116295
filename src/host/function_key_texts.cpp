// Function-key texts from and to APL arrays.
#include "host/function_key_texts.h"

#include "host/char_translation.h"
#include "host/exchange_arrays.h"

namespace zelk {

namespace {
constexpr int kDomainCode = 12;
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

}  // namespace zelk
