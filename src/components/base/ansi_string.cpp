// AnsiString: construction, appending, comparison, conversion, and the
// picture-pattern number formatter.
#include "components/base/ansi_string.h"

#include <cctype>
#include <cerrno>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "host/resources/exception.h"

namespace zelk {

char DecimalSeparator = '.';
char ThousandSeparator = ',';

namespace {
constexpr int32_t kNoMemory = 0x6E696C50;  // 'nilP'
constexpr int32_t kBadNumber = -1;

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
}  // namespace

char* AnsiString::Allocate(uint32_t length) {
  char* buffer = new (std::nothrow) char[static_cast<size_t>(length) + 1];
  if (!buffer) throw LException(kNoMemory);
  buffer[length] = 0;
  return buffer;
}

AnsiString::AnsiString() : length_(0), buffer_(Allocate(0)) {}

AnsiString::AnsiString(const AnsiString& other) : length_(other.length_) {
  if (other.buffer_) {
    buffer_ = Allocate(length_);
    std::memcpy(buffer_, other.buffer_, length_);
  }
}

AnsiString::AnsiString(const char* text) {
  if (!text) return;
  length_ = static_cast<uint32_t>(std::strlen(text));
  buffer_ = Allocate(length_);
  std::memcpy(buffer_, text, length_);
}

AnsiString::AnsiString(const char* chars, int32_t length) {
  if (!chars) return;
  length_ = length > 0 ? static_cast<uint32_t>(length) : 0;
  buffer_ = Allocate(length_);
  if (length_) std::memcpy(buffer_, chars, length_);
}

AnsiString::AnsiString(char c) : length_(1), buffer_(Allocate(1)) { buffer_[0] = c; }

AnsiString::AnsiString(const unsigned char* pstring) {
  if (!pstring) return;
  length_ = pstring[0];
  buffer_ = Allocate(length_);
  std::memcpy(buffer_, pstring + 1, length_);
}

AnsiString::AnsiString(int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  length_ = static_cast<uint32_t>(std::strlen(text));
  buffer_ = Allocate(length_);
  std::memcpy(buffer_, text, length_);
}

AnsiString::~AnsiString() { delete[] buffer_; }

AnsiString& AnsiString::operator=(const AnsiString& other) {
  if (other.buffer_ == buffer_) return *this;
  if (!other.buffer_) {
    delete[] buffer_;
    buffer_ = nullptr;
    length_ = 0;
    return *this;
  }
  return AssignChars(other.buffer_, static_cast<int32_t>(other.length_));
}

AnsiString& AnsiString::operator=(const unsigned char* pstring) {
  if (!pstring) return AssignChars(nullptr, 0);
  if (buffer_ && reinterpret_cast<const char*>(pstring + 1) == buffer_) return *this;
  return AssignChars(reinterpret_cast<const char*>(pstring + 1), pstring[0]);
}

AnsiString& AnsiString::AssignChars(const char* chars, int32_t length) {
  if (chars && chars == buffer_) return *this;
  uint32_t n = chars && length > 0 ? static_cast<uint32_t>(length) : 0;
  // Copy before freeing: the characters may lie in the old buffer.
  char* fresh = chars ? Allocate(n) : nullptr;
  if (n) std::memcpy(fresh, chars, n);
  delete[] buffer_;
  buffer_ = fresh;
  length_ = n;
  return *this;
}

AnsiString& AnsiString::AppendChars(const char* chars, int32_t length) {
  if (length < 1 || !chars) return *this;
  uint32_t n = static_cast<uint32_t>(length);
  char* fresh = Allocate(length_ + n);
  if (length_) std::memcpy(fresh, buffer_, length_);
  // The old buffer is freed only after the copy, so a string may append itself.
  std::memcpy(fresh + length_, chars, n);
  delete[] buffer_;
  buffer_ = fresh;
  length_ += n;
  return *this;
}

AnsiString& AnsiString::AppendCString(const char* text) {
  if (!text) return *this;
  return AppendChars(text, static_cast<int32_t>(std::strlen(text)));
}

AnsiString& AnsiString::AppendString(const AnsiString& other) {
  return AppendChars(other.buffer_, static_cast<int32_t>(other.length_));
}

AnsiString& AnsiString::AppendPString(const unsigned char* pstring) {
  if (!pstring) return *this;
  return AppendChars(reinterpret_cast<const char*>(pstring + 1), pstring[0]);
}

AnsiString& AnsiString::AppendChar(char c) { return AppendChars(&c, 1); }

AnsiString operator+(const AnsiString& a, const AnsiString& b) { return AnsiString(a).AppendString(b); }
AnsiString operator+(const AnsiString& a, const char* b) { return AnsiString(a).AppendCString(b); }
AnsiString operator+(const char* a, const AnsiString& b) { return AnsiString(a).AppendString(b); }
AnsiString operator+(const AnsiString& a, const unsigned char* b) { return AnsiString(a).AppendPString(b); }
AnsiString operator+(const unsigned char* a, const AnsiString& b) { return AnsiString(a).AppendString(b); }
AnsiString operator+(const AnsiString& a, char b) { return AnsiString(a).AppendChar(b); }
AnsiString operator+(char a, const AnsiString& b) { return AnsiString(a).AppendString(b); }

bool AnsiString::operator==(const AnsiString& other) const {
  if (length_ != other.length_) return false;
  return length_ == 0 || std::memcmp(buffer_, other.buffer_, length_) == 0;
}

int AnsiString::Compare(const AnsiString& a, const AnsiString& b) {
  return std::strcmp(a.buffer_ ? a.buffer_ : "", b.buffer_ ? b.buffer_ : "");
}

int AnsiString::CompareIC(const AnsiString& a, const AnsiString& b) {
  const char* p = a.buffer_ ? a.buffer_ : "";
  const char* q = b.buffer_ ? b.buffer_ : "";
  while (*p && *q && std::tolower(static_cast<unsigned char>(*p)) == std::tolower(static_cast<unsigned char>(*q))) {
    ++p;
    ++q;
  }
  return (*p == 0 && *q == 0) ? 0 : 1;
}

int32_t AnsiString::ToInt() const {
  const char* text = buffer_ ? buffer_ : "";
  const char* p = text;
  while (IsBlank(*p)) ++p;
  char* after = nullptr;
  errno = 0;
  long value = std::strtol(p, &after, 10);
  const char* q = after;
  while (IsBlank(*q)) ++q;
  if (static_cast<uint32_t>(q - text) != length_) throw LException(kBadNumber);
  if (value > INT32_MAX) value = INT32_MAX;
  if (value < INT32_MIN) value = INT32_MIN;
  return static_cast<int32_t>(value);
}

double AnsiString::ToDouble() {
  char* text = buffer_;
  if (!text) throw LException(kBadNumber);
  char* p = text;
  while (IsBlank(*p)) ++p;
  if (DecimalSeparator != '.' && std::strchr(p, '.')) throw LException(kBadNumber);
  // The separator becomes "." for the C library while it converts.
  char* separator = DecimalSeparator != '.' ? std::strchr(p, DecimalSeparator) : nullptr;
  if (separator) *separator = '.';
  char* after = nullptr;
  double value = std::strtod(p, &after);
  if (separator) *separator = DecimalSeparator;
  while (IsBlank(*after)) ++after;
  if (static_cast<uint32_t>(after - text) != length_ || std::fabs(value) > DBL_MAX) {
    throw LException(kBadNumber);
  }
  return value;
}

// ----- FormatByPattern

namespace {

// Where a quoted run that starts at i ends (just after its closing quote,
// or the end of the text when it is never closed).
size_t QuotedEnd(const std::string& s, size_t i) {
  size_t close = s.find(s[i], i + 1);
  return close == std::string::npos ? s.size() : close + 1;
}

bool IsQuote(char c) { return c == '\'' || c == '"'; }

bool IsExponentMark(const std::string& s, size_t i) {
  return (s[i] == 'E' || s[i] == 'e') && i + 1 < s.size() && (s[i + 1] == '+' || s[i + 1] == '-');
}

std::vector<std::string> Sections(const std::string& pattern) {
  std::vector<std::string> sections(1);
  for (size_t i = 0; i < pattern.size();) {
    if (IsQuote(pattern[i])) {
      size_t end = QuotedEnd(pattern, i);
      sections.back() += pattern.substr(i, end - i);
      i = end;
    } else if (pattern[i] == ';') {
      sections.emplace_back();
      ++i;
      while (i < pattern.size() && IsBlank(pattern[i])) ++i;
    } else {
      sections.back() += pattern[i++];
    }
  }
  return sections;
}

struct SectionShape {
  int int_places = 0, int_zeros = 0, frac_places = 0, frac_zeros = 0, exp_places = 0;
  bool point = false, comma = false, exponent = false;
};

SectionShape Scan(const std::string& s) {
  SectionShape shape;
  for (size_t i = 0; i < s.size();) {
    char c = s[i];
    if (IsQuote(c)) { i = QuotedEnd(s, i); continue; }
    if (IsExponentMark(s, i)) { shape.exponent = true; i += 2; continue; }
    if (c == '0' || c == '#') {
      if (shape.exponent) ++shape.exp_places;
      else if (shape.point) { ++shape.frac_places; shape.frac_zeros += c == '0'; }
      else { ++shape.int_places; shape.int_zeros += c == '0'; }
    } else if (c == '.' && !shape.exponent) {
      shape.point = true;
    } else if (c == ',') {
      shape.comma = true;
    }
    ++i;
  }
  return shape;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string FormatSection(const std::string& section, double value) {
  SectionShape shape = Scan(section);
  char format[16];
  std::snprintf(format, sizeof format, shape.exponent ? "%%.%de" : "%%.%df", shape.frac_places);
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, format, value);
  std::string digits = buffer;

  bool negative = !digits.empty() && digits[0] == '-';
  size_t sign = negative ? 1 : 0;
  size_t int_end = digits.find('.');
  if (int_end == std::string::npos) int_end = digits.find_first_of("eE");
  if (int_end == std::string::npos) int_end = digits.size();
  int int_length = static_cast<int>(int_end - sign);

  if (int_length < shape.int_zeros) {
    digits.insert(sign, static_cast<size_t>(shape.int_zeros - int_length), '0');
    int_length = shape.int_zeros;
  }
  if (shape.comma && int_length > 3) {
    std::string grouped = digits.substr(0, sign);
    for (int k = 0; k < int_length; ++k) {
      if (k > 0 && (int_length - k) % 3 == 0) grouped += ',';
      grouped += digits[sign + static_cast<size_t>(k)];
    }
    grouped += digits.substr(sign + static_cast<size_t>(int_length));
    digits = grouped;
  }
  int exp_length = 0;
  size_t e_at = digits.find_first_of("eE");
  if (e_at != std::string::npos) {
    size_t d = e_at + 1;
    if (d < digits.size() && (digits[d] == '+' || digits[d] == '-')) ++d;
    while (d + 1 < digits.size() && digits[d] == '0') ++d;
    exp_length = static_cast<int>(digits.size() - d);
  }

  std::string out;
  size_t rp = 0;
  bool after_point = false, exponent_mode = false;
  int int_places_left = shape.int_places;
  int unread_int = int_length;
  int exp_places_left = shape.exp_places;
  auto at_int_part = [&]() { return rp < digits.size() && (IsDigit(digits[rp]) || digits[rp] == ',' || digits[rp] == '-'); };
  auto copy_rest_of_int = [&]() {
    while (rp < digits.size() && (IsDigit(digits[rp]) || digits[rp] == ',' || (digits[rp] == '-' && rp == 0))) out += digits[rp++];
  };
  for (size_t i = 0; i < section.size();) {
    char c = section[i];
    if (IsQuote(c)) {
      size_t end = QuotedEnd(section, i);
      out += section.substr(i, end - i);
      i = end;
      continue;
    }
    if (IsExponentMark(section, i)) {
      while (rp < digits.size() && digits[rp] != 'e' && digits[rp] != 'E') out += digits[rp++];
      out += c;
      if (rp < digits.size()) ++rp;  // the digit text's own e
      char exp_sign = '+';
      if (rp < digits.size() && (digits[rp] == '+' || digits[rp] == '-')) exp_sign = digits[rp++];
      if (section[i + 1] == '+' || exp_sign == '-') out += exp_sign;
      while (rp + 1 < digits.size() && digits[rp] == '0') ++rp;
      exponent_mode = true;
      if (shape.exp_places == 0) {
        while (rp < digits.size()) out += digits[rp++];
      }
      i += 2;
      continue;
    }
    if (c == '0' || c == '#') {
      if (exponent_mode) {
        if (exp_places_left <= exp_length && rp < digits.size()) {
          out += digits[rp++];
          --exp_length;
        } else if (c == '0') {
          out += '0';
        }
        if (--exp_places_left == 0) {
          while (rp < digits.size()) out += digits[rp++];
        }
      } else if (after_point) {
        if (rp < digits.size() && IsDigit(digits[rp])) out += digits[rp++];
        else if (c == '0') out += '0';
      } else {
        if (int_places_left <= unread_int && at_int_part()) {
          out += digits[rp++];
          if (rp < digits.size() && digits[rp] == ',') out += digits[rp++];
          --unread_int;
        }
        if (--int_places_left == 0) copy_rest_of_int();
      }
      ++i;
      continue;
    }
    if (c == '.' && !exponent_mode) {
      copy_rest_of_int();
      if (rp < digits.size() && digits[rp] == '.') {
        out += digits[rp++];
        size_t fraction_start = rp;
        size_t fraction_end = fraction_start;
        while (fraction_end < digits.size() && IsDigit(digits[fraction_end])) ++fraction_end;
        while (static_cast<int>(fraction_end - fraction_start) > shape.frac_zeros &&
               fraction_end - fraction_start > 1 && digits[fraction_end - 1] == '0') {
          digits.erase(fraction_end - 1, 1);
          --fraction_end;
        }
      }
      after_point = true;
      ++i;
      continue;
    }
    if (c == ',') {
      ++i;
      continue;
    }
    out += c;
    ++i;
  }

  // Quotes go; the remaining points and commas become the separators.
  std::string result;
  for (size_t i = 0; i < out.size();) {
    if (IsQuote(out[i])) {
      size_t close = out.find(out[i], i + 1);
      if (close == std::string::npos) {
        result += out.substr(i + 1);
        break;
      }
      result += out.substr(i + 1, close - i - 1);
      i = close + 1;
      continue;
    }
    if (out[i] == '.') {
      if (DecimalSeparator) result += DecimalSeparator;
    } else if (out[i] == ',') {
      if (ThousandSeparator) result += ThousandSeparator;
    } else {
      result += out[i];
    }
    ++i;
  }
  return result;
}

}  // namespace

AnsiString AnsiString::FormatByPattern(const AnsiString& pattern, double value) {
  std::vector<std::string> sections = Sections(pattern.ToStdString());
  bool has_second = sections.size() >= 2;
  std::string section;
  double shown = value;
  if (value > 0) {
    section = sections[0];
  } else if (value < 0) {
    if (has_second) {
      section = sections[1].empty() ? sections[0] : sections[1];
      shown = std::fabs(value);
    } else {
      section = sections[0];
    }
  } else {
    section = sections.size() >= 3 && !sections[2].empty() ? sections[2] : sections[0];
  }
  if (section.empty()) {
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.15g", value);
    return AnsiString(buffer);
  }
  std::string text = FormatSection(section, shown);
  return AnsiString(text.c_str(), static_cast<int32_t>(text.size()));
}

}  // namespace zelk
