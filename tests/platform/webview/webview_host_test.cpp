// ZELK's side of the web-view helper against a stand-in helper
// (tests/platform/webview/fake_helper.py) that the test starts through
// ZELK_WEBVIEW and ends: requests are queued and never waited for, even by
// a helper that reads nothing; each reply goes to the request that wants
// it, events to their queue; a helper that ends answers nothing more and
// says so.
#include "platform/webview/webview_host.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "support/temporary_folder.h"
#include "wi/loopback_server.h"

namespace zelk::webview {
namespace {

class WebViewHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The stand-in runs under the interpreter itself (no launcher to wait for).
    const std::string wrapper = folder_ / "zelk-webview";
    std::ofstream(wrapper) << "#!/bin/sh\nexec '" << qwi_test::LoopbackServer::Python() << "' '"
                           << ZELK_TESTS_DIR << "/platform/webview/fake_helper.py' \"$@\"\n";
    chmod(wrapper.c_str(), 0755);
    setenv("ZELK_WEBVIEW", wrapper.c_str(), 1);
  }
  void TearDown() override {
    host_.Stop();
    unsetenv("ZELK_WEBVIEW");
    unsetenv("FAKE_WEBVIEW_MODE");
  }
  // The reply to a request once it is no longer awaited (a few seconds at
  // most: the stand-in answers at once).
  Host::Answer Settled(uint32_t serial, Message& reply) {
    for (int k = 0; k < 5000; ++k) {
      const Host::Answer answer = host_.TakeReply(serial, reply);
      if (answer != Host::Answer::kWaiting) return answer;
      usleep(2000);
    }
    return Host::Answer::kWaiting;
  }
  std::vector<Message> EventsUntil(Op op) {
    std::vector<Message> all;
    for (int k = 0; k < 5000; ++k) {
      for (Message& m : host_.TakeEvents()) all.push_back(std::move(m));
      for (const Message& m : all)
        if (m.op == op) return all;
      usleep(2000);
    }
    return all;
  }

  test::TemporaryFolder folder_;
  Host host_;
};

TEST_F(WebViewHostTest, RequestsAreQueuedNeverWaitedForEvenByAHelperThatReadsNothing) {
  setenv("FAKE_WEBVIEW_MODE", "deaf", 1);
  std::string why;
  ASSERT_TRUE(host_.Start(why)) << why;
  // Far more than the socket takes: every Post returns, the first ones
  // queued, the rest refused once the queue is full.
  const std::string text(64 * 1024, 'u');
  const uint32_t first = host_.Post(Op::GetString, 1, 4, {}, true);
  ASSERT_NE(first, 0u);
  int queued = 0;
  while (queued < 1000 && host_.Post(Op::Load, 1, 0, text, false) != 0) ++queued;
  EXPECT_GT(queued, 16);
  EXPECT_LT(queued, 1000);
  Message reply;
  EXPECT_EQ(host_.TakeReply(first, reply), Host::Answer::kWaiting);
  EXPECT_EQ(host_.Arriving(first), 0u);
  host_.Forget(first);
  EXPECT_EQ(host_.TakeReply(first, reply), Host::Answer::kGone);
}

