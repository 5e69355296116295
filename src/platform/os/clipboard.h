// The clipboard store: data by four-character flavour ('TEXT' host text,
// 'utxt' UTF-16 text, 'PICT', 'PNGf' and any other), as the application puts
// it.  Text is mirrored to the system clipboard (as UTF-8 with LF line ends;
// the store keeps CR), and text another program put there replaces the store
// when it is next read.  Under X11 a PNG image is offered to other programs
// and taken from them through the X11 adjunct.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zelk::os {

// A four-character code from its text ("TEXT" → 0x54455854).
constexpr uint32_t FourCC(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}

inline constexpr uint32_t kFlavorText = FourCC("TEXT");     // Latin-1 bytes, CR line ends
inline constexpr uint32_t kFlavorUnicode = FourCC("utxt");  // UTF-16, host byte order
inline constexpr uint32_t kFlavorPng = FourCC("PNGf");      // a PNG file's bytes

// Empties the store (the start of a new copy).
void ClearClipboard();
// Adds or replaces one flavour.
void PutClipboardFlavor(uint32_t flavor, std::vector<uint8_t> data);
// One flavour, when the store has it.  The store first takes up text that
// another program put on the system clipboard since we last wrote it.
std::optional<std::vector<uint8_t>> GetClipboardFlavor(uint32_t flavor);
std::vector<uint32_t> ClipboardFlavors();
// Counts changes of the store (each Clear or Put, and each change taken
// from the system).
uint32_t ClipboardChangeCount();

// Conversions between the store's text flavours and UTF-8.
std::string Utf8FromLatin1(const std::vector<uint8_t>& bytes);
std::vector<uint8_t> Latin1FromUtf8(const std::string& text);
std::vector<uint8_t> Utf16FromUtf8(const std::string& text);
std::string Utf8FromUtf16(const std::vector<uint8_t>& bytes);

}  // namespace zelk::os
