// The task link over a secured socket pair: items as they go out and come
// back, both byte orders, attention, large messages, and every way a peer's
// bytes can be wrong.
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/exchange/exchange_arrays.h"
#include "link/apl_link.h"
#include "link/link_key.h"
#include "support/secured_link_pair.h"

namespace zelk {
namespace {

struct LinkPair {
  APLLink a, b;
  LinkPair() {
    LinkStream s, c;
    EXPECT_TRUE(test::MakeSecuredPair(s, c));
    a.Adopt(std::move(s));
    b.Adopt(std::move(c));
    a.SetPartTimeout(2000);
    b.SetPartTimeout(2000);
  }
};

// Raw bytes to the peer, as a hostile or foreign sender writes them.
void WriteRaw(APLLink& link, const std::vector<uint8_t>& bytes) { link.SendRaw(bytes); }

struct RawMessage {
  std::vector<uint8_t> bytes = std::vector<uint8_t>(32, 0);
  bool big = false;
  explicit RawMessage(uint16_t code, bool bigEndian = false) : big(bigEndian) {
    bytes[8] = big ? 1 : 0;
    bytes[9] = 4;
    Put16(12, code);
  }
  void Put32(size_t at, uint32_t v) {
    if (at + 4 > bytes.size()) bytes.resize(at + 4);
    for (int i = 0; i < 4; ++i) bytes[at + i] = uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i));
  }
  void Put16(size_t at, uint16_t v) {
    bytes[at] = uint8_t(big ? v >> 8 : v);
    bytes[at + 1] = uint8_t(big ? v : v >> 8);
  }
  // An item with its header as given and `data` after it, padded to `size`.
  void Item(uint32_t kind, uint32_t size, uint32_t count, const std::vector<uint8_t>& data) {
    const size_t at = bytes.size();
    Put32(at, kind);
    Put32(at + 4, size);
    Put32(at + 8, count);
    Put32(at + 12, 0);
    bytes.insert(bytes.end(), data.begin(), data.end());
    if (bytes.size() < at + size) bytes.resize(at + size, 0);
    Put16(14, uint16_t(ItemsSoFar() + 1));
    items_++;
    Seal();
  }
  void Seal() { Put32(4, uint32_t(bytes.size() - 32)); }
  int ItemsSoFar() const { return items_; }
  int items_ = 0;
};

std::vector<uint8_t> Word(uint32_t v, bool big) {
  std::vector<uint8_t> out(4);
  for (int i = 0; i < 4; ++i) out[i] = uint8_t(big ? v >> (24 - 8 * i) : v >> (8 * i));
  return out;
}

TEST(TaskLink, ItemsTravelAsSentWithTheirSizes) {
  LinkPair p;
  p.a.StartRequest(link_code::kOutput);
  p.a.AddInt(-7);
  p.a.AddDouble(2.5);
  p.a.AddString("1234567");   // 8 bytes with the NUL: 24
  p.a.AddString("12345678");  // 9 bytes: 32
  p.a.AddItem(link_item::kString, nullptr);
  p.a.AddBlock("", 0);
  uint8_t array[24];
  XArrayMakeIntPair(array, 3, 4);
  p.a.AddItem(link_item::kArray, array);
  p.a.AddHandle(4096);
  p.a.Send();
  const LinkHeader& h = p.b.Receive(2000);
  EXPECT_EQ(h.code, link_code::kOutput);
  ASSERT_EQ(h.itemCount, 8);
  EXPECT_EQ(h.payloadLength, 24u + 24 + 24 + 32 + 24 + 24 + 40 + 24);
  EXPECT_EQ(p.b.GetInt(0), -7);
  EXPECT_EQ(p.b.GetDouble(1), 2.5);
  EXPECT_STREQ(p.b.GetString(2), "1234567");
  EXPECT_STREQ(p.b.GetString(3), "12345678");
  EXPECT_EQ(p.b.GetString(4), nullptr);
  EXPECT_EQ(p.b.GetArray(4), nullptr);
  uint32_t count = 9;
  EXPECT_NE(p.b.GetBlock(5, count), nullptr);
  EXPECT_EQ(count, 0u);
  uint32_t length = 0;
  const uint8_t* got = p.b.GetArray(6, &length);
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(length, 24u);
  EXPECT_EQ(std::memcmp(got, array, 24), 0);
  uint8_t copy[24];
  EXPECT_EQ(p.b.CopyArrayItem(6, copy, 23), 4);
  EXPECT_EQ(p.b.CopyArrayItem(6, copy, 24), 0);
  EXPECT_EQ(p.b.CopyArrayItem(4, copy, 24), 28);
  EXPECT_EQ(p.b.GetInt(7), 4096);
  // Beyond the items, or the wrong kind: a protocol failure.
  EXPECT_THROW(p.b.GetInt(8), LinkFailure);
  EXPECT_THROW(p.b.GetInt(2), LinkFailure);
  EXPECT_THROW(p.b.GetString(0), LinkFailure);
}

