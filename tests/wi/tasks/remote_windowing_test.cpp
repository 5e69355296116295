// The window work of a remote session, done by the client for a zelk-server
// started by the test on loopback (ended by its PID): the program's forms
// live in the client's windows while its handlers run in the server's
// interpreter, and the same lines answer as they do in the local session;
// function keys and session printing are the client's own.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/plain_session_window.h"
#include "app/remote_session_test_support.h"
#include "components/application/application.h"
#include "components/application/message_box.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/key_codes.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/media/qwi_movie.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The window application with its windowing objects, its local session
// ready, and a remote session on a server of its own.
struct RemoteWindows : RemoteSessionHarness {
  bool Open() {
    InstallWindowingObjects(h.frontEnd);
    return Start() && Connect() && task->windowing;
  }
  // The session text from the line `from` on.
  static std::string From(const std::string& text, const std::string& from) {
    const size_t at = text.find("      " + from + "\n");
    return at == std::string::npos ? std::string() : text.substr(at);
  }
};

TEST(RemoteWindowing, TheProgramsObjectsAnswerAsInTheLocalSession) {
  RemoteWindows r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  // Made, set and read back; members, user properties, handler texts, the
  // missing object, the unknown member, a value too long for a name and
  // deletion, each answered as the local task answers it.
  const std::vector<const char*> lines = {
      "'F' ⎕WI 'new' 'Form' ('caption' 'Remote') ('size' 120 200)",
      "'F' ⎕WI 'caption'",
      "'F' ⎕WI 'caption' 'Changed'",
      "'F' ⎕WI 'caption'",
      "'F' ⎕WI '∆data' (2 3⍴⍳6)",
      "'F' ⎕WI '∆data'",
      "'F' ⎕WI '∆nest' ('ab' (1 2 3) (2 2⍴'wxyz'))",
      "'F' ⎕WI '∆nest'",
      "'F' ⎕WI 'onClose' 'CLOSED←1'",
      "'F' ⎕WI 'onClose'",
      "'F.B' ⎕WI 'new' 'Button' ('caption' 'Go')",
      "'F.B' ⎕WI 'self'",
      "'NOWHERE' ⎕WI 'caption'",
      "'F' ⎕WI 'nosuchmember'",
      "⍴'NOWHERE' ⎕WI 'self'",
      "⎕WE 'NOWHERE'",
      "'F' ⎕WI 'delete'",
      "⍴'F' ⎕WI 'self'",
  };
  for (const char* line : lines) {
    ASSERT_TRUE(r.Line(line)) << line << "\n" << r.Text();
    ASSERT_TRUE(r.LocalLine(line)) << line << "\n" << r.h.SessionText();
  }
  const std::string remote = RemoteWindows::From(r.Text(), lines[0]);
  const std::string local = RemoteWindows::From(r.h.SessionText(), lines[0]);
  ASSERT_FALSE(remote.empty()) << r.Text();
  EXPECT_EQ(remote, local);
  EXPECT_TRUE(Contains(remote, "      'F' ⎕WI 'caption'\nChanged\n")) << remote;
  EXPECT_TRUE(Contains(remote, "      'F' ⎕WI '∆data'\n1 2 3\n4 5 6\n")) << remote;
  EXPECT_TRUE(Contains(remote, "      'F.B' ⎕WI 'self'\nF.B\n")) << remote;
}

