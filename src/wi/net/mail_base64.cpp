// Base64 over byte strings, with tables made by the compiler.
#include "wi/net/mail_base64.h"

#include <array>

namespace zelk {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr uint8_t kNotBase64 = 64;
constexpr size_t kWrapColumn = 128;

constexpr std::array<uint8_t, 256> MakeDecodingTable() {
  std::array<uint8_t, 256> table{};
  for (auto& entry : table) entry = kNotBase64;
  for (uint8_t k = 0; k < 64; ++k) table[uint8_t(kAlphabet[k])] = k;
  return table;
}
constexpr std::array<uint8_t, 256> kDecoding = MakeDecodingTable();

}  // namespace

std::string Base64Encode(std::string_view bytes, bool wrap, bool lineEnd) {
  const size_t n = bytes.size();
  std::string out;
  out.reserve(n * 4 / 3 + n * 4 / 3 / kWrapColumn * 2 + 8);
  size_t column = 0;
  auto put = [&](char c) {
    out += c;
    if (wrap && ++column == kWrapColumn) {
      out += "\r\n";
      column = 0;
    }
  };
  size_t k = 0;
  for (; k + 3 <= n; k += 3) {
    const uint32_t group = uint32_t(uint8_t(bytes[k])) << 16 | uint32_t(uint8_t(bytes[k + 1])) << 8 |
                           uint8_t(bytes[k + 2]);
    put(kAlphabet[group >> 18]);
    put(kAlphabet[(group >> 12) & 63]);
    put(kAlphabet[(group >> 6) & 63]);
    put(kAlphabet[group & 63]);
  }
  if (n - k == 1) {
    const uint32_t group = uint32_t(uint8_t(bytes[k])) << 16;
    put(kAlphabet[group >> 18]);
    put(kAlphabet[(group >> 12) & 63]);
    put('=');
    put('=');
  } else if (n - k == 2) {
    const uint32_t group = uint32_t(uint8_t(bytes[k])) << 16 | uint32_t(uint8_t(bytes[k + 1])) << 8;
    put(kAlphabet[group >> 18]);
    put(kAlphabet[(group >> 12) & 63]);
    put(kAlphabet[(group >> 6) & 63]);
    put('=');
  }
  if (lineEnd) out += "\r\n";
  return out;
}

std::string Base64Decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 3 / 4 + 3);
  uint32_t bits = 0;
  int have = 0;
  for (const char c : text) {
    if (c == '=') break;
    const uint8_t value = kDecoding[uint8_t(c)];
    if (value == kNotBase64) continue;
    bits = bits << 6 | value;
    have += 6;
    if (have >= 8) {
      have -= 8;
      out += char((bits >> have) & 0xFF);
    }
  }
  return out;
}

}  // namespace zelk
