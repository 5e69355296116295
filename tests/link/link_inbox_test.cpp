// Messages that arrive together: one read of the connection may take
// several, and those kept in the link or its TLS session are still seen as
// waiting (a poll on the socket would not show them) and come out whole and
// in order.

#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/apl_link.h"
#include "support/secured_link_pair.h"

namespace zelk {
namespace {

TEST(TaskLinkInbox, MessagesThatArriveTogetherAreKeptInOrder) {
  test::SecuredLinkPair pair;
  APLLink &a = pair.server, &b = pair.client;
  // Output requests, a reply, then an attention of its own, all sent before
  // anything is read; a long one among them goes past the link's buffer.
  const std::vector<std::string> texts = {"one", std::string(100000, 'x'), "three"};
  for (const std::string& text : texts) {
    a.StartRequest(link_code::kOutput, text.size() + 4096);
    a.AddString(text);
    a.AddInt(0);
    a.Send();
  }
  a.StartReply();
  a.AddInt(7);
  a.Send();
  a.RetireReply();
  a.SendAttention();
  for (const std::string& text : texts) {
    // Everything is here: no wait at all is needed.
    const LinkHeader& h = b.Receive(0);
    EXPECT_EQ(h.code, link_code::kOutput);
    EXPECT_EQ(std::string(b.GetString(0)), text);
    EXPECT_TRUE(b.MessageWaiting());
  }
  EXPECT_EQ(b.Receive(0).code, link_code::kReply);
  EXPECT_EQ(b.GetInt(0), 7);
  EXPECT_TRUE(b.MessageWaiting());
  EXPECT_TRUE(b.PollAttention());
  EXPECT_FALSE(b.MessageWaiting());
  EXPECT_FALSE(b.Buffered());
  EXPECT_FALSE(b.PollAttention());
  // A message cut off by the peer's close is a lost link, not a message.
  a.StartRequest(link_code::kOutput);
  a.AddString("cut");
  a.AddInt(0);
  const std::vector<uint8_t> bytes = a.SendBuffer();
  a.SendRaw(std::vector<uint8_t>(bytes.begin(), bytes.end() - 8));
  a.Close();
  EXPECT_THROW(b.Receive(1000), LinkFailure);
}

// Queued messages go before the next one sent, and before a wait for an
// answer they may be what the peer waits for.
TEST(TaskLinkInbox, QueuedMessagesGoInOrderBeforeAnyWait) {
  test::SecuredLinkPair pair;
  APLLink &a = pair.server, &b = pair.client;
  auto queue = [&](int32_t n) {
    a.StartRequest(link_code::kOutput);
    a.AddString("x");
    a.AddInt(n);
    a.Queue();
  };
  queue(1);
  queue(2);
  EXPECT_FALSE(b.MessageWaiting());
  a.StartRequest(link_code::kSessionControl);
  a.AddInt(3);
  a.Send();
  for (int32_t n : {1, 2}) {
    EXPECT_EQ(b.Receive(1000).code, link_code::kOutput);
    EXPECT_EQ(b.GetInt(1), n);
  }
  EXPECT_EQ(b.Receive(1000).code, link_code::kSessionControl);
  // Nothing to read yet: the wait sends what is queued first, and the
  // answer comes.
  queue(4);
  std::thread peer([&] {
    EXPECT_EQ(b.Receive(1000).code, link_code::kOutput);
    b.StartReply();
    b.AddInt(b.GetInt(1));
    b.Send();
  });
  EXPECT_EQ(a.Receive(1000).code, link_code::kReply);
  EXPECT_EQ(a.GetInt(0), 4);
  peer.join();
}

}  // namespace
}  // namespace zelk
