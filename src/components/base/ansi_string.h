// AnsiString: the front end's string: a length and an owned buffer of
// exactly length + 1 bytes ending in NUL (a string made from a null pointer
// has no buffer at all).  No sharing and no spare capacity: every change of
// contents allocates a new buffer of the new size.  Bytes are host
// characters; a string may hold NUL bytes where it was built by length.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

// The decimal and thousands separators the conversions and the pattern
// formatter use; the application sets them at start-up ("." and ",").
extern char DecimalSeparator;
extern char ThousandSeparator;

class AnsiString {
 public:
  AnsiString();
  AnsiString(const AnsiString& other);
  AnsiString(const char* text);
  AnsiString(char* text) : AnsiString(static_cast<const char*>(text)) {}
  AnsiString(const char* chars, int32_t length);
  // The bytes of a standard string, NULs included.
  AnsiString(const std::string& text) : AnsiString(text.data(), static_cast<int32_t>(text.size())) {}
  explicit AnsiString(char c);
  // A length-prefixed string: a length byte, then the characters.
  explicit AnsiString(const unsigned char* pstring);
  explicit AnsiString(int value);
  ~AnsiString();

  AnsiString& operator=(const AnsiString& other);
  AnsiString& operator=(const unsigned char* pstring);
  AnsiString& AssignChars(const char* chars, int32_t length);

  AnsiString& AppendChars(const char* chars, int32_t length);
  AnsiString& AppendCString(const char* text);
  AnsiString& AppendString(const AnsiString& other);
  AnsiString& AppendPString(const unsigned char* pstring);
  AnsiString& AppendChar(char c);

  friend AnsiString operator+(const AnsiString& a, const AnsiString& b);
  friend AnsiString operator+(const AnsiString& a, const char* b);
  friend AnsiString operator+(const char* a, const AnsiString& b);
  friend AnsiString operator+(const AnsiString& a, const unsigned char* b);
  friend AnsiString operator+(const unsigned char* a, const AnsiString& b);
  friend AnsiString operator+(const AnsiString& a, char b);
  friend AnsiString operator+(char a, const AnsiString& b);

  // The buffer (null for a string without one).
  const char* c_str() const { return buffer_; }
  uint32_t Length() const { return length_; }
  bool IsEmpty() const { return length_ == 0; }
  bool operator==(const AnsiString& other) const;
  bool operator!=(const AnsiString& other) const { return !(*this == other); }

  // The C library's byte comparison of the two buffers.
  static int Compare(const AnsiString& a, const AnsiString& b);
  // 0 when the two are equal ignoring case, non-zero otherwise.
  static int CompareIC(const AnsiString& a, const AnsiString& b);

  // Strict conversions: blanks and tabs around the number are allowed,
  // anything else throws LException(-1).  Empty or blank text is 0.
  int32_t ToInt() const;
  double ToDouble();

  // Formats a number by a picture pattern ("#,##0.00;(#,##0.00);'zero'").
  static AnsiString FormatByPattern(const AnsiString& pattern, double value);

  std::string ToStdString() const { return buffer_ ? std::string(buffer_, length_) : std::string(); }

 private:
  // Takes a new buffer of exactly length + 1 bytes.
  static char* Allocate(uint32_t length);

  uint32_t length_ = 0;
  char* buffer_ = nullptr;
};

}  // namespace zelk