TEST(RemoteWindowing, AnObjectsFailureReachesTheServersProgramWithItsReasonAndNoBox) {
  RemoteWindows r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  // The client's media library lacks its plug-ins: the Movie the server's
  // program asks for fails there, and the reason comes back with the code.
  QwiSetMovieServicesCheck([](std::string& why) {
    why = "the plug-in is missing";
    return false;
  });
  const std::vector<const char*> lines = {
      "'F' ⎕WI 'new' 'Form' ('visible' 0)",
      "'F.M' ⎕WI 'new' 'Movie'",
      "⎕EM[1;]",
      "'F' ⎕WI 'children'",
      // A failure that has no reason after one that had: the message alone.
      "'F' ⎕WI 'nosuchmember'",
  };
  for (const char* line : lines) {
    ASSERT_TRUE(r.Line(line)) << line << "\n" << r.Text();
    ASSERT_TRUE(r.LocalLine(line)) << line << "\n" << r.h.SessionText();
  }
  QwiSetMovieServicesCheck({});
  const std::string remote = RemoteWindows::From(r.Text(), lines[0]);
  const std::string local = RemoteWindows::From(r.h.SessionText(), lines[0]);
  ASSERT_FALSE(remote.empty()) << r.Text();
  EXPECT_EQ(remote, local);
  EXPECT_TRUE(Contains(remote, "      ⎕EM[1;]\nLOGICAL UNIT NOT FOUND: Movies cannot be played: the plug-in is missing"))
      << remote;
  EXPECT_TRUE(r.h.boxes.empty()) << r.h.boxes.front();
}

TEST(RemoteWindowing, ATimersHandlerRunsInTheServerWhileItWaitsOnItsForm) {
  RemoteWindows r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  ASSERT_TRUE(r.Line("⎕FX 'TICK' 'N←N+1' 'WHO←⎕WSELF' '→(N<3)/0' '''W'' ⎕WI ''delete'''"));
  // The form and its timer are the client's; the wait, the handler and the
  // variables it sets are the server's.
  ASSERT_TRUE(r.Line("N←0 ⋄ 'W' ⎕WI 'new' 'Form' ('caption' 'Ticking') ⋄ 'W.T' ⎕WI 'new' 'Timer' "
                     "('interval' 100) ('onTimer' 'TICK') ⋄ X←⎕WE 'W' ⋄ 'ticks ',⍕N"));
  ASSERT_TRUE(r.Line("WHO"));
  const std::string t = r.Text();
  EXPECT_TRUE(Contains(t, "\nticks 3\n")) << t;
  EXPECT_TRUE(Contains(t, "      WHO\nW.T\n")) << t;
  EXPECT_EQ(r.task->windowing->FindObject("W", ""), nullptr);
}

TEST(RemoteWindowing, AnInterruptEndsAnEventWaitInTheServer) {
  RemoteWindows r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  ASSERT_TRUE(r.Line("'F' ⎕WI 'new' 'Form'"));
  const int waits = r.task->inputWaits;
  TypeLine(*r.window, "X←⎕WE ¯1");
  ASSERT_TRUE(r.h.RunUntil([&] { return !r.task->IsWaitingForInput(); }));
  ASSERT_TRUE(r.h.Settle());
  r.task->Interrupt(true);
  ASSERT_TRUE(r.h.RunUntil([&] { return r.task->inputWaits > waits && r.task->IsWaitingForInput(); }))
      << r.Text();
  EXPECT_TRUE(Contains(r.Text(), "INTERRUPT")) << r.Text();
  // The session goes on, its form still there.
  ASSERT_TRUE(r.Line("'F' ⎕WI 'self'"));
  EXPECT_TRUE(Contains(r.Text(), "      'F' ⎕WI 'self'\nF\n")) << r.Text();
}

