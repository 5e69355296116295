// The remote task in the window application: a session whose interpreter
// runs in a zelk-server started by the test on loopback (ended by its PID),
// beside the local first session; and the server's file requests as a
// hostile peer would send them, on a connected pair of sockets.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task_remote.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/main_form.h"
#include "app/plain_session_window.h"
#include "app/remote_request_test_support.h"
#include "app/remote_session_test_support.h"
#include "host/files/whole_files.h"
#include "host/system/system_services.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

using RemoteSession = RemoteSessionHarness;

TEST(RemoteTask, ASessionRunsInTheServerBesideTheLocalOne) {
  RemoteSession r;
  ASSERT_TRUE(r.Open()) << r.Failure();
  EXPECT_EQ(r.task->Kind(), task_kind::kRemote);
  EXPECT_EQ(r.h.frontEnd.Tasks().size(), 2u);
  // Output, errors, and the quad and quote-quad reads, answered in the
  // window.
  for (const char* line : {"1+2", "⍳5", "÷0", "X←⎕", "3×4", "Y←⍞", "hello", "X,⍴Y"})
    ASSERT_TRUE(r.Line(line)) << line << "\n" << r.Text();
  const std::string t = r.Text();
  EXPECT_TRUE(Contains(t, "      1+2\n3\n")) << t;
  EXPECT_TRUE(Contains(t, "      ⍳5\n1 2 3 4 5\n")) << t;
  EXPECT_TRUE(Contains(t, "DOMAIN ERROR")) << t;
  EXPECT_TRUE(Contains(t, "      X,⍴Y\n12 5\n")) << t;
  // The window side asks the server while it waits for a line.
  EXPECT_EQ(r.task->GetIndexOrigin(), 1);
  EXPECT_EQ(r.task->GetState() & 0x6004, 0);
  r.task->SetPrintWidth(57);
  EXPECT_EQ(r.task->GetPrintWidth(), 57);
  EXPECT_GT(r.task->GetWorkspaceSize(), 0.0);
  EXPECT_TRUE(r.task->WorkspaceHasContents());
  // Long output arrives whole and in order.
  ASSERT_TRUE(r.Line("300 1⍴⍳300"));
  EXPECT_TRUE(Contains(r.Text(), "\n299\n300\n      \n")) << r.Text();
  // The local session is untouched.
  ASSERT_TRUE(r.LocalLine("X←7"));
  ASSERT_TRUE(r.LocalLine("⎕NC 'Y'"));
  EXPECT_TRUE(Contains(r.h.SessionText(), "      ⎕NC 'Y'\n0\n")) << r.h.SessionText();
  // )OFF ends the remote session alone.
  TypeLine(*r.window, ")OFF");
  ASSERT_TRUE(r.h.RunUntil([&] { return r.h.frontEnd.Tasks().size() == 1; }));
  EXPECT_TRUE(r.h.boxes.empty());
  ASSERT_TRUE(r.LocalLine("2+2"));
}

TEST(RemoteTask, AnInterruptReachesTheComputingServer) {
  RemoteSession r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  ASSERT_TRUE(r.Line("⎕FX 'L' '→1'"));
  const int waits = r.task->inputWaits;
  TypeLine(*r.window, "L");
  ASSERT_TRUE(r.h.RunUntil([&] { return !r.task->IsWaitingForInput(); }));
  ASSERT_TRUE(r.server.WaitUntilComputing());
  // While the server computes nothing is asked of it: the answers are the
  // client's own, and a print width waits for the next output.
  EXPECT_EQ(r.task->GetState(), 0);
  r.task->SetPrintWidth(44);
  // The window still answers, and the interrupt goes as an attention.
  ASSERT_TRUE(r.h.Settle());
  r.task->Interrupt(true);
  ASSERT_TRUE(r.h.RunUntil([&] { return r.task->inputWaits > waits && r.task->IsWaitingForInput(); }))
      << r.Text();
  EXPECT_TRUE(Contains(r.Text(), "INTERRUPT")) << r.Text();
  ASSERT_TRUE(r.Line("⎕PW"));
  EXPECT_TRUE(Contains(r.Text(), "      ⎕PW\n44\n")) << r.Text();
}

