// Reading an external function's declaration from its comment line.
#include "interpreter/commands/external_declaration_text.h"

#include <algorithm>
#include <cstring>

#include "host/exchange/char_translation.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

constexpr size_t kLengthWord = 18;    // u16, native order: the record's length
constexpr size_t kText = 21;          // the text, or 0 when the text starts later
constexpr size_t kLaterText = 24;
constexpr size_t kFixedPart = 6;      // the record's bytes around the text
constexpr size_t kLaterFixedPart = 9;
constexpr uint8_t kEndMarker = 3;

}  // namespace

std::optional<std::string> ExternalDeclarationFromLine(std::span<const uint8_t> lineObject, size_t room) {
  if (lineObject.size() < kLaterText || room == 0) return std::nullopt;
  uint16_t length = 0;
  std::memcpy(&length, lineObject.data() + kLengthWord, sizeof length);
  // The record, its end marker included, lies inside the object.
  if (length == 0 || 17 + size_t(length) >= lineObject.size()) return std::nullopt;
  if (lineObject[17 + size_t(length)] != kEndMarker) return std::nullopt;
  const bool later = lineObject[kText] == 0;
  const size_t fixed = later ? kLaterFixedPart : kFixedPart;
  // A record shorter than its fixed part holds no declaration (its text
  // length would be negative).
  if (length < fixed) return std::nullopt;
  const size_t start = later ? kLaterText : kText;
  const size_t count = std::min(size_t(length) - fixed, room - 1);
  if (start + count > lineObject.size()) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(lineObject.data() + start), count);
}

std::optional<std::string> ExternalDeclarationOf(const Workspace& ws, int64_t record, size_t room) {
  if (record <= 0) return std::nullopt;
  const uint32_t function = ws.u32(record + symrec::kValue);
  if (function == 0 || (ws.u8(function + line::kFlagsByte) & fnobj::kExternal) == 0) return std::nullopt;
  const uint32_t comment = ws.u32(function + fnobj::kNextLine);
  if (comment == 0) return std::nullopt;
  const uint32_t bytes = ws.u32(comment + obj::kSize);
  std::optional<std::string> text =
      ExternalDeclarationFromLine(std::span<const uint8_t>(ws.at(comment, bytes), bytes), room);
  if (text) *text = InternalToHostString(*text);
  return text;
}

}  // namespace zelk
