// The remote task against a scripted server on loopback (a thread of the
// test that proves the key and then plays the server's part): a server slow
// to answer the first requests holds up no window, and the Save As
// dialog's confirmed replacement reaches the server's check for the file
// once.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task_remote.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "environment/session/session_menu_site.h"
#include "link/apl_link.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "platform/gfx/font_catalog.h"
#include "support/secured_link_pair.h"

namespace zelk::testing {
namespace {

constexpr int kWaitMs = 20000;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

void GiveKey(FrontEnd& frontEnd, const LinkKey& key) {
  ASSERT_TRUE(test::WriteLinkKeyFile(frontEnd.settings.folders.preferences, key));
}

// A server played by a thread: it accepts one client, checks its key and
// runs the script on the link.  Steps the test must see are marked, and
// the script may hold until the test lets it go on.
class ScriptedServer {
 public:
  explicit ScriptedServer(std::function<void(APLLink&, ScriptedServer&)> script) {
    key.fill(0x5a);
    std::string error;
    listener_ = ListenLinkSocket("127.0.0.1", 0, port, error);
    thread_ = std::thread([this, script = std::move(script)] {
      pollfd p{listener_, POLLIN, 0};
      if (poll(&p, 1, kWaitMs) != 1) return Fail("no client");
      const int fd = accept(listener_, nullptr, nullptr);
      LinkStream secured = fd >= 0 ? test::AcceptSecured(fd, key, kWaitMs) : LinkStream();
      if (!secured.IsOpen()) return Fail("the key was not proven");
      APLLink link(std::move(secured));
      try {
        script(link, *this);
      } catch (const LinkFailure& e) {
        Fail(e.what());
      }
    });
  }
  ~ScriptedServer() {
    Release();
    if (thread_.joinable()) thread_.join();
    if (listener_ >= 0) close(listener_);
  }
  // The script marks a step and waits (at most kWaitMs) to be let go on.
  void Hold(const std::string& step) {
    std::unique_lock lock(mutex_);
    held_ = step;
    changed_.wait_for(lock, std::chrono::milliseconds(kWaitMs), [&] { return released_; });
    released_ = false;
    held_.clear();
  }
  std::string Held() {
    std::lock_guard lock(mutex_);
    return held_;
  }
  void Release() {
    std::lock_guard lock(mutex_);
    released_ = true;
    changed_.notify_all();
  }
  void Fail(const std::string& why) {
    std::lock_guard lock(mutex_);
    failure_ = why;
  }
  std::string Failure() {
    std::lock_guard lock(mutex_);
    return failure_;
  }
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

  LinkKey key{};
  int port = 0;

  // Sends a request and returns the reply's integers.
  static std::vector<int32_t> Ask(APLLink& link, uint16_t code, const std::string& text = std::string()) {
    link.StartRequest(code);
    if (!text.empty()) link.AddString(text);
    const LinkHeader& h = link.Transact(kWaitMs);
    std::vector<int32_t> ints;
    for (uint32_t i = 0; h.code == link_code::kReply && i < h.itemCount; ++i)
      if (link.ItemKind(i) == link_item::kInteger) ints.push_back(link.GetInt(i));
    return ints;
  }
  static void Answer(APLLink& link) {
    link.StartReply();
    link.Send();
    link.RetireReply();
  }
  // Waits for the client's next request of `code`, answering it.
  static bool Expect(APLLink& link, uint16_t code) {
    const bool it = link.Receive(kWaitMs).code == code;
    Answer(link);
    return it;
  }
  static void End(APLLink& link) { Ask(link, link_code::kServerEndSession); }