// The processor time a process has used, in clock ticks.
long ProcessorTicks(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t close = line.rfind(')');
  if (close == std::string::npos) return -1;
  std::istringstream fields(line.substr(close + 2));
  std::string skipped;
  // The state and ten fields more come before the user and system times.
  for (int i = 0; i < 11; ++i) fields >> skipped;
  long user = 0, system = 0;
  fields >> user >> system;
  return user + system;
}

// ⎕DL in a server session sleeps: over a wait of two seconds the server
// process uses far less processor time than the wait took, the result is
// the time waited, and an interrupt from the client ends a long wait.
TEST(RemoteTask, ADelayInTheServerSleepsAndEndsAtAnInterrupt) {
  RemoteSession r;
  ASSERT_TRUE(r.Open()) << r.server.ErrorText();
  const std::vector<pid_t> sessions = r.server.SessionProcesses();
  ASSERT_EQ(sessions.size(), 1u);
  const long before = ProcessorTicks(sessions[0]);
  ASSERT_GE(before, 0);
  ASSERT_TRUE(r.Line("W←⎕DL 2")) << r.Text();
  const long used = ProcessorTicks(sessions[0]) - before;
  ASSERT_TRUE(r.Line("2≤W")) << r.Text();
  EXPECT_EQ(r.After("2≤W"), "1\n      \n") << r.Text();
  // A wait that spins takes the processor for much of the two seconds.
  EXPECT_LT(used * 10, 2 * sysconf(_SC_CLK_TCK)) << used << " ticks";

  // The output before the wait is shown once the wait has begun; the
  // interrupt ends it.
  const int waits = r.task->inputWaits;
  r.Submit("'asleep' ⋄ ⎕DL 600");
  ASSERT_TRUE(r.h.RunUntil([&] { return Contains(r.Text(), "\nasleep\n"); })) << r.Text();
  r.task->Interrupt(true);
  ASSERT_TRUE(r.h.RunUntil([&] { return r.task->inputWaits > waits && r.task->IsWaitingForInput(); }))
      << r.Text();
  EXPECT_TRUE(Contains(r.Text(), "INTERRUPT")) << r.Text();
}

TEST(RemoteTask, ALostServerEndsThatSessionOnly) {
  for (bool computing : {false, true}) {
    SCOPED_TRACE(computing ? "lost while computing" : "lost while waiting for a line");
    RemoteSession r;
    ASSERT_TRUE(r.Open()) << r.server.ErrorText();
    if (computing) {
      ASSERT_TRUE(r.Line("⎕FX 'L' '→1'"));
      TypeLine(*r.window, "L");
      ASSERT_TRUE(r.h.RunUntil([&] { return !r.task->IsWaitingForInput(); }));
      ASSERT_TRUE(r.server.WaitUntilComputing());
    }
    for (pid_t session : r.server.SessionProcesses()) kill(session, SIGKILL);
    if (!computing) TypeLine(*r.window, "1+1");
    ASSERT_TRUE(r.h.RunUntil([&] { return r.h.frontEnd.Tasks().size() == 1; }));
    EXPECT_EQ(r.h.boxes, std::vector<std::string>{"ZELK Error: Connection to the interpreter server was lost"});
    EXPECT_TRUE(r.h.app->Running());
    ASSERT_TRUE(r.LocalLine("2+2"));
    EXPECT_TRUE(Contains(r.h.SessionText(), "      2+2\n4\n")) << r.h.SessionText();
  }
}

TEST(RemoteTask, AServerThatCannotBeReachedOrRefusesTheKeyMakesNoTask) {
  struct Case {
    const char* name;
    bool wrongKey;
    bool noKey;
    bool noServer;
    const char* message;
  };
  const Case cases[] = {
      {"wrong key", true, false, false, "The key was not proven: the interpreter server at 127.0.0.1 port "},
      {"no key file", false, true, false, "No key for the interpreter server"},
      {"no server", false, false, true, "Cannot reach the interpreter server at 127.0.0.1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AppHarness h;
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
    test::ServerProcess server;
    LinkKey key = server.Key();
    if (c.wrongKey) key[3] ^= 0x40;
    if (!c.noKey) ASSERT_TRUE(GiveServerKey(h.frontEnd, key));
    int port = server.port();
    if (c.noServer) {
      // A port nobody listens on: one just taken and given back.
      std::string error;
      const int fd = ListenLinkSocket("127.0.0.1", 0, port, error);
      ASSERT_GE(fd, 0);
      close(fd);
    }
    // Without a key nothing is made; otherwise the session's window opens
    // at once and goes again when the link cannot be made.
    APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", port);
    EXPECT_EQ(shell == nullptr, c.noKey);
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1 && !h.boxes.empty(); }));
    ASSERT_EQ(h.boxes.size(), 1u);
    EXPECT_TRUE(Contains(h.boxes[0], c.message)) << h.boxes[0];
    if (c.wrongKey) EXPECT_TRUE(Contains(h.boxes[0], " refused this installation's key")) << h.boxes[0];
    EXPECT_EQ(h.frontEnd.Shells().size(), 1u);
    // The first session goes on (typed into it: the closed window had
    // the keyboard).
    APLTask* first = h.frontEnd.FirstShell()->task;
    const int waits = first->inputWaits;
    TypeLine(*h.Session(), "2+2");
    ASSERT_TRUE(h.RunUntil([&] { return first->inputWaits > waits && first->IsWaitingForInput(); }));
    EXPECT_TRUE(Contains(h.SessionText(), "      2+2\n4\n")) << h.SessionText();
  }
}