TEST(RemoteWindowing, AChartOpensOnTheClientWithTheServersArraysAndIndexOrigin) {
  RemoteWindows r;
  // What the chart window was given, task by task.
  struct Chart {
    APLTask* task;
    std::vector<uint8_t> data, description;
    std::string title;
    int origin;
  };
  std::vector<Chart> charts;
  r.h.frontEnd.chartRequest = [&](APLTask& task) {
    charts.push_back({&task, task.chartRequestData, task.chartRequestDescription, task.chartRequestName,
                      task.GetIndexOrigin()});
    return 0;
  };
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  const std::vector<const char*> lines = {"⎕IO←0", "M←5 3⍴1 10 7 2 20 3 3 30 9 4 40 1 5 50 6", "⎕CHART M",
                                          "'Sales' ⎕CHART 2 3⍴'Jan' 'Feb' 'Mar' 10 20 30", "⎕CHART 'chart'",
                                          "⎕CHART 5"};
  for (const char* line : lines) {
    ASSERT_TRUE(r.Line(line)) << line << "\n" << r.Text();
    ASSERT_TRUE(r.LocalLine(line)) << line << "\n" << r.h.SessionText();
  }
  EXPECT_EQ(RemoteWindows::From(r.Text(), lines[0]), RemoteWindows::From(r.h.SessionText(), lines[0]));
  EXPECT_TRUE(Contains(r.Text(), "      ⎕CHART 'chart'\nDOMAIN ERROR")) << r.Text();
  // Two charts each, the remote task's the same as the local one's; the
  // window asked the remote task for its index origin while the server
  // waited, and had the server's.
  ASSERT_EQ(charts.size(), 4u);
  for (size_t k : {size_t(0), size_t(2)}) {
    SCOPED_TRACE(k);
    const Chart& remote = charts[k].task == r.task ? charts[k] : charts[k + 1];
    const Chart& local = charts[k].task == r.task ? charts[k + 1] : charts[k];
    EXPECT_EQ(remote.task, r.task);
    EXPECT_EQ(remote.data, local.data);
    EXPECT_EQ(remote.description, local.description);
    EXPECT_EQ(remote.title, local.title);
    EXPECT_EQ(remote.origin, 0);
  }
  EXPECT_EQ(charts[0].title, "M");
  EXPECT_FALSE(charts[2].description.empty());
  // Outside a chart request the origin is asked of the server again.
  r.task->SetPrintWidth(80);
  EXPECT_EQ(r.task->GetIndexOrigin(), 0);
}

TEST(RemoteWindowing, FunctionKeysAndSessionPrintingAreTheClients) {
  RemoteWindows r;
  std::vector<std::pair<APLTask*, int>> printing;
  r.h.frontEnd.sessionPrinting.control = [&](APLTask* task, int code) {
    printing.emplace_back(task, code);
    return code == 99 ? 0 : 7;
  };
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  r.h.frontEnd.settings.block.server_function_keys = "allow";
  for (const char* line : {"')SAVE' ⎕PFKEY 3", "⎕PFKEY 3", "⍴⎕PFKEY 4", "'x' ⎕PFKEY 46", "⎕HC 1", "⎕HC 99"})
    ASSERT_TRUE(r.Line(line)) << line << "\n" << r.Text();
  const std::string t = r.Text();
  EXPECT_EQ(r.h.frontEnd.functionKeys[2], ")SAVE");
  EXPECT_TRUE(Contains(t, "      ⎕PFKEY 3\n)SAVE\n")) << t;
  EXPECT_TRUE(Contains(t, "      ⍴⎕PFKEY 4\n0\n")) << t;
  EXPECT_TRUE(Contains(t, "      'x' ⎕PFKEY 46\nDOMAIN ERROR")) << t;
  EXPECT_TRUE(Contains(t, "      ⎕HC 1\n7\n      ⎕HC 99\n0\n")) << t;
  ASSERT_EQ(printing.size(), 2u);
  EXPECT_EQ(printing[0], std::make_pair(r.task, 1));
  EXPECT_EQ(printing[1], std::make_pair(r.task, 99));
}

