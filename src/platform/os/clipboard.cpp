// The clipboard store and its mirror on the system clipboard.
#include "platform/os/clipboard.h"

#include <SDL.h>

#include <map>

#include "platform/os/window_system.h"
#include "platform/os/x11_adjunct.h"

namespace zelk::os {

namespace {

std::map<uint32_t, std::vector<uint8_t>> store;
uint32_t change_count = 0;
// The text we last gave the system: a different text there is another
// program's.
std::string mirrored_text;
bool mirrored_any = false;

std::string ToSystemLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) out += (c == '\r') ? '\n' : c;
  return out;
}

std::string FromSystemLineEnds(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += (text[i] == '\n') ? '\r' : text[i];
  }
  return out;
}

// The store's text as UTF-8, from 'utxt' when there, else from 'TEXT'.
std::optional<std::string> StoreText() {
  if (auto it = store.find(kFlavorUnicode); it != store.end()) return Utf8FromUtf16(it->second);
  if (auto it = store.find(kFlavorText); it != store.end()) return Utf8FromLatin1(it->second);
  return std::nullopt;
}

void Mirror() {
  std::optional<std::string> text = StoreText();
  auto png = store.find(kFlavorPng);
  std::string system_text = text ? ToSystemLineEnds(*text) : std::string();
  mirrored_text = system_text;
  mirrored_any = true;
  if (png != store.end() && X11OfferClipboard(system_text, text.has_value(), png->second)) return;
  X11ForgetClipboard();
  // Without text in the store the system's text is emptied too: text of
  // ours left there would otherwise come back as another program's.
  if (WindowSystemStarted()) {
    SDL_SetClipboardText(system_text.c_str());
    // SDL's requests wait in its connection's buffer: pumping sends them, so
    // the X server has them before any later change of owner of ours.
    SDL_PumpEvents();
    X11NoteOwnTextOwner();
  }
}

// Takes up what another program put on the system clipboard.
void SyncFromSystem() {
  if (!WindowSystemStarted()) return;
  if (X11OwnsClipboard()) return;
  std::optional<std::vector<uint8_t>> png = X11ReadClipboardPng();
  std::string text;
  bool has_text = SDL_HasClipboardText() == SDL_TRUE;
  if (has_text) {
    char* raw = SDL_GetClipboardText();
    if (raw) {
      text = raw;
      SDL_free(raw);
    }
  }
  if (!has_text && !png) return;
  if (has_text && mirrored_any && text == mirrored_text && !png) return;
  store.clear();
  if (has_text) {
    std::string ours = FromSystemLineEnds(text);
    store[kFlavorUnicode] = Utf16FromUtf8(ours);
    store[kFlavorText] = Latin1FromUtf8(ours);
  }
  if (png) store[kFlavorPng] = std::move(*png);
  mirrored_text = text;
  mirrored_any = true;
  ++change_count;
}

}  // namespace

void ClearClipboard() {
  store.clear();
  ++change_count;
}

void PutClipboardFlavor(uint32_t flavor, std::vector<uint8_t> data) {
  store[flavor] = std::move(data);
  ++change_count;
  Mirror();
}

std::optional<std::vector<uint8_t>> GetClipboardFlavor(uint32_t flavor) {
  SyncFromSystem();
  auto it = store.find(flavor);
  if (it == store.end()) return std::nullopt;
  return it->second;
}

std::vector<uint32_t> ClipboardFlavors() {
  SyncFromSystem();
  std::vector<uint32_t> flavors;
  for (const auto& [flavor, data] : store) flavors.push_back(flavor);
  return flavors;
}

uint32_t ClipboardChangeCount() { return change_count; }

std::string Utf8FromLatin1(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (uint8_t b : bytes) {
    if (b < 0x80) {
      out += static_cast<char>(b);
    } else {
      out += static_cast<char>(0xC0 | (b >> 6));
      out += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return out;
}

namespace {

// Decodes one code point at text[i], moving i past it; U+FFFD for a
// malformed sequence (one byte is skipped).
uint32_t DecodeUtf8(const std::string& text, size_t& i) {
  auto c = static_cast<unsigned char>(text[i]);
  int extra = c < 0x80 ? 0 : (c & 0xE0) == 0xC0 ? 1 : (c & 0xF0) == 0xE0 ? 2 : (c & 0xF8) == 0xF0 ? 3 : -1;
  if (extra < 0 || i + static_cast<size_t>(extra) >= text.size()) {
    ++i;
    return extra == 0 ? c : 0xFFFD;
  }
  uint32_t cp = extra == 0 ? c : (c & (0x3F >> extra));
  for (int k = 1; k <= extra; ++k) {
    auto n = static_cast<unsigned char>(text[i + static_cast<size_t>(k)]);
    if ((n & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (n & 0x3F);
  }
  i += static_cast<size_t>(extra) + 1;
  return cp;
}

void AppendUtf8(std::string& out, uint32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

}  // namespace

std::vector<uint8_t> Latin1FromUtf8(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = DecodeUtf8(text, i);
    out.push_back(cp < 256 ? static_cast<uint8_t>(cp) : '?');
  }
  return out;
}

std::vector<uint8_t> Utf16FromUtf8(const std::string& text) {
  std::vector<uint8_t> out;
  auto put = [&out](uint16_t unit) {
    out.push_back(static_cast<uint8_t>(unit & 0xFF));
    out.push_back(static_cast<uint8_t>(unit >> 8));
  };
  for (size_t i = 0; i < text.size();) {
    uint32_t cp = DecodeUtf8(text, i);
    if (cp >= 0x10000) {
      cp -= 0x10000;
      put(static_cast<uint16_t>(0xD800 | (cp >> 10)));
      put(static_cast<uint16_t>(0xDC00 | (cp & 0x3FF)));
    } else {
      put(static_cast<uint16_t>(cp));
    }
  }
  return out;
}

std::string Utf8FromUtf16(const std::vector<uint8_t>& bytes) {
  std::string out;
  for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
    uint32_t unit = bytes[i] | (bytes[i + 1] << 8);
    if (unit >= 0xD800 && unit < 0xDC00 && i + 3 < bytes.size()) {
      uint32_t low = bytes[i + 2] | (bytes[i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000) {
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        i += 2;
        continue;
      }
    }
    AppendUtf8(out, (unit >= 0xD800 && unit < 0xE000) ? 0xFFFD : unit);
  }
  return out;
}

}  // namespace zelk::os
