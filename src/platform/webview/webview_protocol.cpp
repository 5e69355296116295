#include "platform/webview/webview_protocol.h"

#include <cstring>

namespace zelk::webview {

namespace {

void PutLittle(std::string& out, uint64_t value, size_t bytes) {
  for (size_t i = 0; i < bytes; ++i) out.push_back(char((value >> (8 * i)) & 0xFF));
}

uint64_t GetLittle(std::string_view in, size_t at, size_t bytes) {
  uint64_t value = 0;
  for (size_t i = 0; i < bytes; ++i) value |= uint64_t(uint8_t(in[at + i])) << (8 * i);
  return value;
}

bool KnownOp(uint8_t op) {
  return (op >= uint8_t(Op::Hello) && op <= uint8_t(Op::ForgetData)) ||
         (op >= uint8_t(Op::Finished) && op <= uint8_t(Op::SelectionChanged));
}

}  // namespace

std::string Encode(const Message& message) {
  std::string out;
  const size_t body = kHeaderBytes + message.text.size();
  out.reserve(kLengthBytes + body);
  PutLittle(out, body, kLengthBytes);
  out.push_back(char(message.kind));
  out.push_back(char(message.op));
  PutLittle(out, message.view, 4);
  PutLittle(out, message.serial, 4);
  PutLittle(out, uint64_t(message.number), 8);
  out += message.text;
  return out;
}

std::optional<Message> DecodeBody(std::string_view body) {
  if (body.size() < kHeaderBytes) return std::nullopt;
  const uint8_t kind = uint8_t(body[0]);
  const uint8_t op = uint8_t(body[1]);
  if (kind < uint8_t(Kind::Request) || kind > uint8_t(Kind::Event) || !KnownOp(op))
    return std::nullopt;
  Message m;
  m.kind = Kind(kind);
  m.op = Op(op);
  m.view = uint32_t(GetLittle(body, 2, 4));
  m.serial = uint32_t(GetLittle(body, 6, 4));
  m.number = int64_t(GetLittle(body, 10, 8));
  m.text.assign(body.substr(kHeaderBytes));
  return m;
}

bool FrameReader::Add(std::string_view bytes) {
  if (broken_) return false;
  buffer_.append(bytes);
  Parse();
  return !broken_;
}

void FrameReader::Parse() {
  while (!broken_) {
    const size_t available = buffer_.size() - start_;
    if (available < kLengthBytes) break;
    const uint64_t length = GetLittle(buffer_, start_, kLengthBytes);
    if (length < kHeaderBytes || length > kLongestBody) {
      broken_ = true;
      break;
    }
    if (available - kLengthBytes < length) break;
    std::optional<Message> m =
        DecodeBody(std::string_view(buffer_).substr(start_ + kLengthBytes, size_t(length)));
    if (!m) {
      broken_ = true;
      break;
    }
    ready_.push_back(std::move(*m));
    start_ += kLengthBytes + size_t(length);
  }
  // What was read is dropped once it is a good part of the buffer.
  if (start_ > 0 && start_ * 2 >= buffer_.size()) {
    buffer_.erase(0, start_);
    start_ = 0;
  }
  if (broken_) buffer_.clear();
}

bool FrameReader::Partial(uint32_t& serial, size_t& bytes) const {
  if (broken_) return false;
  const size_t available = buffer_.size() - start_;
  // The serial number lies after the length, the kind, the operation and
  // the view.
  constexpr size_t kSerialEnd = kLengthBytes + 1 + 1 + 4 + 4;
  if (available < kSerialEnd) return false;
  serial = uint32_t(GetLittle(buffer_, start_ + kLengthBytes + 6, 4));
  bytes = available;
  return true;
}

std::optional<Message> FrameReader::Next() {
  if (taken_ >= ready_.size()) {
    ready_.clear();
    taken_ = 0;
    return std::nullopt;
  }
  return std::move(ready_[taken_++]);
}

}  // namespace zelk::webview