TEST_F(WebViewHostTest, RepliesGoToWhoAskedEventsToTheirQueueAndAnEndIsTold) {
  std::string why;
  ASSERT_TRUE(host_.Start(why)) << why;
  const uint64_t generation = host_.Generation();
  const uint32_t asked = host_.Post(Op::GetString, 5, 4, {}, true);
  const uint32_t told = host_.Post(Op::Load, 5, 0, "about:blank", false);
  ASSERT_NE(asked, 0u);
  ASSERT_NE(told, 0u);
  Message reply;
  ASSERT_EQ(Settled(asked, reply), Host::Answer::kAnswered);
  EXPECT_EQ(reply.serial, asked);
  EXPECT_EQ(reply.text, "answer 5");
  // Taken once; a reply nobody wanted is not kept.
  EXPECT_EQ(host_.TakeReply(asked, reply), Host::Answer::kGone);
  EXPECT_EQ(host_.TakeReply(told, reply), Host::Answer::kGone);
  std::vector<Message> events = EventsUntil(Op::Finished);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events[0].view, 7u);
  EXPECT_EQ(events[0].number, 200);

  // The helper ends: what it was asked is never answered, and an event
  // says every view is gone; the next start runs a new helper.
  const uint32_t lost = host_.Post(Op::Print, 5, 0, "/tmp/x.pdf", true);
  ASSERT_NE(lost, 0u);
  EXPECT_EQ(Settled(lost, reply), Host::Answer::kGone);
  events = EventsUntil(Op::Crashed);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().op, Op::Crashed);
  EXPECT_EQ(events.back().view, kAllViews);
  EXPECT_FALSE(host_.Running());
  EXPECT_EQ(host_.Post(Op::GetString, 5, 4, {}, true), 0u);
  ASSERT_TRUE(host_.Start(why)) << why;
  EXPECT_EQ(host_.Generation(), generation + 1);
  const uint32_t again = host_.Post(Op::GetString, 6, 4, {}, true);
  ASSERT_EQ(Settled(again, reply), Host::Answer::kAnswered);
  EXPECT_EQ(reply.text, "answer 6");
}


// The helper's folder is named for this process and holds what its
// environment would have it write in the home folder; once it has ended
// the folder is gone.  Starting removes what helpers of ended processes
// left (they were killed), and nothing of a process that runs, nor
// anything else in the temporary folder.
TEST_F(WebViewHostTest, FoldersOfEndedProcessesGoAndNoLiveOneIsTouched) {
  const std::string temporary = folder_ / "tmp";
  mkdir(temporary.c_str(), 0700);
  const char* tmpdir = getenv("TMPDIR");
  const std::string kept = tmpdir ? tmpdir : "";
  setenv("TMPDIR", temporary.c_str(), 1);
  // A process that has ended, by its id.
  const pid_t ended = fork();
  if (ended == 0) _exit(0);
  waitpid(ended, nullptr, 0);
  const struct {
    std::string name;
    bool stays;
  } folders[] = {
      {"zelk-webview-" + std::to_string(ended) + "-AbCdEf", false},
      {"zelk-webview-" + std::to_string(getpid()) + "-GhIjKl", true},
      {"zelk-webview-1-MnOpQr", true},
      {"zelk-webview-MnOpQr", true},
      {"zelk-webview-12x-MnOpQr", true},
      {"other-" + std::to_string(ended) + "-AbCdEf", true},
  };
  for (const auto& f : folders) {
    const std::string path = temporary + "/" + f.name;
    mkdir(path.c_str(), 0700);
    mkdir((path + "/cache").c_str(), 0700);
    std::ofstream(path + "/cache/registry") << "kept";
  }
  std::string why;
  ASSERT_TRUE(host_.Start(why)) << why;
  for (const auto& f : folders) {
    struct stat about {};
    EXPECT_EQ(stat((temporary + "/" + f.name + "/cache/registry").c_str(), &about) == 0, f.stays) << f.name;
  }
  // The running helper's own folder, named for this process.
  std::string own;
  for (const auto& entry : std::filesystem::directory_iterator(temporary)) {
    const std::string name = entry.path().filename().string();
    bool known = false;
    for (const auto& f : folders) known = known || f.name == name;
    if (!known) own = name;
  }
  EXPECT_EQ(own.rfind("zelk-webview-" + std::to_string(getpid()) + "-", 0), 0u) << own;
  host_.Stop();
  EXPECT_FALSE(std::filesystem::exists(temporary + "/" + own)) << own;
  if (tmpdir) setenv("TMPDIR", kept.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace
}  // namespace zelk::webview
