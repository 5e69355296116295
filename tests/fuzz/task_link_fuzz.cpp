// Feeds arbitrary bytes to the task link's check of a received message, as
// they would arrive from a peer (either byte order) inside the link's TLS
// session, then reads every item the check accepted with every getter:
// nothing may be read outside the message, and what is accepted must bear
// reading.  The secured connection is made once and serves input after
// input; one that an input left out of step (part of a message unread) is
// made anew.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "host/exchange/exchange_arrays.h"
#include "link/apl_link.h"
#include "support/secured_link_pair.h"

namespace {

// Both ends of the secured connection, made once.
struct Pair {
  zelk::APLLink peer, side;
  Pair() { Renew(); }
  void Renew() {
    zelk::LinkStream peerEnd, sideEnd;
    if (!zelk::test::MakeSecuredPair(peerEnd, sideEnd)) std::abort();
    peer.Adopt(std::move(peerEnd));
    side.Adopt(std::move(sideEnd));
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The check on an exact copy, its header's length made the copy's so that
  // the items are reached.
  std::vector<uint8_t> message(data, data + size);
  if (message.size() >= 32) {
    const uint32_t payload = uint32_t(message.size() - 32);
    if (message[8] != 0) {
      for (int i = 0; i < 4; ++i) message[4 + i] = uint8_t(payload >> (24 - 8 * i));
    } else {
      std::memcpy(message.data() + 4, &payload, 4);
    }
  }
  std::vector<uint32_t> offsets;
  zelk::APLLink::CheckMessage(message.data(), message.size(), offsets);

  // The same bytes through a secured connection into Receive, and every
  // getter on what it accepted.  The bytes go whole (what the socket
  // pair's buffers would not hold is left out); fewer than a header are
  // part of a message that fails at once, as nothing more comes.
  static Pair* const pair = new Pair();
  if (message.size() >= 100000) return 0;
  try {
    pair->peer.SendRaw(message);
  } catch (const zelk::LinkFailure&) {
    pair->Renew();
    return 0;
  }
  zelk::APLLink& link = pair->side;
  link.SetPartTimeout(0);
  try {
    link.Receive(0);
    for (uint32_t i = 0; i < link.ItemCount(); ++i) {
      switch (link.ItemKind(i)) {
        case zelk::link_item::kInteger:
        case zelk::link_item::kHandle:
          (void)link.GetInt(i);
          break;
        case zelk::link_item::kDouble:
          (void)link.GetDouble(i);
          break;
        case zelk::link_item::kString: {
          uint32_t length = 0;
          const char* text = link.GetString(i, &length);
          if (text == nullptr || std::strlen(text) != length) std::abort();
          break;
        }
        case zelk::link_item::kBlock: {
          uint32_t count = 0;
          const uint8_t* block = link.GetBlock(i, count);
          volatile uint8_t sum = 0;
          for (uint32_t j = 0; j < count; ++j) sum += block[j];
          break;
        }
        case zelk::link_item::kArray: {
          uint32_t length = 0;
          const uint8_t* array = link.GetArray(i, &length);
          std::string text;
          zelk::XArrayGetStringAlloc(array, length, text);
          int32_t value = 0;
          zelk::XArrayGetIntAt(array, length, value, 0);
          std::vector<uint8_t> copy(length);
          if (link.CopyArrayItem(i, copy.data(), copy.size()) != 0) std::abort();
          break;
        }
        default:
          break;
      }
    }
  } catch (const zelk::LinkFailure&) {
  }
  if (link.Buffered() || link.MessageWaiting()) pair->Renew();
  return 0;
}
