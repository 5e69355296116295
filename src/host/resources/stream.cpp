// Big-endian reading and writing.
#include "host/resources/stream.h"

#include <algorithm>
#include <cstring>

namespace zelk {

void LStream::Need(size_t count) const {
  if (count > Remaining()) throw LException(error_code::kEndOfData);
}

void LStream::SetPosition(size_t position) { position_ = std::min(position, bytes_.size()); }

uint8_t LStream::ReadU8() {
  Need(1);
  return bytes_[position_++];
}

uint16_t LStream::ReadU16() {
  Need(2);
  uint16_t v = static_cast<uint16_t>((bytes_[position_] << 8) | bytes_[position_ + 1]);
  position_ += 2;
  return v;
}

uint32_t LStream::ReadU32() {
  Need(4);
  uint32_t v = (static_cast<uint32_t>(bytes_[position_]) << 24) |
               (static_cast<uint32_t>(bytes_[position_ + 1]) << 16) |
               (static_cast<uint32_t>(bytes_[position_ + 2]) << 8) | bytes_[position_ + 3];
  position_ += 4;
  return v;
}

std::string LStream::ReadPString() {
  uint8_t length = ReadU8();
  std::span<const uint8_t> chars = ReadSpan(length);
  return std::string(chars.begin(), chars.end());
}

void LStream::ReadBytes(void* destination, size_t count) {
  std::span<const uint8_t> chars = ReadSpan(count);
  if (count) std::memcpy(destination, chars.data(), count);
}

std::span<const uint8_t> LStream::ReadSpan(size_t count) {
  Need(count);
  std::span<const uint8_t> chars = bytes_.subspan(position_, count);
  position_ += count;
  return chars;
}

void LStreamWriter::WriteU16(uint16_t v) {
  bytes_.push_back(static_cast<uint8_t>(v >> 8));
  bytes_.push_back(static_cast<uint8_t>(v));
}

void LStreamWriter::WriteU32(uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) bytes_.push_back(static_cast<uint8_t>(v >> shift));
}

void LStreamWriter::WritePString(const std::string& text) {
  size_t length = std::min<size_t>(text.size(), 255);
  bytes_.push_back(static_cast<uint8_t>(length));
  bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<ptrdiff_t>(length));
}

void LStreamWriter::PatchU32(size_t offset, uint32_t v) {
  for (int i = 0; i < 4; ++i) bytes_[offset + static_cast<size_t>(i)] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

std::string OSTypeText(uint32_t code) {
  std::string text(4, ' ');
  for (int i = 0; i < 4; ++i) text[static_cast<size_t>(i)] = static_cast<char>((code >> (24 - 8 * i)) & 0xFF);
  return text;
}

}  // namespace zelk