TEST(TaskLink, BigEndianMessagesAreTurnedRoundButNotTheirText) {
  LinkPair p;
  RawMessage m(link_code::kOutput, true);
  m.Item(link_item::kInteger, 24, 1, Word(0x01020304, true));
  std::vector<uint8_t> dbl(8);
  const double x = -1.25;
  uint64_t bits;
  std::memcpy(&bits, &x, 8);
  for (int i = 0; i < 8; ++i) dbl[i] = uint8_t(bits >> (56 - 8 * i));
  m.Item(link_item::kDouble, 24, 1, dbl);
  m.Item(link_item::kString, 24, 1, {'a', 'b', 'c', 0});
  m.Item(link_item::kBlock, 24, 3, {1, 2, 3});
  // The integer vector 5 6 as a big-endian machine lays it out: the type
  // byte, a zero byte and the 16-bit shape length after the length word.
  std::vector<uint8_t> array;
  for (uint32_t w : {0u, 24u}) {
    auto b = Word(w, true);
    array.insert(array.end(), b.begin(), b.end());
  }
  for (uint8_t b : {7, 0, 0, 4}) array.push_back(b);
  for (uint32_t w : {2u, 5u, 6u}) {
    auto b = Word(w, true);
    array.insert(array.end(), b.begin(), b.end());
  }
  m.Item(link_item::kArray, 40, 1, array);
  WriteRaw(p.a, m.bytes);
  const LinkHeader& h = p.b.Receive(2000);
  EXPECT_EQ(h.code, link_code::kOutput);
  EXPECT_EQ(h.itemCount, 5);
  EXPECT_EQ(p.b.GetInt(0), 0x01020304);
  EXPECT_EQ(p.b.GetDouble(1), -1.25);
  EXPECT_STREQ(p.b.GetString(2), "abc");
  uint32_t count = 0;
  const uint8_t* block = p.b.GetBlock(3, count);
  ASSERT_EQ(count, 3u);
  EXPECT_EQ(block[0] * 100 + block[1] * 10 + block[2], 123);
  uint32_t length = 0;
  const uint8_t* got = p.b.GetArray(4, &length);
  ASSERT_EQ(length, 24u);
  int32_t second = 0;
  EXPECT_EQ(XArrayGetIntAt(got, length, second, 1), 0);
  EXPECT_EQ(second, 6);
}

TEST(TaskLink, AttentionRidesOnAnOpenReplyOrGoesAlone) {
  LinkPair p;
  // While a reply is being built the bit waits for it.
  p.a.StartReply();
  p.a.AddInt(1);
  p.a.SendAttention();
  p.a.Send();
  p.a.RetireReply();
  EXPECT_TRUE(p.b.Receive(2000).flags & 1);
  // Afterwards it goes as a message of its own, which the receiver of the
  // next message swallows and marks on that message.
  p.a.SendAttention();
  EXPECT_TRUE(p.b.PollAttention());
  p.a.SendAttention();
  p.a.StartRequest(link_code::kGetState);
  p.a.Send();
  const LinkHeader& h = p.b.Receive(2000);
  EXPECT_EQ(h.code, link_code::kGetState);
  EXPECT_TRUE(p.b.AttentionFlag());
  // Nothing waiting: no attention.
  EXPECT_FALSE(p.b.PollAttention());
}

TEST(TaskLink, ALargeMessageHasABufferOfItsOwnUntilTheNext) {
  LinkPair p;
  std::vector<uint8_t> big(2 << 20, 0x5a);
  std::thread sender([&] {
    p.a.StartRequest(link_code::kOutput, 64 + big.size());
    p.a.AddBlock(big.data(), uint32_t(big.size()));
    p.a.Send();
    p.a.StartRequest(link_code::kGetState);
    p.a.Send();
  });
  p.b.Receive(5000);
  EXPECT_TRUE(p.b.ReceiveBufferEnlarged());
  uint32_t count = 0;
  const uint8_t* got = p.b.GetBlock(0, count);
  EXPECT_EQ(count, big.size());
  EXPECT_EQ(got[count - 1], 0x5a);
  p.b.Receive(5000);
  EXPECT_FALSE(p.b.ReceiveBufferEnlarged());
  sender.join();
  // Without a size hint the standing buffer holds what it can, no more.
  p.a.StartRequest(link_code::kOutput);
  EXPECT_THROW(p.a.AddBlock(big.data(), uint32_t(big.size())), LinkFailure);
}