// The function keys are the whole application's: a key's text typed into
// a local session runs there, as the user.  A server session sets or reads
// them only as the user allows (refused by default, asked each time, or
// allowed); a key it was refused reaches no local session.
TEST(RemoteWindowing, TheServerSetsFunctionKeysOnlyAsTheUserAllows) {
  RemoteWindows r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  const std::string marker = r.h.home.path() + "/ran";
  const std::string set = "(')HOST touch " + marker + "',⎕UCS 13) ⎕PFKEY 5";
  const std::string read = "⎕PFKEY 5";
  constexpr char kRefused[] = "NONCE ERROR: Refused by the client";
  EXPECT_EQ(r.h.frontEnd.settings.block.server_function_keys, "refuse");
  // The older setting for shell commands does not open the keys.
  r.h.frontEnd.settings.block.server_host_calls = "allow";
  for (const std::string& line : {set, read}) {
    ASSERT_TRUE(r.Line(line)) << r.Text();
    EXPECT_TRUE(Contains(r.After(line), kRefused)) << line << "\n" << r.Text();
  }
  EXPECT_TRUE(r.h.frontEnd.functionKeys[4].empty());
  EXPECT_TRUE(r.h.boxes.empty());
  // F5 pressed in the local session runs nothing there.
  TAPLPlainSession* local = r.h.Session();
  local->Select();
  ASSERT_EQ(ActiveForm(), local);
  PostKeyTo(local->GetSystemWindow(), os::keycode::kF5);
  ASSERT_TRUE(r.h.Settle());
  ASSERT_TRUE(r.LocalLine("'typed'"));
  EXPECT_FALSE(std::filesystem::exists(marker));
  EXPECT_FALSE(Contains(r.h.SessionText(), "HOST")) << r.h.SessionText();

  // Asked: the box names the key and what it would type, its Return shown;
  // No refuses, Yes sets the key.
  r.h.frontEnd.settings.block.server_function_keys = "ask";
  r.h.boxAnswer = msgbox::kAnswerNo;
  ASSERT_TRUE(r.Line(set)) << r.Text();
  EXPECT_TRUE(Contains(r.After(set), kRefused)) << r.Text();
  ASSERT_EQ(r.h.boxes.size(), 1u);
  EXPECT_TRUE(Contains(r.h.boxes[0], "function key F5")) << r.h.boxes[0];
  EXPECT_TRUE(Contains(r.h.boxes[0], ")HOST touch " + marker + "\r\r\rSet it?")) << r.h.boxes[0];
  EXPECT_TRUE(r.h.frontEnd.functionKeys[4].empty());
  r.h.boxAnswer = msgbox::kAnswerYes;
  const std::string shifted = "'⍳3' ⎕PFKEY 17";
  ASSERT_TRUE(r.Line(shifted)) << r.Text();
  EXPECT_FALSE(Contains(r.After(shifted), "ERROR")) << r.Text();
  ASSERT_EQ(r.h.boxes.size(), 2u);
  EXPECT_TRUE(Contains(r.h.boxes[1], "function key Shift+F2")) << r.h.boxes[1];
  EXPECT_EQ(r.h.frontEnd.functionKeys[16].size(), 2u);
  // An argument in error is answered without a box.
  const std::string wrong = "'x' ⎕PFKEY 46";
  ASSERT_TRUE(r.Line(wrong)) << r.Text();
  EXPECT_TRUE(Contains(r.After(wrong), "DOMAIN ERROR")) << r.Text();
  EXPECT_EQ(r.h.boxes.size(), 2u);

  // Allowed: no box, and the key reads back.
  r.h.frontEnd.settings.block.server_function_keys = "allow";
  ASSERT_TRUE(r.Line("'⍳4' ⎕PFKEY 6")) << r.Text();
  ASSERT_TRUE(r.Line("⎕PFKEY 6")) << r.Text();
  EXPECT_TRUE(Contains(r.After("⎕PFKEY 6"), "⍳4\n")) << r.Text();
  EXPECT_EQ(r.h.boxes.size(), 2u);
}

// A text the keys cannot type is refused with the reason, in a local
// session and in a server session (the client's words cross to the
// server's error report).
TEST(RemoteWindowing, AFunctionKeyTextRefusedSaysWhy) {
  RemoteWindows r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  r.h.frontEnd.settings.block.server_function_keys = "allow";
  const std::string bad = "('A',⎕AV[⎕IO+8],'B') ⎕PFKEY 7";
  constexpr char kWhy[] = "DOMAIN ERROR: A function key's text: ";
  ASSERT_TRUE(r.Line(bad)) << r.Text();
  EXPECT_TRUE(Contains(r.After(bad), kWhy)) << r.Text();
  ASSERT_TRUE(r.LocalLine(bad)) << r.h.SessionText();
  EXPECT_TRUE(Contains(r.h.SessionText(), kWhy)) << r.h.SessionText();
  EXPECT_TRUE(r.h.frontEnd.functionKeys[6].empty());
}

}  // namespace
}  // namespace zelk::testing
