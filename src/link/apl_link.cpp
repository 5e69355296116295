#include "link/apl_link.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>

#include "interpreter/engine/byte_order.h"

namespace zelk {

namespace {

constexpr uint8_t kFormat = 4;
constexpr size_t kInboxBytes = 65536;
constexpr uint8_t kAttentionBit = 1;

uint32_t Load32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

void Store32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// Waits until the descriptor is readable (or writable); false on a
// time-out.  A negative time-out waits without a limit.
bool WaitFor(int fd, short events, int timeoutMs) {
  pollfd p{fd, events, 0};
  for (;;) {
    const int r = poll(&p, 1, timeoutMs);
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

}  // namespace

APLLink::APLLink() : inbox_(kInboxBytes), receive_(kStandingBytes), send_(kStandingBytes) {
  itemOffsets_.reserve(64);
  std::memset(receive_.data(), 0, kHeaderBytes);
  StartRequest(link_code::kErrorReply);
}

APLLink::APLLink(LinkStream stream) : APLLink() { stream_ = std::move(stream); }

APLLink::~APLLink() { Close(); }

void APLLink::Adopt(LinkStream stream) {
  Close();
  stream_ = std::move(stream);
  failureReason_.clear();
}

void APLLink::Close() {
  stream_.Close();
  inboxAt_ = inboxEnd_ = 0;
  outbox_.clear();
}

void APLLink::Fail(const std::string& why) const {
  failureReason_ = why;
  throw LinkFailure(this, why);
}

void APLLink::Lost() const {
  constexpr const char* kLost = "Connection to the interpreter server was lost";
  // A connection closed, or never made, is a lost link and nothing more; a
  // record that did not verify is said in the failure too.
  const std::string why = stream_.Ended() == LinkStream::End::kTampered
                              ? std::string(kLost) + ": a record did not verify"
                              : std::string(kLost);
  failureReason_ =
      stream_.Ended() != LinkStream::End::kOpen ? stream_.EndText() : std::string("the link is not connected");
  throw LinkFailure(this, why);
}

void APLLink::SwapHeader(LinkHeader& h) {
  auto* p = reinterpret_cast<uint8_t*>(&h);
  SwapWord32(p + 0);
  SwapWord32(p + 4);
  SwapWord16(p + 12);
  SwapWord16(p + 14);
  SwapWord32(p + 16);
}

// --- building and sending -------------------------------------------------------

void APLLink::StartRequest(uint16_t code, uint64_t sizeHint) {
  if (sizeHint > send_.size()) {
    if (send_.size() > kStandingBytes) LinkBuffer(kStandingBytes).swap(send_);
    try {
      if (sizeHint > send_.size()) send_.resize(sizeHint);
    } catch (const std::bad_alloc&) {
      // The message is built in the standing buffer and fails only if it
      // then does not fit.
    }
  } else if (sizeHint <= kStandingBytes && send_.size() > kStandingBytes) {
    LinkBuffer(kStandingBytes).swap(send_);
  }
  std::memset(send_.data(), 0, kHeaderBytes);
  LinkHeader& h = sending();
  h.format = kFormat;
  h.code = code;
}

void APLLink::AppendItem(uint32_t kind, uint32_t count, const void* data, uint64_t dataBytes) {
  LinkHeader& h = sending();
  const uint64_t itemBytes = LinkItemBytes(dataBytes);
  const uint64_t at = uint64_t(kHeaderBytes) + h.payloadLength;
  if (at + itemBytes > send_.size() || h.itemCount == 0xFFFF)
    Fail("a message item does not fit in the send buffer");
  uint8_t* item = send_.data() + at;
  Store32(item, kind);
  Store32(item + 4, uint32_t(itemBytes));
  Store32(item + 8, count);
  Store32(item + 12, 0);
  if (dataBytes > 0) std::memcpy(item + link_item::kHeaderBytes, data, dataBytes);
  // The padding goes out as zeros, not as what the buffer held before.
  std::memset(item + link_item::kHeaderBytes + dataBytes, 0,
              itemBytes - link_item::kHeaderBytes - dataBytes);
  h.payloadLength += uint32_t(itemBytes);
  h.itemCount++;
}

void APLLink::AddItem(uint32_t kind, const void* value) {
  if (kind > link_item::kHandle) Fail("unknown item kind");
  if (value == nullptr) return AppendItem(link_item::kNull, 1, nullptr, 0);
  switch (kind) {
    case link_item::kInteger:
    case link_item::kHandle:
      return AppendItem(kind, 1, value, 4);
    case link_item::kDouble:
      return AppendItem(kind, 1, value, 8);
    case link_item::kString:
      return AppendItem(kind, 1, value, std::strlen(static_cast<const char*>(value)) + 1);
    default: {  // an exchange array: its own length word
      const uint32_t length = Load32(static_cast<const uint8_t*>(value) + 4);
      return AppendItem(kind, 1, value, length);
    }
  }
}

void APLLink::AddString(const std::string& s) {
  // Only the text up to a NUL in it travels, as the receiver reads it.
  AddItem(link_item::kString, s.c_str());
}

void APLLink::AddBlock(const void* data, uint32_t length) {
  if (data == nullptr) return AppendItem(link_item::kNull, 1, nullptr, 0);
  AppendItem(link_item::kBlock, length, data, length);
}

void APLLink::WriteFully(const uint8_t* p, size_t n) {
  if (!stream_.IsOpen()) Lost();
  while (n > 0) {
    const ptrdiff_t w = stream_.Write(p, n);
    if (w > 0) {
      p += w;
      n -= size_t(w);
      continue;
    }
    if (w == LinkStream::kWait) {
      if (!WaitFor(stream_.Socket(), stream_.Wanted(), partTimeoutMs_)) Fail("a write timed out");
      continue;
    }
    Lost();
  }
}

void APLLink::Send() {
  if (!outbox_.empty()) Queue();
  if (!outbox_.empty()) return SendQueued();
  WriteFully(send_.data(), kHeaderBytes + sending().payloadLength);
}

void APLLink::Queue() {
  const uint8_t* message = send_.data();
  outbox_.insert(outbox_.end(), message, message + kHeaderBytes + sending().payloadLength);
}

void APLLink::SendQueued() {
  if (outbox_.empty()) return;
  std::vector<uint8_t> out;
  out.swap(outbox_);
  WriteFully(out.data(), out.size());
}

void APLLink::SendError(uint32_t status) {
  LinkHeader& h = sending();
  h.code = link_code::kErrorReply;
  h.status = status;
  h.payloadLength = 0;
  h.itemCount = 0;
  Send();
}

void APLLink::RetireReply() { sending().code = link_code::kErrorReply; }

void APLLink::SendAttention() {
  LinkHeader& h = sending();
  if (h.code == link_code::kReply) {
    h.flags |= kAttentionBit;
    return;
  }
  std::memset(send_.data(), 0, kHeaderBytes);
  h.format = kFormat;
  h.code = link_code::kAttention;
  h.flags = kAttentionBit;
  Send();
  // The buffer no longer holds a reply that could carry a later attention.
  RetireReply();
}

// --- receiving -------------------------------------------------------------------

void APLLink::ReadFully(uint8_t* p, size_t n, int firstTimeoutMs) {
  if (!stream_.IsOpen()) Lost();
  int timeout = firstTimeoutMs;
  while (n > 0) {
    if (inboxAt_ < inboxEnd_) {
      const size_t take = std::min(n, inboxEnd_ - inboxAt_);
      std::memcpy(p, inbox_.data() + inboxAt_, take);
      inboxAt_ += take;
      p += take;
      n -= take;
      timeout = partTimeoutMs_;
      continue;
    }
    // What has arrived is taken at once; only an empty connection is
    // waited on.  A large remainder goes straight to its place, anything
    // smaller through the inbox, with whatever follows it.
    const bool direct = n >= inbox_.size();
    const ptrdiff_t r = stream_.Read(direct ? p : inbox_.data(), direct ? n : inbox_.size());
    if (r > 0) {
      if (direct) {
        p += r;
        n -= size_t(r);
        timeout = partTimeoutMs_;
      } else {
        inboxAt_ = 0;
        inboxEnd_ = size_t(r);
      }
      continue;
    }
    if (r == LinkStream::kWait) {
      // What is queued may be what the peer's answer waits for.
      if (!outbox_.empty()) {
        SendQueued();
        continue;
      }
      // Part of a record has come: the message has begun.
      if (stream_.Pending()) timeout = partTimeoutMs_;
      if (!WaitFor(stream_.Socket(), stream_.Wanted(), timeout)) Fail("the peer did not answer in time");
      continue;
    }
    // An orderly close is a lost link as much as an error is, and so is a
    // record that does not verify.
    Lost();
  }
}

const LinkHeader& APLLink::Receive(int timeoutMs) {
  if (receive_.size() > kStandingBytes) {
    LinkBuffer(kStandingBytes).swap(receive_);
    std::memset(receive_.data(), 0, kHeaderBytes);
  }
  itemOffsets_.clear();
  bool attention = false;
  LinkHeader h;
  for (;;) {
    ReadFully(reinterpret_cast<uint8_t*>(&h), kHeaderBytes, timeoutMs);
    if (h.byteOrder != 0) SwapHeader(h);
    if (h.flags & kAttentionBit) attention = true;
    if (h.code != link_code::kAttention) break;
    if (h.payloadLength != 0 || h.itemCount != 0) Fail("an attention message with a payload");
  }
  if (h.payloadLength > largestMessage_ - kHeaderBytes) Fail("a message larger than allowed");
  const uint64_t total = uint64_t(kHeaderBytes) + h.payloadLength;
  if (total > receive_.size()) {
    try {
      receive_.resize(total);
    } catch (const std::bad_alloc&) {
      Fail("no memory for a received message");
    }
  }
  // The header goes back as it came, for the check to convert.
  if (h.byteOrder != 0) SwapHeader(h);
  std::memcpy(receive_.data(), &h, kHeaderBytes);
  ReadFully(receive_.data() + kHeaderBytes, total - kHeaderBytes, partTimeoutMs_);
  const std::string problem = CheckMessage(receive_.data(), total, itemOffsets_);
  if (!problem.empty()) {
    itemOffsets_.clear();
    Fail("protocol error: " + problem);
  }
  auto& got = *reinterpret_cast<LinkHeader*>(receive_.data());
  if (attention) got.flags |= kAttentionBit;
  attentionSeen_ = attention;
  return got;
}

bool APLLink::MessageWaiting() const {
  return stream_.IsOpen() && (Buffered() || WaitFor(stream_.Socket(), POLLIN, 0));
}

bool APLLink::PollAttention() {
  if (!stream_.IsOpen()) Lost();
  if (!Buffered() && !WaitFor(stream_.Socket(), POLLIN, 0)) return false;
  LinkHeader h;
  ReadFully(reinterpret_cast<uint8_t*>(&h), kHeaderBytes, partTimeoutMs_);
  if (h.byteOrder != 0) SwapHeader(h);
  if (h.code == link_code::kAttention && h.payloadLength == 0) return true;
  Fail("protocol error: a message other than attention while the interpreter runs");
}

bool APLLink::TakeWaitingAttention() {
  if (!stream_.IsOpen()) return false;
  if (inboxEnd_ - inboxAt_ < kHeaderBytes) {
    // What has come so far goes to the front, and what has come since
    // after it.
    std::memmove(inbox_.data(), inbox_.data() + inboxAt_, inboxEnd_ - inboxAt_);
    inboxEnd_ -= inboxAt_;
    inboxAt_ = 0;
    const ptrdiff_t r = stream_.Read(inbox_.data() + inboxEnd_, inbox_.size() - inboxEnd_);
    if (r > 0) inboxEnd_ += size_t(r);
  }
  if (inboxEnd_ - inboxAt_ < kHeaderBytes) return false;
  LinkHeader h;
  std::memcpy(&h, inbox_.data() + inboxAt_, kHeaderBytes);
  if (h.byteOrder != 0) SwapHeader(h);
  if (h.code != link_code::kAttention || h.payloadLength != 0 || h.itemCount != 0) return false;
  inboxAt_ += kHeaderBytes;
  return true;
}

std::string APLLink::CheckMessage(uint8_t* message, uint64_t bytes,
                                  std::vector<uint32_t>& offsets) {
  offsets.clear();
  if (bytes < kHeaderBytes) return "a message shorter than its header";
  auto& h = *reinterpret_cast<LinkHeader*>(message);
  const bool foreign = h.byteOrder != 0;
  if (foreign) {
    SwapHeader(h);
    h.byteOrder = 0;
  }
  if (uint64_t(kHeaderBytes) + h.payloadLength != bytes) return "a payload length that is not the message's";
  if (h.code == link_code::kAttention && (h.payloadLength != 0 || h.itemCount != 0))
    return "an attention message with a payload";
  uint64_t at = kHeaderBytes;
  for (uint32_t i = 0; i < h.itemCount; ++i) {
    if (at + link_item::kHeaderBytes > bytes) return "an item header outside the payload";
    uint8_t* item = message + at;
    if (foreign) {
      SwapWord32(item);
      SwapWord32(item + 4);
      SwapWord32(item + 8);
    }
    const uint32_t kind = Load32(item), size = Load32(item + 4), count = Load32(item + 8);
    if (kind > link_item::kNull) return "an unknown item kind";
    if (size < link_item::kSmallestBytes || size > bytes - at) return "an item size outside the payload";
    uint8_t* data = item + link_item::kHeaderBytes;
    const uint32_t room = size - link_item::kHeaderBytes;
    switch (kind) {
      case link_item::kInteger:
      case link_item::kHandle:
        if (count != 1) return "an integer item of more than one value";
        if (foreign) SwapWord32(data);
        break;
      case link_item::kDouble:
        if (count != 1) return "a double item of more than one value";
        if (foreign) std::reverse(data, data + 8);
        break;
      case link_item::kString:
        if (std::memchr(data, 0, room) == nullptr) return "a string without its end inside its item";
        break;
      case link_item::kBlock:
        if (count > room) return "a byte block longer than its item";
        break;
      case link_item::kArray: {
        uint32_t length = Load32(data + 4);
        if (foreign) length = __builtin_bswap32(length);
        if (length < 12 || length > room || length % 4 != 0) return "an array length outside its item";
        if (foreign && ConvertForeignArray(data, length) != ArrayConversion::kDone)
          return "a malformed array";
        if (TakeExchangeArray(data, length) != ArrayConversion::kDone) return "a malformed array";
        break;
      }
      default:
        break;
    }
    offsets.push_back(uint32_t(at));
    at += size;
  }
  if (at != bytes) return "bytes after the last item";
  return {};
}

// --- item getters ----------------------------------------------------------------

uint32_t APLLink::ItemKind(uint32_t index) const {
  if (index >= itemOffsets_.size()) Fail("protocol error: a missing item");
  return Load32(receive_.data() + itemOffsets_[index]);
}

const uint8_t* APLLink::Item(uint32_t index, uint32_t kind, bool nullAllowed) const {
  const uint32_t k = ItemKind(index);
  if (k == kind || (k == link_item::kInteger && kind == link_item::kHandle) ||
      (k == link_item::kHandle && kind == link_item::kInteger))
    return receive_.data() + itemOffsets_[index];
  if (k == link_item::kNull && nullAllowed) return nullptr;
  Fail("protocol error: an item of the wrong kind");
}

int32_t APLLink::GetInt(uint32_t index) const {
  const uint8_t* item = Item(index, link_item::kInteger, false);
  int32_t v;
  std::memcpy(&v, item + link_item::kHeaderBytes, 4);
  return v;
}

double APLLink::GetDouble(uint32_t index) const {
  const uint8_t* item = Item(index, link_item::kDouble, false);
  double v;
  std::memcpy(&v, item + link_item::kHeaderBytes, 8);
  return v;
}

const char* APLLink::GetString(uint32_t index, uint32_t* length) const {
  const uint8_t* item = Item(index, link_item::kString, true);
  if (item == nullptr) {
    if (length) *length = 0;
    return nullptr;
  }
  const char* text = reinterpret_cast<const char*>(item + link_item::kHeaderBytes);
  if (length) *length = uint32_t(std::strlen(text));
  return text;
}

const uint8_t* APLLink::GetBlock(uint32_t index, uint32_t& count) const {
  const uint8_t* item = Item(index, link_item::kBlock, true);
  if (item == nullptr) {
    count = 0;
    return nullptr;
  }
  count = Load32(item + 8);
  return item + link_item::kHeaderBytes;
}

const uint8_t* APLLink::GetArray(uint32_t index, uint32_t* length) const {
  const uint8_t* item = Item(index, link_item::kArray, true);
  if (item == nullptr) {
    if (length) *length = 0;
    return nullptr;
  }
  if (length) *length = Load32(item + link_item::kHeaderBytes + 4);
  return item + link_item::kHeaderBytes;
}

int APLLink::CopyArrayItem(uint32_t index, uint8_t* buffer, uint64_t capacity) const {
  uint32_t length = 0;
  const uint8_t* array = GetArray(index, &length);
  if (array == nullptr) return 28;
  if (length > capacity) return 4;
  std::memcpy(buffer, array, length);
  return 0;
}

int APLLink::CopyBlockItem(uint32_t index, uint8_t* buffer, uint64_t capacity) const {
  uint32_t count = 0;
  const uint8_t* block = GetBlock(index, count);
  if (block == nullptr) return 28;
  if (count > capacity) return 4;
  if (count > 0) std::memcpy(buffer, block, count);
  return 0;
}

}  // namespace zelk
