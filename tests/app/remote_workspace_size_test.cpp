// The workspace size of a remote session opened in the window application:
// the application asks its server for its own workspace size setting, the
// server makes the session's workspace of that size (no larger than its
// own setting allows), and a server that cannot make it refuses the
// session, which the user is told of as a local task's want of memory.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app/app_test_support.h"
#include "app/remote_session_test_support.h"
#include "app/apl_shell.h"
#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/plain_session_window.h"
#include "link/apl_link.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "platform/gfx/font_catalog.h"
#include "support/secured_link_pair.h"

namespace zelk::testing {
namespace {

constexpr int kWaitMs = 20000;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST(RemoteWorkspaceSize, TheSessionHasTheSizeTheApplicationAsks) {
  const struct {
    const char* name;
    int32_t applicationKilobytes;
    const char* serverKilobytes;
    double size;
  } cases[] = {
      {"within the server's setting", 3000, "20480", 3000 * 1024.0},
      {"held to the server's setting", 20480, "2048", 2048 * 1024.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
    test::ServerProcess server("127.0.0.1", {"-wssize", c.serverKilobytes});
    ASSERT_TRUE(GiveServerKey(h.frontEnd, server.Key()));
    h.frontEnd.settings.block.wssize = c.applicationKilobytes;
    APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", server.port(), h.Session());
    ASSERT_NE(shell, nullptr);
    APLTask* task = shell->task;
    auto* window = dynamic_cast<TAPLPlainSession*>(shell->sessionWindow);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(h.RunUntil([&] { return task->IsWaitingForInput(); })) << server.ErrorText();
    EXPECT_EQ(task->GetWorkspaceSize(), c.size);
    // The interpreter's free space is a little less.
    const int waits = task->inputWaits;
    window->TypeText(gfx::FontCatalog::Shared().HostTextOf("⎕WA"));
    window->SubmitInput();
    ASSERT_TRUE(h.RunUntil([&] { return task->inputWaits > waits && task->IsWaitingForInput(); }));
    const std::string text = SessionTextOf(*window);
    const std::string typed = "      ⎕WA\n";
    const size_t at = text.rfind(typed);
    ASSERT_NE(at, std::string::npos) << text;
    double free = 0;
    std::istringstream(text.substr(at + typed.size())) >> free;
    EXPECT_LT(free, c.size) << text;
    EXPECT_GT(free, c.size * 0.9) << text;
    EXPECT_TRUE(h.boxes.empty()) << h.boxes[0];
  }
}

// A server that takes the size and then refuses the session with WS FULL,
// as one whose system gives it no block does.
TEST(RemoteWorkspaceSize, ASessionTheServerHasNoMemoryForIsToldAndEnds) {
  AppHarness h;
  ASSERT_TRUE(h.Start());
  ASSERT_TRUE(h.SessionReady());
  LinkKey key{};
  key.fill(0x3c);
  ASSERT_TRUE(GiveServerKey(h.frontEnd, key));
  std::string error;
  int port = 0;
  const int listener = ListenLinkSocket("127.0.0.1", 0, port, error);
  ASSERT_GE(listener, 0) << error;
  std::vector<uint16_t> codes;
  std::thread server([&] {
    pollfd p{listener, POLLIN, 0};
    if (poll(&p, 1, kWaitMs) != 1) return;
    const int fd = accept(listener, nullptr, nullptr);
    LinkStream secured = fd >= 0 ? test::AcceptSecured(fd, key, kWaitMs) : LinkStream();
    if (!secured.IsOpen()) return;
    APLLink link(std::move(secured));
    try {
      for (int i = 0; i < 2; ++i) {
        const LinkHeader& h = link.Receive(kWaitMs);
        codes.push_back(h.code);
        link.StartReply();
        if (h.code == link_code::kBeginSession)
          link.SendError(4);
        else
          link.Send();
        link.RetireReply();
      }
    } catch (const LinkFailure&) {
    }
  });
  APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", port, h.Session());
  EXPECT_NE(shell, nullptr);
  const bool ended = h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1 && !h.boxes.empty(); });
  server.join();
  close(listener);
  ASSERT_TRUE(ended);
  EXPECT_EQ(codes, (std::vector<uint16_t>{link_code::kSetWorkspaceSize, link_code::kBeginSession}));
  ASSERT_EQ(h.boxes.size(), 1u);
  EXPECT_TRUE(Contains(h.boxes[0], "Out of memory - Could not allocate memory for the workspace")) << h.boxes[0];
  EXPECT_EQ(h.frontEnd.Shells().size(), 1u);
  // The first session goes on.
  APLTask* first = h.frontEnd.FirstShell()->task;
  const int waits = first->inputWaits;
  h.Session()->TypeText(gfx::FontCatalog::Shared().HostTextOf("2+2"));
  h.Session()->SubmitInput();
  ASSERT_TRUE(h.RunUntil([&] { return first->inputWaits > waits && first->IsWaitingForInput(); }));
  EXPECT_TRUE(Contains(h.SessionText(), "      2+2\n4\n")) << h.SessionText();
}

}  // namespace
}  // namespace zelk::testing
