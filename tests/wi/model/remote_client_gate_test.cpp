// What a remote session's interface objects reach on the client: a window
// application with a remote session on a zelk-server of the test's own
// (loopback, ended by its PID).  The objects live in the client's process,
// so they pass the client's gate as the session's shell commands and
// native files do: a task of the client's machine starts only as the user
// allows (refused by default, asked, or allowed), and a file the program
// names reaches only the client's library folders and Documents folder.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "app/remote_session_test_support.h"
#include "components/application/message_box.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/loopback_server.h"
#include "wi/net/mail_mime.h"
#include "wi/net/qwi_sendmail.h"

namespace zelk::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kRefused[] = "NONCE ERROR: Refused by the client";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// A remote session with the client's windowing objects, whose library 0 is
// a folder of the test's own beside a folder outside every library.
struct GateSession : ClientLibrarySession {
  bool Open() {
    InstallWindowingObjects(h.frontEnd);
    return ClientLibrarySession::Open() && task->windowing;
  }
};

std::set<std::string> NamesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

// The road a server session took to run a command on the client: a child
// task of the client's machine, in the background, running ⎕HOST.
TEST(RemoteClientGate, ATaskOfTheClientsMachineStartsOnlyAsTheUserAllows) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  const std::string marker = s.outside + "/ran";
  const std::string make = "'U' ⎕WI 'New' 'APL' ⋄ 'U' ⎕WI 'host' '' ⋄ 'U' ⎕WI 'background' 1";
  const std::string open = "'U' ⎕WI 'open'";
  const std::string run = "'U' ⎕WI 'execute' '⎕HOST ''id > " + marker + "'''";
  const size_t shells = s.h.frontEnd.Shells().size();

  // Refused by default: no task, nothing run, no box.
  EXPECT_EQ(s.h.frontEnd.settings.block.server_child_tasks, "refuse");
  ASSERT_TRUE(s.Line(make)) << s.Text();
  ASSERT_TRUE(s.Line(open)) << s.Text();
  EXPECT_TRUE(Contains(s.After(open), kRefused)) << s.Text();
  ASSERT_TRUE(s.Line(run)) << s.Text();
  EXPECT_TRUE(Contains(s.After(run), "DOMAIN ERROR")) << s.Text();
  ASSERT_TRUE(s.Line("'U' ⎕WI 'status'"));
  EXPECT_EQ(s.After("'U' ⎕WI 'status'"), "¯1\n      \n") << s.Text();
  EXPECT_EQ(s.h.frontEnd.Shells().size(), shells);
  EXPECT_TRUE(s.h.boxes.empty());
  // The older setting that lets the server run shell commands does not
  // let it start a task here.
  s.h.frontEnd.settings.block.server_host_calls = "allow";
  ASSERT_TRUE(s.Line(open)) << s.Text();
  EXPECT_TRUE(Contains(s.After(open), kRefused)) << s.Text();

  // Asked: the box says what such a task can do; No refuses.
  s.h.frontEnd.settings.block.server_child_tasks = "ask";
  s.h.boxAnswer = msgbox::kAnswerNo;
  ASSERT_TRUE(s.Line(open)) << s.Text();
  EXPECT_TRUE(Contains(s.After(open), kRefused)) << s.Text();
  ASSERT_EQ(s.h.boxes.size(), 1u);
  EXPECT_TRUE(Contains(s.h.boxes[0], "start an APL task on this computer")) << s.h.boxes[0];
  EXPECT_TRUE(Contains(s.h.boxes[0], "any command")) << s.h.boxes[0];
  EXPECT_EQ(s.h.frontEnd.Shells().size(), shells);
  EXPECT_FALSE(fs::exists(marker));

  // Yes: the task starts here and its command runs.
  s.h.boxAnswer = msgbox::kAnswerYes;
  ASSERT_TRUE(s.Line(open)) << s.Text();
  EXPECT_FALSE(Contains(s.After(open), "ERROR")) << s.Text();
  EXPECT_EQ(s.h.boxes.size(), 2u);
  ASSERT_TRUE(s.Line(run)) << s.Text();
  EXPECT_TRUE(s.h.RunUntil([&] { return fs::exists(marker); })) << s.Text();

  // Allowed: no box.
  s.h.frontEnd.settings.block.server_child_tasks = "allow";
  const std::string other = "'V' ⎕WI 'New' 'APL' ⋄ 'V' ⎕WI 'host' '' ⋄ 'V' ⎕WI 'background' 1 ⋄ 'V' ⎕WI 'open'";
  ASSERT_TRUE(s.Line(other)) << s.Text();
  EXPECT_FALSE(Contains(s.After(other), "ERROR")) << s.Text();
  EXPECT_EQ(s.h.boxes.size(), 2u);
  for (const char* line : {"'U' ⎕WI 'Delete'", "'V' ⎕WI 'Delete'"}) ASSERT_TRUE(s.Line(line)) << s.Text();
}