 private:
  int listener_ = -1;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::string held_;
  bool released_ = false;
  std::string failure_;
};

// The first (local) session still runs a line.
bool FirstSessionRuns(AppHarness& h, const char* utf8, const std::string& shown) {
  APLTask* first = h.frontEnd.FirstShell()->task;
  const int waits = first->inputWaits;
  h.Session()->TypeText(gfx::FontCatalog::Shared().HostTextOf(utf8));
  h.Session()->SubmitInput();
  return h.RunUntil([&] { return first->inputWaits > waits && first->IsWaitingForInput(); }) &&
         Contains(h.SessionText(), shown);
}

// The workspace size asked for while connecting, and the start of the
// session, wait for the server without the baton: while the server sits on
// either answer the first session still runs lines, and the remote task is
// neither given up nor failed.
TEST(RemoteTaskStart, ASlowServerHoldsUpNoWindow) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  bool sizeAsked = false, sessionBegun = false;
  ScriptedServer server([&](APLLink& link, ScriptedServer& self) {
    sizeAsked = link.Receive(kWaitMs).code == link_code::kSetWorkspaceSize;
    self.Hold("size");
    ScriptedServer::Answer(link);
    sessionBegun = link.Receive(kWaitMs).code == link_code::kBeginSession;
    self.Hold("begin");
    ScriptedServer::Answer(link);
    ScriptedServer::End(link);
  });
  GiveKey(h.frontEnd, server.key);
  APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", server.port, h.Session());
  ASSERT_NE(shell, nullptr);
  auto* task = dynamic_cast<APLTaskRemote*>(shell->task);
  ASSERT_NE(task, nullptr);
  ASSERT_TRUE(task->Connecting());
  task->SetWorkspaceSize(4 << 20);
  int line = 0;
  for (const char* step : {"size", "begin"}) {
    SCOPED_TRACE(step);
    ASSERT_TRUE(h.RunUntil([&] { return server.Held() == step; })) << server.Failure();
    const std::string expression = std::to_string(++line) + "+2";
    ASSERT_TRUE(FirstSessionRuns(h, expression.c_str(), expression + "\n" + std::to_string(line + 2) + "\n"))
        << h.SessionText();
    EXPECT_EQ(server.Held(), step);
    EXPECT_FALSE(task->LinkLost());
    EXPECT_EQ(h.frontEnd.Tasks().size(), 2u);
    server.Release();
  }
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  server.Join();
  EXPECT_TRUE(sizeAsked);
  EXPECT_TRUE(sessionBegun);
  EXPECT_EQ(server.Failure(), "");
  EXPECT_TRUE(h.boxes.empty()) << h.boxes[0];
}

// The session window's Save As marks the file the user agreed to replace:
// the server's next check for that file finds none, once; a mark for
// another file, or one whose line has run, changes nothing.
TEST(RemoteTaskStart, AConfirmedReplacementAnswersTheNextCheckOnce) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  const std::string library = h.home.path() + "/lib";
  std::filesystem::create_directories(library);
  h.frontEnd.settings.block.library1 = library;
  const std::string saved = library + "/SAVED.aws", other = library + "/OTHER.aws";
  std::ofstream(saved) << "old workspace";
  std::ofstream(other) << "another workspace";
  // The status of each check for a file, in order.
  std::vector<int32_t> statuses;
  ScriptedServer server([&](APLLink& link, ScriptedServer& self) {
    auto line = [&](std::initializer_list<const std::string*> checks) {
      ScriptedServer::Ask(link, link_code::kReadLine);
      if (!ScriptedServer::Expect(link, link_code::kInputLine)) self.Fail("no input line");
      for (const std::string* path : checks) {
        const std::vector<int32_t> reply = ScriptedServer::Ask(link, 2031, *path);
        statuses.push_back(reply.size() == 2 ? reply[0] : -1);
        if (reply.size() == 2 && reply[0] == 1 && reply[1] != 0) self.Fail("a handle with status 1");
      }
    };
    // The session's size comes first, as from any session the user opens.
    if (!ScriptedServer::Expect(link, link_code::kSetWorkspaceSize)) self.Fail("no size asked");
    if (!ScriptedServer::Expect(link, link_code::kBeginSession)) self.Fail("no session");
    line({&saved, &saved});  // marked: none, then the file
    line({&saved, &other});  // marked another: the file, then (mark taken) the file
    line({});                // marked, but the line asks for nothing
    line({&saved});          // the mark went with that line
    ScriptedServer::End(link);
  });
  GiveKey(h.frontEnd, server.key);
  APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", server.port, h.Session());
  ASSERT_NE(shell, nullptr);
  APLTask* task = shell->task;
  ShellWindowWorkspaceSite site(*shell->sessionWindow);
  for (const std::string* marked : {&saved, &other, &saved, static_cast<const std::string*>(nullptr)}) {
    ASSERT_TRUE(h.RunUntil([&] { return task->IsWaitingForInput(); })) << server.Failure();
    const int waits = task->inputWaits;
    if (marked) site.ConfirmReplacement(*marked);
    ASSERT_EQ(task->SubmitLine(")SAVE"), 0);
    // The task is gone after the last line.
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1 || task->inputWaits > waits; }));
  }
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  server.Join();
  EXPECT_EQ(server.Failure(), "");
  EXPECT_EQ(statuses, (std::vector<int32_t>{1, 0, 0, 0, 0}));
}

