// The task link's TLS against someone on the path, from the first byte of
// the handshake on.  A real client and a real server (OpenSSL, the test's
// key) make their handshake through a relay in this process, then carry
// link messages both ways through it.  The relay passes each record as the
// honest end wrote it, or, as the input says, flips a byte of it, cuts it
// short, sends it twice, drops it, holds it back behind the next one, puts
// bytes of the input before it or in its place.  The input's first byte
// says how many records pass before the relay begins to change them, so
// that any record can be reached: the client's hello (with the key's
// binder), the server's answer, the client's finish, the messages after.
//
// Whatever the relay does: nothing crashes; a handshake that ends, ends
// done on both sides or failed; and a message is only ever received as it
// was sent: a changed, replayed, reordered or missing record ends the link
// with a reason, and never brings other bytes in.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "link/apl_link.h"
#include "link/link_tls.h"
#include "support/secured_link_pair.h"

namespace {

using zelk::APLLink;
using zelk::LinkHandshake;

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "link handshake fuzz: %s\n", what.c_str());
  std::abort();
}

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Next() { return at_ < size_ ? data_[at_++] : 0; }
  // Up to n bytes of the input, as they stand.
  std::vector<uint8_t> Take(size_t n) {
    n = std::min(n, size_ - std::min(at_, size_));
    std::vector<uint8_t> bytes(data_ + at_, data_ + at_ + n);
    at_ += n;
    return bytes;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

constexpr size_t kRecordHeader = 5;

// One way through the relay: what one end wrote, cut into records, each
// passed on or changed.
class RelayWay {
 public:
  RelayWay(int from, int to) : from_(from), to_(to) {}

  // Moves every whole record that has come; true when any byte moved.
  bool Pump(Input& in, int& passFirst, bool& changed) {
    uint8_t buffer[16384];
    bool moved = false;
    for (;;) {
      const ssize_t n = read(from_, buffer, sizeof buffer);
      if (n <= 0) break;
      pending_.insert(pending_.end(), buffer, buffer + n);
    }
    for (;;) {
      if (pending_.size() < kRecordHeader) break;
      const size_t length = kRecordHeader + (size_t(pending_[3]) << 8 | pending_[4]);
      if (pending_.size() < length) break;
      std::vector<uint8_t> record(pending_.begin(), pending_.begin() + ptrdiff_t(length));
      pending_.erase(pending_.begin(), pending_.begin() + ptrdiff_t(length));
      if (passFirst > 0) {
        --passFirst;
        Send(record);
      } else {
        Change(record, in, changed);
      }
      moved = true;
    }
    return moved;
  }
  // A record held back goes once nothing follows it.
  void Release() {
    if (!held_.empty()) Send(held_);
    held_.clear();
  }

 private:
  // What the other end's connection cannot take is lost on the way.
  void Send(const std::vector<uint8_t>& bytes) {
    if (!bytes.empty() && write(to_, bytes.data(), bytes.size()) != ssize_t(bytes.size())) lost_ = true;
  }

 public:
  bool Lost() const { return lost_; }

 private:
  void Change(std::vector<uint8_t> record, Input& in, bool& changed) {
    const uint8_t op = in.Next();
    switch (op % 10) {
      case 0:
      case 1:
      case 2:
        Send(record);
        break;
      case 3: {  // a byte flipped
        const size_t at = in.Next() % record.size();
        record[at] ^= uint8_t(in.Next() | 1);
        Send(record);
        changed = true;
        break;
      }
      case 4: {  // cut short
        record.resize(in.Next() % record.size());
        Send(record);
        changed = true;
        break;
      }
      case 5:  // sent twice
        Send(record);
        Send(record);
        changed = true;
        break;
      case 6:  // dropped
        changed = true;
        break;
      case 7:  // held back behind the next record
        if (!held_.empty()) Send(held_);
        held_ = record;
        changed = true;
        return;
      case 8: {  // bytes of the input before it
        Send(in.Take(in.Next() % 64));
        Send(record);
        changed = true;
        break;
      }
      default: {  // bytes of the input in its place
        Send(in.Take(size_t(in.Next()) * 4));
        changed = true;
        break;
      }
    }
    if (!held_.empty()) {
      Send(held_);
      held_.clear();
    }
  }

  int from_, to_;
  std::vector<uint8_t> pending_, held_;
  bool lost_ = false;
};

// A message of the input's making: a code, then items of each kind.
void BuildMessage(APLLink& link, Input& in, bool reply) {
  // An attention message carries nothing: an honest end never sends one
  // with items.
  uint16_t code = uint16_t(zelk::link_code::kFirstClientRequest + in.Next() % 60);
  if (code == zelk::link_code::kAttention) ++code;
  if (reply)
    link.StartReply();
  else
    link.StartRequest(code);
  const int items = in.Next() % 6;
  for (int i = 0; i < items && !in.Empty(); ++i) {
    switch (in.Next() % 5) {
      case 0: {
        int32_t v = 0;
        const std::vector<uint8_t> bytes = in.Take(4);
        if (!bytes.empty()) std::memcpy(&v, bytes.data(), bytes.size());
        link.AddInt(v);
        break;
      }
      case 1: {
        const std::vector<uint8_t> bytes = in.Take(8);
        double v = 0;
        if (!bytes.empty()) std::memcpy(&v, bytes.data(), bytes.size());
        link.AddDouble(v);
        break;
      }
      case 2: {
        const std::vector<uint8_t> bytes = in.Take(in.Next());
        link.AddString(std::string(bytes.begin(), bytes.end()));
        break;
      }
      case 3: {
        // Blocks of every size up to a record, and messages of several
        // records; a message stays well within what a connection holds.
        const size_t n = size_t(in.Next()) * 61;
        static const std::vector<uint8_t> filler(255 * 61, 'b');
        link.AddBlock(filler.data(), uint32_t(n));
        break;
      }
      default:
        link.AddItem(zelk::link_item::kString, nullptr);
        break;
    }
  }
}

// Whether the message received is the one sent, item by item.
bool SameMessage(const APLLink& sent, const APLLink& received) {
  const std::vector<uint8_t> bytes = sent.SendBuffer();
  zelk::LinkHeader h;
  std::memcpy(&h, bytes.data(), sizeof h);
  const zelk::LinkHeader& got = received.received();
  if (got.code != h.code || got.itemCount != h.itemCount || got.payloadLength != h.payloadLength ||
      got.status != h.status)
    return false;
  size_t at = APLLink::kHeaderBytes;
  for (uint32_t i = 0; i < got.itemCount; ++i) {
    uint32_t kind = 0, size = 0, count = 0;
    std::memcpy(&kind, bytes.data() + at, 4);
    std::memcpy(&size, bytes.data() + at + 4, 4);
    std::memcpy(&count, bytes.data() + at + 8, 4);
    if (received.ItemKind(i) != kind) return false;
    const uint8_t* data = bytes.data() + at + zelk::link_item::kHeaderBytes;
    switch (kind) {
      case zelk::link_item::kInteger:
        if (received.GetInt(i) != int32_t(data[0] | data[1] << 8 | data[2] << 16 | uint32_t(data[3]) << 24))
          return false;
        break;
      case zelk::link_item::kDouble: {
        const double v = received.GetDouble(i);
        if (std::memcmp(&v, data, 8) != 0) return false;
        break;
      }
      case zelk::link_item::kString:
        if (std::strcmp(received.GetString(i), reinterpret_cast<const char*>(data)) != 0) return false;
        break;
      case zelk::link_item::kBlock: {
        uint32_t n = 0;
        const uint8_t* block = received.GetBlock(i, n);
        if (n != count || (n > 0 && std::memcmp(block, data, n) != 0)) return false;
        break;
      }
      default:
        break;
    }
    at += size;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  static const zelk::LinkTls serverTls(zelk::LinkTls::Role::kServer, zelk::test::TestLinkKey());
  static const zelk::LinkTls clientTls(zelk::LinkTls::Role::kClient, zelk::test::TestLinkKey());
  // The two links are made once: each input hands them new connections.
  static APLLink* const clientLink = new APLLink();
  static APLLink* const serverLink = new APLLink();
  Input in(data, size);
  int passFirst = in.Next() % 16;

  // client <-> relay's client side, relay's server side <-> server
  int toClient[2], toServer[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toClient) != 0) return 0;
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toServer) != 0) {
    close(toClient[0]);
    close(toClient[1]);
    return 0;
  }
  for (int fd : {toClient[1], toServer[1]}) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  RelayWay upward(toClient[1], toServer[1]), downward(toServer[1], toClient[1]);
  bool changed = false;

  {
    LinkHandshake client(clientTls, toClient[0]), server(serverTls, toServer[0]);
    using Status = LinkHandshake::Status;
    Status c = Status::kWaiting, s = Status::kWaiting;
    // Everything is in this process: a round in which nothing moves will
    // be followed by none in which anything does.
    for (int round = 0; round < 32; ++round) {
      c = client.Advance();
      bool moved = upward.Pump(in, passFirst, changed);
      s = server.Advance();
      moved = downward.Pump(in, passFirst, changed) || moved;
      if (!moved) {
        upward.Release();
        downward.Release();
        c = client.Advance();
        s = server.Advance();
        moved = upward.Pump(in, passFirst, changed) || downward.Pump(in, passFirst, changed);
      }
      if ((c != Status::kWaiting && s != Status::kWaiting) || !moved) break;
    }
    // Two ends with one key, whose records passed as they were written,
    // prove it to each other.
    const bool honest = !changed && !upward.Lost() && !downward.Lost();
    if (honest && (c != Status::kDone || s != Status::kDone)) Fail("an honest handshake did not prove the key");
    if (c != Status::kDone || s != Status::kDone) {
      close(toClient[1]);
      close(toServer[1]);
      return 0;
    }
    clientLink->Adopt(client.Take());
    serverLink->Adopt(server.Take());
  }

  // The messages after: a request from the client, the server's reply, as
  // long as the input lasts and the link holds.
  for (APLLink* link : {clientLink, serverLink}) link->SetPartTimeout(0);
  try {
    while (!in.Empty()) {
      BuildMessage(*clientLink, in, false);
      clientLink->Send();
      upward.Pump(in, passFirst, changed);
      upward.Release();
      serverLink->Receive(0);
      if (!SameMessage(*clientLink, *serverLink)) Fail("the server received what the client did not send");
      BuildMessage(*serverLink, in, true);
      serverLink->Send();
      downward.Pump(in, passFirst, changed);
      downward.Release();
      clientLink->Receive(0);
      if (!SameMessage(*serverLink, *clientLink)) Fail("the client received what the server did not send");
    }
  } catch (const zelk::LinkFailure& failure) {
    // Only a change on the way ends an honest link, and it says how.
    if (!changed && !upward.Lost() && !downward.Lost())
      Fail(std::string("an honest link failed: ") + failure.what() + " (" + failure.link->FailureReason() + ")");
    if (failure.link->FailureReason().empty()) Fail(std::string("a failure without a reason: ") + failure.what());
  }
  clientLink->Close();
  serverLink->Close();
  close(toClient[1]);
  close(toServer[1]);
  return 0;
}