// Every object member and method that takes a file from the program: a
// file outside the client's libraries is neither read nor written, and the
// program hears the client's refusal; the same member reaches a file in
// the library.  (A file the user picks in a dialog is the user's choice.)
TEST(RemoteClientGate, ObjectsReachOnlyFilesInsideTheClientsLibraries) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  const std::string& lib = s.library;
  const std::string& out = s.outside;
  std::ofstream(out + "/secret.txt") << "secret";
  std::ofstream(lib + "/note.txt") << "note";
  fs::create_symlink(out, lib + "/link");
  // An image written inside, to be read back from either side.
  for (const std::string& line : {std::string("'I' ⎕WI 'New' 'Image'"), std::string("'I' ⎕WI 'bitmap' (2 3⍴255)"),
                                  "'I' ⎕WI 'save' '" + lib + "/inside.png'"}) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    ASSERT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  ASSERT_TRUE(fs::exists(lib + "/inside.png")) << s.Text();
  fs::copy_file(lib + "/inside.png", out + "/picture.png");
  const std::set<std::string> outsideBefore = NamesIn(out);

  for (const char* line :
       {"'F' ⎕WI 'New' 'Form'", "'F.P' ⎕WI 'New' 'Picture'", "'F.R' ⎕WI 'New' 'RichEdit'",
        "'F.C' ⎕WI 'New' 'Chart' ('where' 0 0 10 10)", "'F.V' ⎕WI 'New' 'Movie'", "'M' ⎕WI 'New' 'Sendmail'",
        "'G' ⎕WI 'New' 'Getmail'"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  const std::string refused[] = {
      "'M' ⎕WI 'attachments' '" + out + "/secret.txt'",
      // One outside among several refuses them all.
      "'M' ⎕WI 'attachments' ('" + lib + "/note.txt' '" + out + "/secret.txt')",
      // Through a link or up the tree from the library: where the file really is counts.
      "'M' ⎕WI 'attachments' '" + lib + "/link/secret.txt'",
      "'M' ⎕WI 'attachments' '" + lib + "/../elsewhere/secret.txt'",
      "'M' ⎕WI 'attachments' '/dev/zero'",
      "'G' ⎕WI 'path' '" + out + "'",
      "'I' ⎕WI 'save' '" + out + "/written.png'",
      "'I' ⎕WI 'load' '" + out + "/picture.png'",
      "'I' ⎕WI 'file' '" + out + "/picture.png'",
      "'F.P' ⎕WI 'file' '" + out + "/picture.png'",
      "'F.R' ⎕WI 'load' '" + out + "/secret.txt'",
      "'F.R' ⎕WI 'save' '" + out + "/written.txt'",
      "'F.C' ⎕WI 'save' '" + out + "/written.pict'",
      "'F.V' ⎕WI 'file' '" + out + "/secret.txt'",
      "'F' ⎕WI 'draw' ('brush' ¯2 '" + out + "/picture.png')",
  };
  for (const std::string& line : refused) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_TRUE(Contains(s.After(line), kRefused)) << line << "\n" << s.Text();
  }
  // Nothing was written outside, and the refused lists were not taken.
  EXPECT_EQ(NamesIn(out), outsideBefore);
  ASSERT_TRUE(s.Line("⍴'M' ⎕WI 'attachments'"));
  EXPECT_EQ(s.After("⍴'M' ⎕WI 'attachments'"), "0\n      \n") << s.Text();

  // The same members inside the library.
  const std::string allowed[] = {
      "'M' ⎕WI 'attachments' ('" + lib + "/note.txt' '" + lib + "/./note.txt')",
      "'G' ⎕WI 'path' '" + lib + "'",
      "'I' ⎕WI 'load' '" + lib + "/inside.png'",
      "'F.P' ⎕WI 'file' '" + lib + "/inside.png'",
      "'F.R' ⎕WI 'save' '" + lib + "/written.txt'",
      "'F.R' ⎕WI 'load' '" + lib + "/note.txt'",
      "'F.C' ⎕WI 'save' ('" + lib + "/written.png' 1)",
  };
  for (const std::string& line : allowed) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  EXPECT_TRUE(fs::exists(lib + "/written.txt"));
  EXPECT_TRUE(fs::exists(lib + "/written.png"));
  ASSERT_TRUE(s.Line("'F.R' ⎕WI 'text'"));
  EXPECT_TRUE(Contains(s.After("'F.R' ⎕WI 'text'"), "note")) << s.Text();
}

