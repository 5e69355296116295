// Big-endian data streams over bytes: what view resources and the other
// resources are read with.  Every read checks the bytes that remain and
// throws LException(kEndOfData) instead of reading past the end.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "host/resources/exception.h"

namespace zelk {

class LStream {
 public:
  explicit LStream(std::span<const uint8_t> bytes) : bytes_(bytes) {}

  size_t Position() const { return position_; }
  size_t Length() const { return bytes_.size(); }
  size_t Remaining() const { return bytes_.size() - position_; }
  bool AtEnd() const { return position_ >= bytes_.size(); }
  // Moves to an offset within the data (at most the end).
  void SetPosition(size_t position);

  uint8_t ReadU8();
  int8_t ReadS8() { return static_cast<int8_t>(ReadU8()); }
  uint16_t ReadU16();
  int16_t ReadS16() { return static_cast<int16_t>(ReadU16()); }
  uint32_t ReadU32();
  int32_t ReadS32() { return static_cast<int32_t>(ReadU32()); }
  bool ReadBool() { return ReadU8() != 0; }
  // A length byte, then that many characters.
  std::string ReadPString();
  void ReadBytes(void* destination, size_t count);
  std::span<const uint8_t> ReadSpan(size_t count);

 private:
  void Need(size_t count) const;

  std::span<const uint8_t> bytes_;
  size_t position_ = 0;
};

// The writing side, for the resource compiler and tests.
class LStreamWriter {
 public:
  void WriteU8(uint8_t v) { bytes_.push_back(v); }
  void WriteU16(uint16_t v);
  void WriteU32(uint32_t v);
  void WriteS16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
  void WriteS32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WritePString(const std::string& text);  // at most 255 characters are kept
  void WriteBytes(std::span<const uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  // Writes v at an earlier offset (a length filled in afterwards).
  void PatchU32(size_t offset, uint32_t v);
  size_t Size() const { return bytes_.size(); }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }
  std::vector<uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<uint8_t> bytes_;
};

// A four-character code from its text, high byte first.
constexpr uint32_t OSType(const char (&text)[5]) {
  return (static_cast<uint32_t>(static_cast<uint8_t>(text[0])) << 24) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[1])) << 16) |
         (static_cast<uint32_t>(static_cast<uint8_t>(text[2])) << 8) |
         static_cast<uint32_t>(static_cast<uint8_t>(text[3]));
}
std::string OSTypeText(uint32_t code);

}  // namespace zelk