// A listener that accepts and then says nothing: the client's connection
// and handshake wait for it without holding up the windows.
struct SilentServer {
  int listener = -1;
  int peer = -1;
  int port = 0;
  SilentServer() {
    std::string error;
    listener = ListenLinkSocket("127.0.0.1", 0, port, error);
  }
  ~SilentServer() {
    if (peer >= 0) close(peer);
    if (listener >= 0) close(listener);
  }
  bool Accepted() {
    if (peer < 0) {
      pollfd p{listener, POLLIN, 0};
      if (poll(&p, 1, 0) == 1) peer = accept(listener, nullptr, nullptr);
    }
    return peer >= 0;
  }
};

TEST(RemoteTask, ConnectingToASilentServerLeavesTheWindowsRunning) {
  for (bool closeWindow : {false, true}) {
    SCOPED_TRACE(closeWindow ? "the window closed while connecting" : "the server closes");
    AppHarness h;
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
    SilentServer server;
    ASSERT_GE(server.listener, 0);
    LinkKey key{};
    key.fill(0x5a);
    ASSERT_TRUE(GiveServerKey(h.frontEnd, key));
    APLShell* shell = OpenRemoteSession(h.frontEnd, "127.0.0.1", server.port, h.Session());
    ASSERT_NE(shell, nullptr);
    auto* task = dynamic_cast<APLTaskRemote*>(shell->task);
    ASSERT_NE(task, nullptr);
    ASSERT_TRUE(h.RunUntil([&] { return server.Accepted(); }));
    // The server holds its answer to the handshake back: the first session
    // still runs lines and the remote one answers the window side without
    // asking.
    APLTask* first = h.frontEnd.FirstShell()->task;
    const int waits = first->inputWaits;
    TypeLine(*h.Session(), "2+2");
    ASSERT_TRUE(h.RunUntil([&] { return first->inputWaits > waits && first->IsWaitingForInput(); }));
    EXPECT_TRUE(Contains(h.SessionText(), "      2+2\n4\n")) << h.SessionText();
    EXPECT_TRUE(task->Connecting());
    EXPECT_EQ(task->GetState(), 0);
    EXPECT_EQ(task->GetPrintWidth(), 80);
    EXPECT_FALSE(task->IsWaitingForInput());
    if (closeWindow) {
      // Closing gives up the connection quietly.
      task->RequestSessionEnd();
    } else {
      // The server's close before the key was proven is a refusal the
      // user is told of.
      close(server.peer);
      server.peer = -1;
    }
    ASSERT_TRUE(h.RunUntil([&] { return h.frontEnd.Tasks().size() == 1; }));
    EXPECT_EQ(h.frontEnd.Shells().size(), 1u);
    if (closeWindow) {
      EXPECT_TRUE(h.boxes.empty()) << h.boxes[0];
    } else {
      ASSERT_EQ(h.boxes.size(), 1u);
      EXPECT_TRUE(Contains(h.boxes[0], "The key was not proven: the interpreter server at 127.0.0.1 port " +
                                           std::to_string(server.port) + " closed the connection"))
          << h.boxes[0];
    }
    const int after = first->inputWaits;
    TypeLine(*h.Session(), "3+3");
    ASSERT_TRUE(h.RunUntil([&] { return first->inputWaits > after && first->IsWaitingForInput(); }));
    EXPECT_TRUE(Contains(h.SessionText(), "      3+3\n6\n")) << h.SessionText();
  }
}