// A line that holds a NUL goes whole, as a null string item and the whole
// line in a block; a server that reads only the string item (one older
// than this client) refuses it, and the client says why in its log.  A
// line without a NUL goes as a string item, as ever.
TEST(RemoteTaskStart, ALineWithANulGoesWholeAndItsRefusalIsTold) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  const std::string withNul = std::string("X←'a") + '\0' + "b'";
  // What the server found in each input line: its string item, or the
  // whole line of its block after a null string item.
  std::vector<std::string> strings, blocks;
  ScriptedServer server([&](APLLink& link, ScriptedServer& self) {
    if (!ScriptedServer::Expect(link, link_code::kSetWorkspaceSize)) self.Fail("no size asked");
    if (!ScriptedServer::Expect(link, link_code::kBeginSession)) self.Fail("no session");
    for (const bool refused : {true, false}) {
      ScriptedServer::Ask(link, link_code::kReadLine);
      if (link.Receive(kWaitMs).code != link_code::kInputLine) return self.Fail("no input line");
      if (link.ItemKind(1) == link_item::kString) {
        strings.push_back(link.GetString(1));
      } else if (link.ItemCount() == 3 && link.ItemKind(1) == link_item::kNull) {
        uint32_t count = 0;
        const uint8_t* bytes = link.GetBlock(2, count);
        blocks.emplace_back(reinterpret_cast<const char*>(bytes), count);
      }
      link.StartReply();
      if (refused) {
        link.SendError(20);
      } else {
        link.Send();
      }
      link.RetireReply();
    }
    ScriptedServer::End(link);
  });
  GiveKey(h.frontEnd, server.key);
  APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", server.port, h.Session());
  ASSERT_NE(shell, nullptr);
  APLTask* task = shell->task;
  for (const std::string& line : {withNul, std::string("2+2")}) {
    ASSERT_TRUE(h.RunUntil([&] { return task->IsWaitingForInput(); })) << server.Failure();
    const int waits = task->inputWaits;
    ASSERT_EQ(task->SubmitLine(line), 0);
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1 || task->inputWaits > waits; }));
  }
  ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
  server.Join();
  EXPECT_EQ(server.Failure(), "");
  EXPECT_EQ(blocks, std::vector<std::string>{withNul});
  EXPECT_EQ(strings, std::vector<std::string>{"2+2"});
  const std::string why = "The interpreter server at 127.0.0.1 port " + std::to_string(server.port) +
                          " ran nothing of the line: it refused it (error 20), as a server that takes no NUL in a "
                          "line does";
  EXPECT_NE(std::find(h.logs.begin(), h.logs.end(), why), h.logs.end()) << ::testing::PrintToString(h.logs);
}

}  // namespace
}  // namespace zelk::testing