// A mail object's files are confined again when they are used: a folder
// that has come to lie outside the libraries since its name was given is
// neither read for a message nor written with a message's attachments.
TEST(RemoteClientGate, MailFilesAreConfinedAgainWhenTheyAreUsed) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  const std::string& lib = s.library;
  const std::string& out = s.outside;
  fs::create_directories(lib + "/files");
  fs::create_directories(lib + "/saved");
  fs::create_directories(out + "/files");
  fs::create_directories(out + "/saved");
  std::ofstream(lib + "/files/report.txt") << "report";
  std::ofstream(out + "/files/report.txt") << "secret";

  // A mailbox with one message carrying one attachment.
  const std::string box = s.h.home.path() + "/box";
  fs::create_directories(box);
  SendMailEngine sender;
  sender.from = "ann@example.org";
  sender.to = "bob@example.org";
  sender.body = "See the file.";
  sender.attachments.push_back(lib + "/files/report.txt");
  int failure = 0;
  const std::string message = sender.ComposeMessage(failure);
  ASSERT_EQ(failure, 0);
  std::ofstream(box + "/1.eml", std::ios::binary) << message;
  qwi_test::LoopbackServer pop3;
  pop3.Start("pop3_test_server.py", {box});
  ASSERT_GT(pop3.port, 0);

  const std::string setup[] = {
      "'M' ⎕WI 'New' 'Sendmail' ('from' 'ann@example.org') ('to' 'bob@example.org') ('body' 'x')",
      "'M' ⎕WI 'attachments' '" + lib + "/files/report.txt'",
      "'G' ⎕WI 'New' 'Getmail' ('host' '127.0.0.1:" + std::to_string(pop3.port) +
          "') ('user' 'ann') ('password' 'pw')",
      "'G' ⎕WI 'path' '" + lib + "/saved'",
  };
  for (const std::string& line : setup) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    ASSERT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  // The two folders now lead outside.
  for (const char* name : {"/files", "/saved"}) {
    fs::remove_all(lib + name);
    fs::create_symlink(out + name, lib + name);
  }
  for (const char* line : {"'M' ⎕WI 'sendmessage'", "'M' ⎕WI 'status'", "'G' ⎕WI 'getmessage' 1",
                           "'G' ⎕WI 'status'", "'G' ⎕WI 'body'"})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  pop3.Stop();
  // The send fails before any connection, not allowed to read the file.
  EXPECT_EQ(s.After("'M' ⎕WI 'sendmessage'"), "3\n      \n") << s.Text();
  EXPECT_EQ(s.After("'M' ⎕WI 'status'"), "0 " + std::to_string(EACCES) + "\n      \n") << s.Text();
  // The message is read, its attachment not saved.
  EXPECT_EQ(s.After("'G' ⎕WI 'status'"), "0 " + std::to_string(EACCES) + "\n      \n") << s.Text();
  EXPECT_TRUE(Contains(s.After("'G' ⎕WI 'body'"), "See the file.")) << s.Text();
  EXPECT_TRUE(fs::is_empty(out + "/saved"));
}

}  // namespace
}  // namespace zelk::testing
