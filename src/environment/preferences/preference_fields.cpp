// The preference field parsers.
#include "environment/preferences/preference_fields.h"

#include <cmath>
#include <cstdio>

#include "host/settings/settings.h"

namespace zelk {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// Unsigned decimal digits at the start of `text` (none: no value), read
// into 64 bits and stopping at a ceiling so that no count of digits wraps.
struct Digits {
  bool any = false;
  uint64_t value = 0;
  size_t length = 0;
};
Digits ReadDigits(std::string_view text) {
  constexpr uint64_t kCeiling = uint64_t(1) << 62;
  Digits d;
  while (d.length < text.size() && IsDigit(text[d.length])) {
    d.any = true;
    const uint64_t digit = uint64_t(text[d.length] - '0');
    d.value = d.value >= (kCeiling - digit) / 10 ? kCeiling : d.value * 10 + digit;
    ++d.length;
  }
  return d;
}

// A decimal number "digits[.digits]" or ".digits": its value, and how many
// characters it took (0: none).
size_t ReadDecimal(std::string_view text, double& value) {
  size_t i = 0;
  bool digits = false;
  double whole = 0;
  while (i < text.size() && IsDigit(text[i])) {
    whole = whole * 10 + (text[i] - '0');
    digits = true;
    ++i;
  }
  if (i < text.size() && text[i] == '.') {
    ++i;
    double scale = 0.1;
    while (i < text.size() && IsDigit(text[i])) {
      whole += (text[i] - '0') * scale;
      scale /= 10;
      digits = true;
      ++i;
    }
  }
  if (!digits) return 0;
  value = whole;
  return i;
}

}  // namespace

std::string BoundedNumberMessage(int64_t low, int64_t high) {
  return "Please enter a number between " + std::to_string(low) + " and " + std::to_string(high);
}

std::string SmallestWorkspaceMessage() {
  return "The minimum workspace size is " + std::to_string(kSmallestWorkspaceKB) + " KB";
}

FieldResult<int32_t> ParseBoundedNumber(std::string_view text, int64_t low, int64_t high, bool enabled) {
  FieldResult<int32_t> result;
  std::string_view rest = text;
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  const Digits d = ReadDigits(rest);
  if (!enabled) {
    // Not checked, but never out of range either.
    const uint64_t value = d.any ? d.value : 0;
    result.ok = true;
    result.value = int32_t(std::clamp<uint64_t>(value, uint64_t(std::max<int64_t>(low, 0)), uint64_t(high)));
    if (!d.any) result.value = 0;
    return result;
  }
  if (!d.any || d.length != rest.size() || d.value < uint64_t(low) || d.value > uint64_t(high)) {
    result.message = BoundedNumberMessage(low, high);
    return result;
  }
  result.ok = true;
  result.value = int32_t(d.value);
  return result;
}

std::string FormatMargin(int32_t hundredthsOfMm, bool metric) {
  double value = hundredthsOfMm / 100.0;
  if (!metric) value /= 25.4;
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

FieldResult<int32_t> ParseMargin(std::string_view text, bool metric) {
  FieldResult<int32_t> result;
  const std::string_view number = Trimmed(text);
  double value = 0;
  if (number.empty() || ReadDecimal(number, value) != number.size()) {
    result.message = kMarginMessage;
    return result;
  }
  if (!metric) value *= 25.4;
  value *= 100;
  if (!(value >= 0 && value <= kLargestPrintMargin)) {
    result.message = kMarginMessage;
    return result;
  }
  result.ok = true;
  result.value = int32_t(value);
  return result;
}

FieldResult<int32_t> ParseWorkspaceSize(std::string_view text, bool localInterpreter) {
  FieldResult<int32_t> result;
  const std::string invalid = localInterpreter ? kLocalSizeMessage : kServerSizeMessage;
  std::string_view rest = text;
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  double number = 0;
  const size_t taken = ReadDecimal(rest, number);
  if (taken == 0 || !std::isfinite(number) || number > 2147483648.0) {
    result.message = invalid;
    return result;
  }
  rest.remove_prefix(taken);
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  double kilobytes = number / 1024;  // no unit: bytes
  if (!rest.empty()) {
    const char unit = char(rest.front() | 0x20);
    double factor = 0;
    if (unit == 'k') factor = 1;
    if (unit == 'm') factor = 1024;
    if (unit == 'g') factor = 1048576;
    if (factor != 0) {
      kilobytes = number * factor;
      rest.remove_prefix(1);
      if (!rest.empty() && (rest.front() | 0x20) == 'b') rest.remove_prefix(1);
    }
  }
  while (!rest.empty() && IsBlank(rest.front())) rest.remove_prefix(1);
  if (!rest.empty()) {
    result.message = invalid;
    return result;
  }
  // The local interpreter takes at most 2 GB; any size must fit the
  // setting's signed 32-bit count of KB.
  const double largest = localInterpreter ? 2097152.0 : 2147483647.0;
  if (kilobytes > largest) {
    result.message = invalid;
    return result;
  }
  if (kilobytes < kSmallestWorkspaceKB) {
    result.message = SmallestWorkspaceMessage();
    return result;
  }
  result.ok = true;
  result.value = int32_t(kilobytes);
  return result;
}

std::string FormatWorkspaceSize(int32_t kilobytes) {
  char text[64];
  if (kilobytes < 1024)
    std::snprintf(text, sizeof text, "%d KB", kilobytes);
  else
    std::snprintf(text, sizeof text, "%0.1f MB", kilobytes / 1024.0);
  return text;
}

FieldResult<int32_t> ParsePort(std::string_view text) {
  FieldResult<int32_t> result;
  const std::string_view number = Trimmed(text);
  const Digits d = ReadDigits(number);
  if (!d.any || d.length != number.size() || d.value < 1 || d.value > 65535) {
    result.message = kPortMessage;
    return result;
  }
  result.ok = true;
  result.value = int32_t(d.value);
  return result;
}

}  // namespace zelk