// --- the server's file requests -------------------------------------------------------------

// The task's library 1 and its workspace folder are folders of the test's,
// beside a folder outside every library.
struct FileRequests : RemoteTaskOnAPair {
  std::string library, outside;

  FileRequests() {
    library = home.path() + "/lib";
    outside = home.path() + "/outside";
    std::filesystem::create_directories(library);
    std::filesystem::create_directories(outside);
    frontEnd.settings.block.library1 = library;
    // Blank library rows stand for the workspace folder: one of the test's.
    frontEnd.settings.folders.workspaces = home.path() + "/workspaces";
    Connect();
  }
  int32_t Int(uint16_t code, const std::vector<std::string>& strings, const std::vector<int32_t>& ints) {
    const LinkHeader& h = Ask(code, [&](APLLink& l) {
      for (const std::string& s : strings) l.AddString(s);
      for (int32_t v : ints) l.AddInt(v);
    });
    EXPECT_EQ(h.code, link_code::kReply);
    return server->GetInt(0);
  }
};

TEST(RemoteTaskFiles, PathsOutsideTheLibrariesAndDocumentsAreRefused) {
  FileRequests f;
  {
    std::ofstream(f.outside + "/secret") << "secret";
  }
  // A symbolic link inside a library that leads outside it.
  std::filesystem::create_symlink(f.outside, f.library + "/door");
  struct Case {
    std::string path;
    bool allowed;
  };
  const std::vector<Case> cases = {
      {f.library + "/new.txt", true},
      {f.library + "/../lib/again.txt", true},
      {DocumentsFolderPath("zelk-remote-test-not-made/x"), false},  // its folder does not exist
      {f.outside + "/secret", false},
      {f.outside + "/made", false},
      {f.library + "/../outside/secret", false},
      {f.library + "/door/secret", false},
      {f.library + "/door/made", false},
      {"/etc/passwd", false},
      {"", false},
      {f.library + "/..", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    const int32_t fd = f.Int(2040, {c.path}, {0644});
    if (c.allowed) {
      EXPECT_GE(fd, 0);
      EXPECT_EQ(f.Int(2042, {}, {fd}), 0);
    } else {
      EXPECT_EQ(fd, -1);
    }
    EXPECT_EQ(f.Int(2041, {c.path}, {0, 0}) >= 0, c.allowed && fd >= 0);
    // The descriptor of the open above, if any, is closed by the task.
  }
  // Nothing was made or emptied outside.
  EXPECT_FALSE(std::filesystem::exists(f.outside + "/made"));
  std::ifstream in(f.outside + "/secret");
  std::string text;
  in >> text;
  EXPECT_EQ(text, "secret");
  // Neither erased nor renamed away.
  EXPECT_EQ(f.Int(2043, {f.outside + "/secret"}, {}), -1);
  // A request without the items it needs is a protocol failure, which ends
  // a session, not a guess.
  EXPECT_THROW(f.Ask(2047, [&](APLLink& l) { l.AddString(f.outside + "/secret"); }), LinkFailure);
  EXPECT_EQ(f.Int(2047, {f.outside + "/secret", f.library + "/stolen"}, {}), -1);
  EXPECT_EQ(f.Int(2047, {f.library + "/new.txt", f.outside + "/planted"}, {}), -1);
  EXPECT_TRUE(std::filesystem::exists(f.outside + "/secret"));
  EXPECT_FALSE(std::filesystem::exists(f.outside + "/planted"));
  // Within the library a rename and an erase are done.
  EXPECT_EQ(f.Int(2047, {f.library + "/new.txt", f.library + "/renamed.txt"}, {}), 0);
  EXPECT_EQ(f.Int(2043, {f.library + "/renamed.txt"}, {}), 0);
}

TEST(RemoteTaskFiles, OnlyDescriptorsOpenedThroughTheLinkAreUsed) {
  FileRequests f;
  const int fd = f.Int(2040, {f.library + "/data"}, {06777});
  ASSERT_GE(fd, 0);
  // The permission bits never include set-id bits.
  struct stat st;
  ASSERT_EQ(stat((f.library + "/data").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07000, 0u);

  // Write, position, read back: the lengths are the block's, not what the
  // count claims beyond it.
  const char bytes[] = "abcdefgh";
  const LinkHeader& w = f.Ask(2046, [&](APLLink& l) {
    l.AddInt(fd);
    l.AddInt(8);
    l.AddBlock(bytes, 8);
  });
  ASSERT_EQ(w.code, link_code::kReply);
  EXPECT_EQ(f.server->GetInt(0), 8);
  f.Ask(2046, [&](APLLink& l) {
    l.AddInt(fd);
    l.AddInt(4096);
    l.AddBlock(bytes, 8);
  });
  EXPECT_EQ(f.server->GetInt(0), -1);
  f.Ask(2044, [&](APLLink& l) {
    for (int32_t v : {fd, 0, 2, 0}) l.AddInt(v);
  });
  EXPECT_EQ(f.server->GetInt(1), 2);
  f.Ask(2045, [&](APLLink& l) {
    l.AddInt(fd);
    l.AddInt(100);
  });
  ASSERT_EQ(f.server->GetInt(0), 6);
  uint32_t count = 0;
  const uint8_t* read = f.server->GetBlock(1, count);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(read), count), "cdefgh");
  // A negative or too large position, or a high word, is refused.
  for (std::vector<int32_t> seek : {std::vector<int32_t>{fd, 0, -1, 0}, {fd, 1, 0, 0}, {fd, 0, 0, 7}}) {
    f.Ask(2044, [&](APLLink& l) {
      for (int32_t v : seek) l.AddInt(v);
    });
    EXPECT_EQ(f.server->GetInt(1), -1);
  }
  // Resizes beyond 31 bits answer SYSTEM LIMIT.
  EXPECT_EQ(f.Int(2048, {}, {fd, 0, 8, 1, 0}), 104);
  EXPECT_EQ(f.Int(2048, {}, {fd, 0, 8, 0, 3}), 0);
  EXPECT_EQ(std::filesystem::file_size(f.library + "/data"), 3u);

  // A descriptor the link never opened (this process's own) is not
  // touched: not read, written, positioned, resized or closed.
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  const int own = pipeEnds[1];
  for (uint16_t code : {uint16_t(2042), uint16_t(2045)}) {
    f.Ask(code, [&](APLLink& l) {
      l.AddInt(own);
      l.AddInt(10);
    });
    EXPECT_EQ(f.server->GetInt(0), -1) << code;
  }
  f.Ask(2046, [&](APLLink& l) {
    l.AddInt(own);
    l.AddInt(8);
    l.AddBlock(bytes, 8);
  });
  EXPECT_EQ(f.server->GetInt(0), -1);
  EXPECT_EQ(f.Int(2048, {}, {own, 0, 0, 0, 10}), 68);
  EXPECT_NE(fcntl(own, F_GETFD), -1);  // still open
  close(pipeEnds[0]);
  close(pipeEnds[1]);

  // Closed once; the second close is refused.
  EXPECT_EQ(f.Int(2042, {}, {fd}), 0);
  EXPECT_EQ(f.Int(2042, {}, {fd}), -1);
  // The lock is never taken; an unknown code is a NONCE ERROR.
  EXPECT_EQ(f.Int(2051, {}, {fd, 0, 0, 0, 0}), 24);
  const LinkHeader& shell = f.Ask(2024, [](APLLink& l) {
    l.AddString("touch /tmp/should-not-run");
    l.AddInt(0);
  });
  EXPECT_EQ(shell.code, link_code::kErrorReply);
  EXPECT_EQ(shell.status, 24u);
}