// Each malformed message is refused as a protocol failure: nothing in it
// is read beyond what it holds.
TEST(TaskLink, ReceiveTrustsNothing) {
  struct Case {
    const char* what;
    RawMessage message;
  };
  std::vector<Case> cases;
  {
    RawMessage m(link_code::kOutput);
    m.Item(link_item::kString, 24, 1, {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h'});  // no NUL
    cases.push_back({"string without NUL", m});
  }
  {
    RawMessage m(link_code::kOutput);
    m.Item(link_item::kInteger, 16, 1, {});  // below the smallest item
    cases.push_back({"item too small", m});
  }
  {
    RawMessage m(link_code::kOutput);
    m.Item(link_item::kInteger, 24, 1, Word(1, false));
    m.Put32(32 + 4, 4096);  // an item size beyond the payload
    cases.push_back({"item beyond payload", m});
  }
  {
    RawMessage m(link_code::kOutput);
    m.Item(link_item::kBlock, 24, 9, {1, 2, 3});  // a count beyond its item
    cases.push_back({"block count", m});
  }
  {
    RawMessage m(link_code::kOutput);
    m.Item(9, 24, 1, {});
    cases.push_back({"unknown kind", m});
  }
  {
    RawMessage m(link_code::kOutput);
    m.Item(link_item::kInteger, 24, 1, Word(1, false));
    m.Put16(14, 2);  // more items than the payload holds
    cases.push_back({"item count", m});
  }
  {
    RawMessage m(link_code::kOutput);
    std::vector<uint8_t> array;
    for (uint32_t w : {0u, 400u, 0x40007u, 2u, 5u, 6u}) {  // a length beyond its item
      auto b = Word(w, false);
      array.insert(array.end(), b.begin(), b.end());
    }
    m.Item(link_item::kArray, 40, 1, array);
    cases.push_back({"array length", m});
  }
  {
    RawMessage m(link_code::kOutput);
    std::vector<uint8_t> array;
    for (uint32_t w : {0u, 24u, 0x40007u, 1000u, 5u, 6u}) {  // a shape beyond its data
      auto b = Word(w, false);
      array.insert(array.end(), b.begin(), b.end());
    }
    m.Item(link_item::kArray, 40, 1, array);
    cases.push_back({"array shape", m});
  }
  {
    RawMessage m(link_code::kOutput);
    std::vector<uint8_t> array;
    for (uint32_t w : {0u, 20u, 0x4000Fu, 1u, 0x1000u}) {  // a nested offset outside it
      auto b = Word(w, false);
      array.insert(array.end(), b.begin(), b.end());
    }
    m.Item(link_item::kArray, 40, 1, array);
    cases.push_back({"nested offset", m});
  }
  {
    RawMessage m(link_code::kAttention);
    m.bytes[11] = 1;
    m.Item(link_item::kInteger, 24, 1, Word(1, false));
    cases.push_back({"attention with payload", m});
  }
  {
    RawMessage m(link_code::kOutput);
    m.Put32(4, 0xFFFFFFF0u);  // larger than any message may be
    cases.push_back({"huge payload", m});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.what);
    LinkPair p;
    WriteRaw(p.a, c.message.bytes);
    p.a.Close();
    EXPECT_THROW(p.b.Receive(2000), LinkFailure);
  }
}

TEST(TaskLink, ALostOrSilentPeerIsAFailureNotAWait) {
  {
    LinkPair p;
    p.a.Close();
    try {
      p.b.Receive(2000);
      FAIL();
    } catch (const LinkFailure& f) {
      EXPECT_STREQ(f.what(), "Connection to the interpreter server was lost");
      EXPECT_EQ(f.link, &p.b);
    }
  }
  {
    LinkPair p;
    EXPECT_THROW(p.b.Receive(50), LinkFailure);
    // Half a header, then silence: the part time-out ends the wait.
    p.b.SetPartTimeout(50);
    WriteRaw(p.a, std::vector<uint8_t>(10, 0));
    EXPECT_THROW(p.b.Receive(2000), LinkFailure);
  }
}

TEST(TaskLink, AnErrorReplyCarriesItsStatusAlone) {
  LinkPair p;
  p.a.StartReply();
  p.a.AddInt(3);
  p.a.SendError(kLinkNotServed);
  const LinkHeader& h = p.b.Receive(2000);
  EXPECT_EQ(h.code, link_code::kErrorReply);
  EXPECT_EQ(h.status, kLinkNotServed);
  EXPECT_EQ(h.itemCount, 0);
}

// --- the installation key ---------------------------------------------------------

TEST(TaskLinkKey, TheKeyFileIsMadeOnceAndOnlyForItsOwner) {
  char folder[] = "/tmp/zelk-key-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/config/ZELK/" + kLinkKeyFileName;
  LinkKey first{}, again{};
  std::string error;
  EXPECT_FALSE(LoadLinkKey(path, first, error));
  ASSERT_TRUE(LoadOrMakeLinkKey(path, first, error)) << error;
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_TRUE(LoadOrMakeLinkKey(path, again, error));
  EXPECT_EQ(first, again);
  EXPECT_NE(first, LinkKey{});
  // A key others may read is refused, not used.
  chmod(path.c_str(), 0644);
  EXPECT_FALSE(LoadLinkKey(path, again, error));
  EXPECT_NE(error.find("0600"), std::string::npos);
  unlink(path.c_str());
  std::string cmd = std::string("rm -rf ") + folder;
  ASSERT_EQ(system(cmd.c_str()), 0);
}

}  // namespace
}  // namespace zelk
