// The transfer code page, the EBCDIC reading table and the record layout.
#include "interpreter/commands/transfer_records.h"

#include <array>
#include <utility>

#include "base/charset.h"
#include "base/unicode_map.h"

namespace zelk {

namespace {

constexpr uint8_t kEndMarkByte = 0xF8;  // column 80
constexpr uint8_t kLastRecord = 'X';
constexpr uint8_t kContinued = ' ';
constexpr uint8_t kComment = '*';
constexpr uint8_t kEbcdicLast = 0xE7;
constexpr uint8_t kEbcdicContinued = 0x40;
constexpr uint8_t kEbcdicComment = 0x5C;
constexpr uint8_t kEmptyVectorByte = 22;  // read as (⍳0)

// (byte, code point) of the transfer page outside printable ASCII.  Where a
// byte has two characters the first is the one it reads as.
constexpr std::pair<uint8_t, uint16_t> kPage[] = {
    {16, 0x2348}, {16, 0x250C}, {17, 0x2347}, {17, 0x2510}, {18, 0x2514}, {19, 0x2518},
    {20, 0x2500}, {21, 0x2502}, {22, 0x253C}, {23, 0x251C}, {24, 0x2524}, {25, 0x2534},
    {26, 0x252C}, {29, 0x00CD}, {30, 0x2350}, {31, 0x2357}, {128, 0x00C7}, {129, 0x00FC},
    {130, 0x00E9}, {131, 0x00E2}, {132, 0x00E4}, {133, 0x00E0}, {134, 0x00E5}, {135, 0x00E7},
    {136, 0x00EA}, {137, 0x00EB}, {138, 0x00E8}, {139, 0x00EF}, {140, 0x00EE}, {141, 0x00EC},
    {142, 0x00C4}, {143, 0x00C5}, {144, 0x2395}, {145, 0x235E}, {146, 0x2339}, {147, 0x00F4},
    {148, 0x00F6}, {148, 0x2365}, {149, 0x00F2}, {150, 0x00FB}, {151, 0x00F9}, {152, 0x22A4},
    {153, 0x00D6}, {154, 0x00DC}, {156, 0x00A3}, {157, 0x22A5}, {159, 0x2336}, {160, 0x00E1},
    {161, 0x00ED}, {162, 0x00F3}, {163, 0x00FA}, {164, 0x00F1}, {165, 0x00D1}, {168, 0x00BF},
    {169, 0x2308}, {171, 0x236A}, {172, 0x222A}, {173, 0x00A1}, {174, 0x2355}, {175, 0x234E},
    {181, 0x235F}, {182, 0x2206}, {183, 0x2207}, {184, 0x2192}, {189, 0x2190}, {190, 0x230A},
    {198, 0x2191}, {199, 0x2193}, {206, 0x2262}, {207, 0x2261}, {208, 0x2378}, {209, 0x2377},
    {210, 0x2364}, {211, 0x2337}, {212, 0x2342}, {213, 0x233B}, {214, 0x22A2}, {215, 0x22A3},
    {216, 0x22C4}, {224, 0x237A}, {225, 0x00DF}, {226, 0x2282}, {227, 0x2283}, {228, 0x235D},
    {229, 0x2372}, {230, 0x2374}, {231, 0x2371}, {232, 0x233D}, {233, 0x2296}, {234, 0x25CB},
    {235, 0x2228}, {236, 0x2373}, {237, 0x2349}, {238, 0x220A}, {239, 0x2229}, {240, 0x233F},
    {241, 0x2340}, {242, 0x2265}, {243, 0x2264}, {244, 0x2260}, {245, 0x00D7}, {246, 0x00F7},
    {247, 0x2359}, {248, 0x2218}, {249, 0x2375}, {250, 0x236B}, {251, 0x234B}, {252, 0x2352},
    {253, 0x00AF}, {254, 0x00A8},
    // Written only: the empty vector ⍬ as the byte that reads as (⍳0), and
    // accented letters the page lacks as their plain letters.
    {22, 0x236C}, {'A', 0x00C0}, {'A', 0x00C3}, {'A', 0x00C6}, {'O', 0x00D5}, {'O', 0x0152},
    {'O', 0x00D8}, {'a', 0x00E3}, {'a', 0x00E6}, {'o', 0x00F5}, {'o', 0x0153}, {'o', 0x00F8},
    {'E', 0x00C9}, {'y', 0x00FF},
};

// Bytes that only reading knows: code page 437's box drawing and the like,
// read as the nearest APL character.
constexpr std::pair<uint8_t, uint16_t> kReadOnly[] = {
    {158, 0x236A}, {166, ' '},    {167, ' '},    {255, ' '},    {176, 0x235E}, {177, 0x235E},
    {178, 0x235E}, {220, 0x235E}, {223, 0x235E}, {179, '|'},    {180, '|'},    {185, '|'},
    {186, '|'},    {187, '|'},    {188, '|'},    {191, '|'},    {195, '|'},    {197, '|'},
    {200, '|'},    {201, '|'},    {204, '|'},    {217, '|'},    {218, '|'},    {221, '|'},
    {222, '|'},    {170, '-'},    {196, '-'},    {202, '-'},    {203, '-'},    {192, 0x230A},
    {193, 0x22A5}, {194, 0x22A4}, {205, '='},    {219, 0x2340},
};

// The EBCDIC bytes from 0x40 on that are not letters or digits.
constexpr std::pair<uint8_t, uint16_t> kEbcdic[] = {
    {0x40, ' '},    {0x4B, '.'},    {0x4C, '<'},    {0x4D, '('},    {0x4E, '+'},    {0x4F, '|'},
    {0x50, '&'},    {0x5A, '!'},    {0x5B, '$'},    {0x5C, '*'},    {0x5D, ')'},    {0x5E, ';'},
    {0x60, '-'},    {0x61, '/'},    {0x6A, '|'},    {0x6B, ','},    {0x6C, '%'},    {0x6D, '_'},
    {0x6E, '>'},    {0x6F, '?'},    {0x71, '^'},    {0x72, 0x00A8}, {0x73, 0x233B}, {0x74, 0x2378},
    {0x75, 0x2377}, {0x78, 0x2228}, {0x79, '`'},    {0x7A, ':'},    {0x7B, '#'},    {0x7C, '@'},
    {0x7D, '\''},   {0x7E, '='},    {0x7F, '"'},    {0x80, '~'},    {0x8A, 0x2191}, {0x8B, 0x2193},
    {0x8C, 0x2264}, {0x8D, 0x2308}, {0x8E, 0x230A}, {0x8F, 0x2192}, {0x90, 0x2395}, {0x9A, 0x2283},
    {0x9B, 0x2282}, {0x9D, 0x25CB}, {0x9F, 0x2190}, {0xA0, 0x00AF}, {0xA1, '~'},    {0xAA, 0x2229},
    {0xAB, 0x222A}, {0xAC, 0x22A5}, {0xAD, '['},    {0xAE, 0x2265}, {0xAF, 0x2218}, {0xB0, 0x237A},
    {0xB1, 0x220A}, {0xB2, 0x2373}, {0xB3, 0x2374}, {0xB4, 0x2375}, {0xB6, 0x00D7}, {0xB7, '\\'},
    {0xB8, 0x00F7}, {0xBA, 0x2207}, {0xBB, 0x2206}, {0xBC, 0x22A4}, {0xBD, ']'},    {0xBE, 0x2260},
    {0xBF, '|'},    {0xC0, '{'},    {0xCA, 0x2372}, {0xCB, 0x2371}, {0xCC, 0x2337}, {0xCD, 0x233D},
    {0xCE, 0x2342}, {0xCF, 0x2349}, {0xD0, '}'},    {0xDA, 0x2336}, {0xDB, '!'},    {0xDC, 0x2352},
    {0xDD, 0x234B}, {0xDE, 0x235E}, {0xDF, 0x235D}, {0xE0, '\\'},   {0xE1, 0x2261}, {0xEA, 0x233F},
    {0xEB, 0x2340}, {0xEC, 0x2364}, {0xED, 0x2296}, {0xEE, 0x2339}, {0xEF, 0x2355}, {0xFB, 0x236B},
    {0xFC, 0x2359}, {0xFD, 0x235F}, {0xFE, 0x234E},
};

uint8_t Internal(uint32_t codePoint) {
  uint8_t code = 0;
  return FindInternalChar(codePoint, code) ? code : uint8_t(0);
}

struct Tables {
  std::array<uint8_t, 256> write{};      // internal code -> transfer byte
  std::array<uint8_t, 256> readAscii{};  // transfer byte -> internal code
  std::array<uint8_t, 256> readEbcdic{}; // EBCDIC byte -> internal code
  std::array<bool, 256> carried{};       // read back as itself, or as its plain letter
};

Tables MakeTables() {
  Tables t;
  for (int c = 0; c < 256; ++c) {
    const uint16_t u = HostTextCharacter(uint8_t(c));  // 0: no character; the and as ^
    uint8_t byte = 0;
    if (c <= 6 || c == 8 || c == 10 || c == 13) {
      byte = uint8_t(c);
    } else if (c >= 128 && c <= 143) {
      byte = c == 128 ? 1 : uint8_t(c - 128);
    } else if (c == 155 || c == 156 || c == 158 || c == 159) {
      byte = uint8_t(c - 128);
    } else if (u == 0) {
      byte = 0;
    } else if (u >= 32 && u <= 126) {
      byte = uint8_t(u);
    } else {
      for (const auto& [b, point] : kPage)
        if (point == u) {
          byte = b;
          break;
        }
    }
    t.write[size_t(c)] = byte;
  }

  for (int b = 1; b < 16; ++b) t.readAscii[size_t(b)] = uint8_t(128 + b);
  for (int b : {8, 10, 13}) t.readAscii[size_t(b)] = uint8_t(b);
  t.readAscii[27] = 155;
  t.readAscii[28] = 156;
  for (int b = 32; b < 127; ++b) t.readAscii[size_t(b)] = Internal(uint32_t(b));
  t.readAscii[127] = 255;
  t.readAscii[155] = 155;
  // The page read backwards, the first character of a byte winning.
  for (auto it = std::rbegin(kPage); it != std::rend(kPage); ++it)
    if (it->first >= 16 && !(it->first >= 'A' && it->first <= 'z'))
      t.readAscii[it->first] = Internal(it->second);
  for (const auto& [b, point] : kReadOnly) t.readAscii[b] = Internal(point);

  for (int c = 0; c < 256; ++c) {
    const uint8_t byte = t.write[size_t(c)];
    t.carried[size_t(c)] = byte != kEmptyVectorByte && t.readAscii[byte] == c;
  }
  for (const auto& [b, point] : kPage)
    if (b >= 'A' && b <= 'z') t.carried[Internal(point)] = true;

  for (const auto& [b, point] : kEbcdic) t.readEbcdic[b] = Internal(point);
  t.readEbcdic[0x15] = 13;
  t.readEbcdic[0x16] = 8;
  t.readEbcdic[0x25] = 10;
  for (uint8_t b : {0x4A, 0x5F, 0x70, 0x76, 0x77, 0x9C, 0x9E, 0xB5, 0xB9, 0xFA, 0xFF})
    t.readEbcdic[b] = ch::kBlank;
  const std::pair<uint8_t, char> runs[] = {{0x81, 'a'}, {0x91, 'j'}, {0xA2, 's'}, {0xC1, 'A'},
                                           {0xD1, 'J'}, {0xE2, 'S'}, {0xF0, '0'}, {0x41, 'a'},
                                           {0x51, 'j'}, {0x62, 's'}};
  for (const auto& [first, letter] : runs) {
    const int n = letter == '0' ? 10 : letter == 's' || letter == 'S' ? 8 : 9;
    for (int i = 0; i < n; ++i) t.readEbcdic[size_t(first + i)] = Internal(uint32_t(letter + i));
  }
  return t;
}

const Tables& TheTables() {
  static const Tables tables = MakeTables();
  return tables;
}

// What may follow the last record: line ends, blanks (ASCII or EBCDIC),
// an end-of-file mark or zero bytes.  Anything else is a record broken off.
bool OnlyLineEnds(const uint8_t* bytes, size_t count) {
  for (size_t i = 0; i < count; ++i) {
    const uint8_t b = bytes[i];
    if (b != '\r' && b != '\n' && b != ' ' && b != kEbcdicContinued && b != 0x1A && b != 0)
      return false;
  }
  return true;
}

}  // namespace

uint8_t InternalToTransferByte(uint8_t c) { return TheTables().write[c]; }

bool TransferPageCarries(const std::vector<uint8_t>& text) {
  const Tables& t = TheTables();
  // A function's text is its name and ⎕FX, then each line quoted, with the
  // line's own quotes doubled: track where a line's strings and comment are.
  const bool function = !text.empty() && text[0] == ch::kCapitalA + ('F' - 'A');
  bool inLine = false, inString = false, inComment = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const uint8_t c = text[i];
    if (function && c == ch::kQuote) {
      const bool doubled = inLine && i + 1 < text.size() && text[i + 1] == ch::kQuote;
      if (doubled) {
        if (!inComment) inString = !inString;
        ++i;
      } else {
        inLine = !inLine;
        inString = inComment = false;
      }
      continue;
    }
    if (function && inLine && !inString) {
      if (c == ch::kLamp) inComment = true;
      if (c == ch::kZilde) continue;
    }
    if (!t.carried[c]) return false;
  }
  return true;
}