TEST(RemoteTaskFiles, StreamsReadWriteAndPositionInsideTheLibrariesOnly) {
  FileRequests f;
  enum : int32_t { kDone = 0, kNotFound = 1, kFailed = 3, kEndOfFile = 5 };
  auto open = [&](const std::string& path, const std::string& mode, int32_t& handle) {
    f.Ask(2025, [&](APLLink& l) {
      l.AddString(path);
      l.AddString(mode);
    });
    handle = f.server->GetInt(1);
    return f.server->GetInt(0);
  };
  auto lastErrorText = [&] {
    f.Ask(2038, [](APLLink&) {});
    return std::string(f.server->GetString(0));
  };
  const std::string file = f.library + "/ws.bin";
  int32_t w = 0;
  ASSERT_EQ(open(file, "wb", w), kDone);
  std::string forty(40, 'x');
  for (size_t i = 0; i < forty.size(); ++i) forty[i] = char('A' + i % 26);
  f.Ask(2027, [&](APLLink& l) {
    l.AddInt(w);
    l.AddBlock(forty.data(), uint32_t(forty.size()));
  });
  EXPECT_EQ(f.server->GetInt(0), kDone);
  EXPECT_EQ(f.Int(2029, {}, {w}), kDone);
  // Closed: the handle is no longer any stream's.
  EXPECT_EQ(f.Int(2029, {}, {w}), kFailed);

  int32_t r = 0;
  ASSERT_EQ(open(file, "rb", r), kDone);
  EXPECT_NE(r, w);  // a handle is not given twice
  // 100 bytes asked of a 40-byte file: end of file, the 40 there are.
  f.Ask(2026, [&](APLLink& l) {
    l.AddInt(r);
    l.AddInt(100);
  });
  ASSERT_EQ(f.server->GetInt(0), kEndOfFile);
  uint32_t count = 0;
  const uint8_t* bytes = f.server->GetBlock(1, count);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count), forty);
  // Positioned, then read exactly.
  EXPECT_EQ(f.Int(2028, {}, {r, 0, 25}), kDone);
  f.Ask(2026, [&](APLLink& l) {
    l.AddInt(r);
    l.AddInt(3);
  });
  ASSERT_EQ(f.server->GetInt(0), kDone);
  bytes = f.server->GetBlock(1, count);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(bytes), count), "ZAB");
  // A high word or a negative position fails; so does a read beyond the
  // most one request may move, and any handle never given.
  EXPECT_EQ(f.Int(2028, {}, {r, 1, 0}), kFailed);
  EXPECT_EQ(f.Int(2028, {}, {r, 0, -5}), kFailed);
  EXPECT_EQ(f.Int(2026, {}, {r, int32_t(APLTaskRemote::kLargestRead) + 1}), kFailed);
  EXPECT_EQ(f.Int(2026, {}, {r + 100, 10}), kFailed);
  EXPECT_EQ(f.Int(2029, {}, {r}), kDone);

  // Not found inside, refused outside (nothing made there), a mode other
  // than "rb" or "wb" refused; the last error's text follows each.
  int32_t h = 0;
  EXPECT_EQ(open(f.library + "/missing.aws", "rb", h), kNotFound);
  EXPECT_EQ(open(f.outside + "/new.aws", "wb", h), kFailed);
  EXPECT_EQ(lastErrorText(), std::strerror(EACCES));
  EXPECT_FALSE(std::filesystem::exists(f.outside + "/new.aws"));
  EXPECT_EQ(open(file, "r+", h), kFailed);
  EXPECT_EQ(open(file, "ab", h), kFailed);
  // Deleting: inside only.
  {
    std::ofstream(f.outside + "/keep") << "k";
  }
  EXPECT_EQ(f.Int(2030, {f.outside + "/keep"}, {}), kFailed);
  EXPECT_TRUE(std::filesystem::exists(f.outside + "/keep"));
  EXPECT_EQ(f.Int(2030, {file}, {}), kDone);
  EXPECT_EQ(f.Int(2030, {file}, {}), kNotFound);
}

