// A remote session's shell commands and external calls: a window
// application with a remote session on a zelk-server of the test's own
// (loopback, ended by its PID).  They run in the client's process, and only
// as the client's setting allows: refused by default, asked of the user, or
// allowed.  The shell's parent process and getpid tell where a call ran.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "app/apl_shell.h"
#include "app/apl_task_remote.h"
#include "app/app_test_support.h"
#include "app/remote_session_test_support.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/plain_session_window.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "platform/gfx/font_catalog.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A remote session of the window application on a server of its own.
struct RemoteSession : RemoteSessionHarness {
  bool Open(const std::string& hostCalls) {
    if (!Start()) return false;
    h.frontEnd.settings.block.server_host_calls = hostCalls;
    return Connect();
  }
};

constexpr char kRefused[] = "NONCE ERROR: Refused by the client";

TEST(RemoteHostCalls, AllowedTheyRunInTheClientsProcess) {
  RemoteSession s;
  ASSERT_TRUE(s.Open("allow")) << s.server.ErrorText();
  const std::string self = std::to_string(getpid());
  // The shell's parent is this process, not the server's.
  ASSERT_TRUE(s.Line("⎕HOST 'echo $PPID'"));
  EXPECT_EQ(s.Answer(), self + "\n      \n") << s.Text();
  // The HOST command shows the output in the session, a line end after it.
  ASSERT_TRUE(s.Line(")HOST echo $PPID; echo two"));
  EXPECT_EQ(s.Answer(), self + "\ntwo\n      \n") << s.Text();
  // An external call: the function runs here, with the argument sent.
  for (const char* line : {"⎕NA 'I4 libc.so.6|getpid'", "⎕NA 'I4 libc.so.6|abs I4'", "getpid"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  EXPECT_EQ(s.Answer(), self + "\n      \n") << s.Text();
  ASSERT_TRUE(s.Line("abs ¯42"));
  EXPECT_EQ(s.Answer(), "42\n      \n") << s.Text();
  // Output too large for the reply's room is WS FULL, as locally.
  ASSERT_TRUE(s.Line("⍴⎕HOST 'head -c 20000000 /dev/zero | tr ''\\0'' x'"));
  EXPECT_TRUE(Contains(s.Text(), "WS FULL")) << s.Text();
  EXPECT_TRUE(s.h.boxes.empty());
}

TEST(RemoteHostCalls, RefusedByDefaultWithNothingRun) {
  RemoteSession s;
  ASSERT_TRUE(s.Open("")) << s.server.ErrorText();
  // The setting's default, as the settings table gives it.
  EXPECT_EQ(s.h.frontEnd.settings.defaults.server_host_calls, "refuse");
  const std::string marker = s.h.home.path() + "/ran";
  const std::string host = "⎕HOST 'touch " + marker + "'";
  ASSERT_TRUE(s.Line(host));
  EXPECT_TRUE(Contains(s.Answer(), kRefused)) << s.Text();
  ASSERT_TRUE(s.Line(")HOST touch " + marker));
  EXPECT_EQ(s.Answer(), std::string(kRefused) + "\n      \n") << s.Text();
  for (const char* line : {"⎕NA 'I4 libc.so.6|getpid'", "getpid"}) ASSERT_TRUE(s.Line(line)) << line;
  EXPECT_TRUE(Contains(s.Answer(), kRefused)) << s.Text();
  EXPECT_FALSE(fs::exists(marker));
  EXPECT_TRUE(s.h.boxes.empty());
  // The session goes on.
  ASSERT_TRUE(s.Line("1+1"));
  EXPECT_EQ(s.Answer(), "2\n      \n");
}

TEST(RemoteHostCalls, AskedTheUserDecides) {
  RemoteSession s;
  ASSERT_TRUE(s.Open("ask")) << s.server.ErrorText();
  const std::string marker = s.h.home.path() + "/ran";
  const std::string line = ")HOST touch " + marker;
  s.h.boxAnswer = msgbox::kAnswerNo;
  ASSERT_TRUE(s.Line(line));
  EXPECT_TRUE(Contains(s.Answer(), kRefused)) << s.Text();
  EXPECT_FALSE(fs::exists(marker));
  // The box named the command.
  ASSERT_EQ(s.h.boxes.size(), 1u);
  EXPECT_TRUE(Contains(s.h.boxes[0], "touch " + marker)) << s.h.boxes[0];

  s.h.boxAnswer = msgbox::kAnswerYes;
  ASSERT_TRUE(s.Line(line));
  EXPECT_TRUE(fs::exists(marker)) << s.Text();
  EXPECT_EQ(s.h.boxes.size(), 2u);

  // A long command goes to the box whole, its blanks with it: the harmless
  // head of a command never stands for the whole of it.
  s.h.boxAnswer = msgbox::kAnswerNo;
  const std::string tail = marker + ".tail";
  const std::string longer = ")HOST echo backing up" + std::string(300, ' ') + "; touch " + tail;
  ASSERT_TRUE(s.Line(longer));
  ASSERT_EQ(s.h.boxes.size(), 3u);
  EXPECT_TRUE(Contains(s.h.boxes[2], "\r\r" + longer.substr(6) + "\r\r")) << s.h.boxes[2];
  EXPECT_FALSE(fs::exists(tail));
  EXPECT_TRUE(Contains(s.Answer(), kRefused)) << s.Text();
  s.h.boxes.erase(s.h.boxes.begin() + 2);

  // An external call is asked for by its declaration.
  ASSERT_TRUE(s.Line("⎕NA 'I4 libc.so.6|getpid'"));
  s.h.boxAnswer = msgbox::kAnswerNo;
  ASSERT_TRUE(s.Line("getpid"));
  EXPECT_TRUE(Contains(s.Answer(), kRefused)) << s.Text();
  ASSERT_EQ(s.h.boxes.size(), 3u);
  EXPECT_TRUE(Contains(s.h.boxes[2], "libc.so.6|getpid")) << s.h.boxes[2];
  s.h.boxAnswer = msgbox::kAnswerYes;
  ASSERT_TRUE(s.Line("getpid"));
  EXPECT_EQ(s.Answer(), std::to_string(getpid()) + "\n      \n") << s.Text();
}

// An interrupt of the session stops a command running for the server
// here, as it stops a local one.
TEST(RemoteHostCalls, AnInterruptStopsTheClientsCommand) {
  RemoteSession s;
  ASSERT_TRUE(s.Open("allow")) << s.server.ErrorText();
  const std::string marker = s.h.home.path() + "/started";
  s.Submit("⍴⎕HOST 'touch " + marker + "; sleep 60; echo late'");
  ASSERT_TRUE(s.h.RunUntil([&] { return fs::exists(marker); })) << s.Text();
  s.task->Interrupt(true);
  ASSERT_TRUE(s.Done(30)) << s.Text();
  EXPECT_EQ(s.Answer(), "0\n      \n") << s.Text();
  ASSERT_TRUE(s.Line("1+1"));
  EXPECT_EQ(s.Answer(), "2\n      \n");
}

}  // namespace
}  // namespace zelk::testing
