// The server task's output against a client end of a socket pair: blocks go
// out without a round trip each, yet every one is answered in order, its
// reply read (print width, attention) before any other request; an
// attention stops the output; blocks stay within their 512 characters.
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "interpreter/engine/image.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/apl_link.h"
#include "link/server_test_support.h"
#include "server/server_task.h"

namespace zelk {
namespace {

constexpr uint8_t kLetterA = 'A';

struct OutputFixture : test::ServerOnSocketPair {
  // Writes `count` characters without a line end: a block each 512.
  void Write(size_t count) {
    for (size_t i = 0; i < count; ++i) task.WriteSessionChar(kLetterA);
  }
  void Reply(int32_t width = -1, bool attention = false) {
    client.StartReply();
    client.AddInt(width);
    if (attention) client.SendAttention();
    client.Send();
    client.RetireReply();
  }
};

// Whether the server's steps ran without its session ending.
template <typename Steps>
bool RunsThrough(Steps steps) {
  try {
    steps();
    return true;
  } catch (...) {
    return false;
  }
}

// The client holds back its replies: the server still sends a window of
// blocks, no more, and reads every reply (the last one's print width among
// them) before it asks for anything else.
TEST(ServerOutput, BlocksGoAheadOfTheirRepliesWithinTheWindow) {
  OutputFixture f;
  constexpr size_t kBlocks = 3 * ServerTask::kOutputWindow;
  std::vector<uint16_t> codes;
  std::vector<uint32_t> lengths;
  bool beyondWindow = false;
  auto take = [&](const LinkHeader& h) {
    codes.push_back(h.code);
    uint32_t length = 0;
    if (h.code == link_code::kOutput) f.client.GetString(0, &length);
    lengths.push_back(length);
  };
  std::thread client([&] {
    try {
      // A whole window arrives before any reply is sent; then nothing more
      // until a reply goes.
      for (uint32_t i = 0; i < ServerTask::kOutputWindow; ++i) take(f.client.Receive(5000));
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
      beyondWindow = f.client.MessageWaiting();
      for (uint32_t i = 0; i < ServerTask::kOutputWindow; ++i) f.Reply();
      // Then each as it comes; the last block's reply carries a width.
      for (;;) {
        take(f.client.Receive(5000));
        if (codes.back() == link_code::kOutput) {
          f.Reply(codes.size() == kBlocks ? 77 : -1);
          continue;
        }
        f.Reply(0);
        return;
      }
    } catch (const LinkFailure& e) {
      ADD_FAILURE() << e.what();
      // The server's wait ends with the link.
      f.client.Close();
    }
  });
  // Then another request: every block and every reply before it.  A
  // link the client gave up ends the server's session.
  const bool served = RunsThrough([&] {
    f.Write(kBlocks * ServerTask::kOutputLine);
    f.task.TaskTerminalControl(5);
  });
  client.join();
  ASSERT_TRUE(served);
  EXPECT_EQ(f.task.UnansweredOutput(), 0u);
  EXPECT_FALSE(beyondWindow);
  ASSERT_EQ(codes.size(), kBlocks + 1);
  for (size_t i = 0; i < kBlocks; ++i) {
    EXPECT_EQ(codes[i], link_code::kOutput) << i;
    EXPECT_EQ(lengths[i], ServerTask::kOutputLine) << i;
  }
  EXPECT_EQ(codes.back(), link_code::kSessionControl);
  EXPECT_EQ(f.ws.u16(sysvalue::kPrintWidth), 77);
}

// An attention on an output reply stops the output: of a hundred blocks
// hardly more than a window reaches the client.
TEST(ServerOutput, AnAttentionOnAReplyStopsTheOutput) {
  OutputFixture f;
  f.task.SetTaskInterruptClearing(true);
  std::atomic<int> outputs{0};
  std::thread client([&] {
    try {
      for (;;) {
        const LinkHeader& h = f.client.Receive(5000);
        if (h.code != link_code::kOutput) {
          f.Reply(0);
          return;
        }
        f.Reply(-1, ++outputs == 1);
      }
    } catch (const LinkFailure& e) {
      ADD_FAILURE() << e.what();
      // The server's wait ends with the link.
      f.client.Close();
    }
  });
  int polled = 0;
  const bool served = RunsThrough([&] {
    f.Write(100 * ServerTask::kOutputLine);
    polled = f.task.PollInterpreter();
    f.task.TaskTerminalControl(5);
  });
  client.join();
  ASSERT_TRUE(served);
  EXPECT_EQ(polled, 1);
  EXPECT_LE(outputs.load(), int(ServerTask::kOutputWindow) + 2);
}

// Between replies owed, an attention message of its own is noticed at the
// interpreter's poll, not taken for a stray request; so is one after the
// last reply owed.
TEST(ServerOutput, AnAttentionBetweenOwedRepliesIsNoticed) {
  for (const bool between : {true, false}) {
    SCOPED_TRACE(between ? "between replies" : "after the last reply");
    OutputFixture f;
    std::thread client([&] {
      try {
        for (int i = 0; i < 3; ++i) EXPECT_EQ(f.client.Receive(5000).code, link_code::kOutput);
        f.Reply();
        f.Reply();
        if (between) f.client.SendAttention();
        f.Reply();
        if (!between) f.client.SendAttention();
      } catch (const LinkFailure& e) {
        ADD_FAILURE() << e.what();
        f.client.Close();
      }
    });
    bool noticed = false;
    const bool served = RunsThrough([&] {
      f.Write(3 * ServerTask::kOutputLine + 1);
      for (int i = 0; i < 500 && !noticed; ++i) {
        noticed = f.task.CheckTaskInterrupt();
        if (!noticed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
    client.join();
    ASSERT_TRUE(served);
    EXPECT_TRUE(noticed);
    EXPECT_EQ(f.task.UnansweredOutput(), 0u);
  }
}

}  // namespace
}  // namespace zelk