TEST(RemoteTaskFiles, WorkspaceFilesAndListingsStayInsideTheLibraries) {
  FileRequests f;
  enum : int32_t { kDone = 0, kNotFound = 1, kFailed = 3 };
  // A save: the workspace goes to a new temporary of its own beside it
  // (a whole-file writer's, in the same folder), which the server then
  // renames over the path.  A save begun meanwhile never shares it, not
  // even one of a name that differs only at its end.
  const std::string path = f.library + "/saved.aws";
  f.Ask(2034, [&](APLLink& l) { l.AddString(path); });
  ASSERT_EQ(f.server->GetInt(0), kDone);
  const int32_t w = f.server->GetInt(1);
  EXPECT_EQ(std::string(f.server->GetString(2)), path);
  const std::string temporary = f.server->GetString(3);
  EXPECT_EQ(std::filesystem::path(temporary).parent_path(), std::filesystem::path(path).parent_path()) << temporary;
  EXPECT_TRUE(IsTemporaryName(std::filesystem::path(temporary).filename().string())) << temporary;
  f.Ask(2034, [&](APLLink& l) { l.AddString(f.library + "/saved.awt"); });
  ASSERT_EQ(f.server->GetInt(0), kDone);
  const int32_t other = f.server->GetInt(1);
  const std::string otherTemporary = f.server->GetString(3);
  EXPECT_NE(otherTemporary, temporary);
  EXPECT_EQ(f.Int(2029, {}, {other}), kDone);
  EXPECT_EQ(f.Int(2043, {otherTemporary}, {}), 0);
  std::vector<uint8_t> image(64, 0);
  image[2] = image[3] = '2';
  image[6] = 5;
  f.Ask(2027, [&](APLLink& l) {
    l.AddInt(w);
    l.AddBlock(image.data(), uint32_t(image.size()));
  });
  EXPECT_EQ(f.server->GetInt(0), kDone);
  EXPECT_EQ(f.Int(2029, {}, {w}), kDone);
  EXPECT_EQ(f.Int(2047, {temporary, path}, {}), 0);

  // Its size, and a load through a handle.
  f.Ask(2032, [&](APLLink& l) { l.AddString(path); });
  EXPECT_EQ(f.server->GetInt(0), 0);
  EXPECT_EQ(f.server->GetInt(1), 64);
  f.Ask(2031, [&](APLLink& l) { l.AddString(path); });
  ASSERT_EQ(f.server->GetInt(0), kDone);
  const int32_t r = f.server->GetInt(1);
  f.Ask(2026, [&](APLLink& l) {
    l.AddInt(r);
    l.AddInt(64);
  });
  ASSERT_EQ(f.server->GetInt(0), kDone);
  EXPECT_EQ(f.Int(2029, {}, {r}), kDone);

  // The library's listing, with and without a first-letter filter, and
  // the folder as a matrix.
  EXPECT_EQ(f.Int(2035, {f.library}, {}), kDone);
  f.Ask(2036, [&](APLLink& l) { l.AddString("x"); });
  EXPECT_EQ(f.server->GetInt(0), 0);
  f.Ask(2037, [](APLLink&) {});
  EXPECT_EQ(f.Int(2035, {f.library}, {}), kDone);
  f.Ask(2036, [&](APLLink& l) { l.AddString(""); });
  ASSERT_GT(f.server->GetInt(0), 0);
  EXPECT_EQ(std::string(f.server->GetString(1)).substr(0, 5), "saved");
  f.Ask(2036, [&](APLLink& l) { l.AddString(""); });
  EXPECT_EQ(f.server->GetInt(0), 0);
  f.Ask(2039, [&](APLLink& l) {
    l.AddString(f.library);
    l.AddInt(1);
  });
  ASSERT_EQ(f.server->GetInt(0), 0);
  uint32_t length = 0;
  const uint8_t* matrix = f.server->GetArray(1, &length);
  ASSERT_NE(matrix, nullptr);
  uint32_t words[5];
  std::memcpy(words, matrix, sizeof words);
  EXPECT_EQ(words[3], 1u);  // one row: the workspace

  // Outside the libraries: nothing is opened, listed, sized, made or
  // deleted, whatever the name.
  {
    std::ofstream(f.outside + "/other.aws") << "keep";
  }
  struct Case {
    uint16_t code;
    std::string name;
  };
  const std::vector<Case> refused = {
      {2031, f.outside + "/other.aws"}, {2031, f.library + "/../outside/other.aws"},
      {2034, f.outside + "/made.aws"},  {2034, "/etc/passwd"},
      {2033, f.outside + "/other.aws"}, {2035, f.outside},
      {2031, "~/../../etc/passwd"},     {2031, ""},
  };
  for (const Case& c : refused) {
    SCOPED_TRACE(std::to_string(c.code) + " " + c.name);
    f.Ask(c.code, [&](APLLink& l) { l.AddString(c.name); });
    EXPECT_NE(f.server->GetInt(0), kDone);
  }
  f.Ask(2032, [&](APLLink& l) { l.AddString(f.outside + "/other.aws"); });
  EXPECT_EQ(f.server->GetInt(0), -1);
  EXPECT_EQ(f.server->GetInt(1), -1);
  f.Ask(2039, [&](APLLink& l) {
    l.AddString(f.outside);
    l.AddInt(0);
  });
  EXPECT_NE(f.server->GetInt(0), 0);
  EXPECT_TRUE(std::filesystem::exists(f.outside + "/other.aws"));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(f.outside), std::filesystem::directory_iterator()), 1);
  // Deleting inside: done, then not found.
  EXPECT_EQ(f.Int(2033, {path}, {}), kDone);
  EXPECT_EQ(f.Int(2033, {path}, {}), kNotFound);
}

}  // namespace
}  // namespace zelk::testing