void AppendTransferRecords(const std::vector<uint8_t>& text, std::vector<uint8_t>& out) {
  const Tables& t = TheTables();
  size_t at = 0;
  do {
    const size_t n = std::min(transferfile::kTextColumns, text.size() - at);
    const bool last = at + n == text.size();
    out.push_back(last ? kLastRecord : kContinued);
    for (size_t i = 0; i < n; ++i) out.push_back(t.write[text[at + i]]);
    for (size_t i = n; i < transferfile::kTextColumns + 7; ++i) out.push_back(' ');
    out.push_back(kEndMarkByte);
    out.push_back('\r');
    out.push_back('\n');
    at += n;
  } while (at < text.size());
}

TransferRecordReader::Status TransferRecordReader::Next(std::vector<uint8_t>* text) {
  const Tables& t = TheTables();
  text->clear();
  // An object whose last record never comes was cut short (a file broken
  // off at a record's end): what came of it may still read as something,
  // a function without its last lines, so it is refused, not defined.
  for (;;) {
    if (size_ - at_ < transferfile::kEbcdicRecordBytes) {
      const bool clean = text->empty() && OnlyLineEnds(bytes_ + at_, size_ - at_);
      return clean ? Status::kEnd : Status::kInvalid;
    }
    const uint8_t* record = bytes_ + at_;
    const uint8_t marker = record[0];
    if (marker == 0) return text->empty() ? Status::kEnd : Status::kInvalid;
    const bool ascii = marker == kLastRecord || marker == kContinued || marker == kComment;
    const bool ebcdic =
        marker == kEbcdicLast || marker == kEbcdicContinued || marker == kEbcdicComment;
    if (!ascii && !ebcdic) return Status::kInvalid;
    // An ASCII record's line end follows its 80 bytes; a file may end
    // without it.
    at_ += transferfile::kEbcdicRecordBytes;
    if (ascii) at_ = std::min(size_, at_ + 2);
    if (marker == kComment || marker == kEbcdicComment) continue;
    for (size_t i = 1; i <= transferfile::kTextColumns; ++i) {
      const uint8_t b = record[i];
      if (ascii && b == kEmptyVectorByte) {
        text->insert(text->end(), {ch::kLeftParen, ch::kIota, ch::kDigitZero, ch::kRightParen});
        continue;
      }
      text->push_back(ascii ? t.readAscii[b] : t.readEbcdic[b]);
    }
    if (marker == kLastRecord || marker == kEbcdicLast) return Status::kObject;
  }
}

}  // namespace zelk
