// The phrase language of ⎕FMT: phrases separated by commas, each with an
// optional repetition and qualifiers (B C L Z K R M N P Q S and a group
// mark), then one code (A E F G I T X) or a delimited text to insert.  The
// format is used cyclically: after its last phrase the next call starts at
// the first again.  Every malformed phrase is DOMAIN ERROR where it is found.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

// A text inside the format (offsets from the format's first character).
struct DelimitedText {
  uint32_t start = 0;
  uint32_t length = 0;
};

// The standard symbols and where S finds them.
namespace fmtsymbol {
constexpr int kZero = 0;
constexpr int kPoint = 1;
constexpr int kExponent = 2;
constexpr int kThousands = 3;
constexpr int kKeepZeros = 4;      // the G selector 9
constexpr int kSuppressZeros = 5;  // the G selector Z
constexpr int kOverflow = 6;
constexpr int kNegativeExponent = 7;
}  // namespace fmtsymbol

struct FormatPhrase {
  uint8_t code = 0;          // the letter A E F G I T X, or Z for a text insertion
  uint8_t group = 0;         // 1: "(" before it; 2: ")" after it
  int64_t decimals = 0;      // E and F
  DelimitedText text;        // G: the pattern; Z: the text
  int64_t width = 0;         // T: the 0-origin target; X: the move
  int64_t repetition = 0;    // uses left
  std::array<uint8_t, 8> symbols{};
  int32_t scale = 0;         // K: power of ten
  bool blankZero = false, zeroFill = false, commas = false, leftJustify = false;
  DelimitedText background, negativeLeft, negativeRight, positiveLeft, positiveRight;
  bool negativeLeftGiven = false;  // M was given: the text replaces the default ¯
  bool dataSeen = false;
  bool commaFollows = false;
};

namespace fmtgroup {
constexpr uint8_t kOpen = 1;
constexpr uint8_t kClose = 2;
}  // namespace fmtgroup

class FormatPhraseParser {
 public:
  // `format` is the left argument with its leading blanks removed.
  FormatPhraseParser(Workspace& ws, std::vector<uint8_t> format);

  // The next phrase into `phrase`, or the same one again while its
  // repetition lasts; returns whether a comma followed it.  `tab` is the
  // target of a T without a number.
  bool Next(FormatPhrase& phrase, int64_t tab);

  // Whether the next phrase read is the first of the format.
  bool AtStart() const { return cursor_ == 0; }
  const uint8_t* Text(const DelimitedText& t) const { return format_.data() + t.start; }

 private:
  bool AtEnd() const { return cursor_ >= format_.size(); }
  uint8_t Peek() const { return format_[cursor_]; }
  void SkipBlanks();
  // A decimal number of at least one digit; DOMAIN ERROR without one or past 30 bits.
  int64_t ReadNumber();
  // The same after blanks, perhaps led by a minus or high minus (with blanks
  // after it); negative when so led.
  int64_t ReadSignedNumber();
  DelimitedText ReadDelimited();
  // Whether c opens a delimited text; sets the closing character.
  bool Opens(uint8_t c, uint8_t& closing) const;
  void ReadQualifiers(FormatPhrase& p);
  void ReadCode(FormatPhrase& p, int64_t tab);
  bool Finish(FormatPhrase& p);

  Workspace& ws_;
  std::vector<uint8_t> format_;
  size_t cursor_ = 0;
};

}  // namespace zelk
