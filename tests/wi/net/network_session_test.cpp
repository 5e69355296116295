// The network objects driven from the session of the window application: a
// program listens, connects to itself, adopts the accepted connection,
// exchanges bytes, takes its events through ⎕WE, and an interrupt ends a
// receive that waits without a limit while the session goes on; it fetches
// a page from an HTTP server, sends a mail through an SMTP server and reads
// one from a POP3 server, all started on the loopback interface by the
// test.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "app/front_end.h"
#include "support/temporary_folder.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/loopback_server.h"

namespace zelk::testing {
namespace {

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class NetworkSession : public ::testing::Test {
 protected:
  void SetUp() override {
    InstallWindowingObjects(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
  }
  AppHarness h;
};

TEST_F(NetworkSession, AProgramTalksToItselfAndHearsItsEvents) {
  const char* lines[] = {
      "'L' ⎕WI 'New' 'Socket'",
      "'L' ⎕WI 'listen'",
      "P←'L' ⎕WI 'port'",
      "P>0",
      "'C' ⎕WI 'New' 'Socket'",
      "'C' ⎕WI 'open' ('127.0.0.1' P)",
      "'L' ⎕WI 'onConnectRequest' 'ASKED←1'",
      "FD←'L' ⎕WI 'accept'",
      "'S' ⎕WI 'New' 'Socket'",
      "'S' ⎕WI 'handle' FD",
      "'S' ⎕WI 'status'",
      "'S' ⎕WI 'onReceive' 'GOT←''S'' ⎕WI ''receive'''",
      "'S' ⎕WI 'onDisconnect' 'GONE←''S'' ⎕WI ''status'''",
      "'C' ⎕WI 'send' 'hello, world'",
      "⎕WE 0",
      "GOT",
      "'C' ⎕WI 'close'",
      "⎕WE 0",
      "GONE",
      "'S' ⎕WI 'handle' FD",
      "'L' ⎕WI 'open' 'nohost'",
      "'L' ⎕WI 'open' ('nohost' 1 2)",
  };
  for (const char* line : lines) ASSERT_TRUE(h.TypeLine(line)) << line;
  const std::string text = h.SessionText();
  const char* expected[] = {
      "      'L' ⎕WI 'listen'\n0\n",
      "      P>0\n1\n",
      "      'C' ⎕WI 'open' ('127.0.0.1' P)\n0\n",
      "      'S' ⎕WI 'status'\n1 0\n",
      "      GOT\nhello, world\n",
      "      GONE\n0 0\n",
      "      'S' ⎕WI 'handle' FD\nDOMAIN ERROR",
      "      'L' ⎕WI 'open' 'nohost'\nDOMAIN ERROR",
      "      'L' ⎕WI 'open' ('nohost' 1 2)\nLENGTH ERROR",
  };
  for (const char* part : expected) EXPECT_TRUE(Contains(text, part)) << part << "\n" << text;
}

TEST_F(NetworkSession, AnInterruptEndsAReceiveWithoutALimit) {
  APLTask* task = h.frontEnd.FirstShell()->task;
  const char* lines[] = {
      "'L' ⎕WI 'New' 'Socket'", "'L' ⎕WI 'listen'", "'C' ⎕WI 'New' 'Socket'",
      "'C' ⎕WI 'open' ('127.0.0.1' ('L' ⎕WI 'port'))", "'S' ⎕WI 'New' 'Socket'",
      "'S' ⎕WI 'handle' ('L' ⎕WI 'accept')",
  };
  for (const char* line : lines) ASSERT_TRUE(h.TypeLine(line)) << line;
  const int waits = task->inputWaits;
  ASSERT_TRUE(h.PostLine("R←'S' ⎕WI 'receive'"));
  ASSERT_TRUE(h.RunUntil([&] { return !task->IsWaitingForInput() && task->inputWaits == waits; }));
  // The loop turns while the receive waits: the task gives the baton back.
  ASSERT_TRUE(h.Settle());
  EXPECT_FALSE(task->IsWaitingForInput());
  task->Interrupt(true);
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput() && task->inputWaits > waits; }));
  const std::string text = h.SessionText();
  EXPECT_TRUE(Contains(text, "INTERRUPT")) << text;
}

TEST_F(NetworkSession, AProgramFetchesAPageSendsAMailAndReadsOne) {
  qwi_test::LoopbackServer web, mail;
  test::TemporaryFolder box;
  web.Start("http_test_server.py");
  mail.Start("smtp_test_server.py", {box.path()});
  // A mailbox of one message for the Getmail object.
  qwi_test::LoopbackServer pop;
  std::filesystem::create_directories(box.path() + "/pop");
  std::ofstream(box.path() + "/pop/1.eml") << "From: cy@example.org\r\nSubject: Hi\r\n\r\nHello, Ann.\r\n";
  pop.Start("pop3_test_server.py", {box.path() + "/pop"});
  ASSERT_GT(pop.port, 0);
  ASSERT_GT(web.port, 0);
  ASSERT_GT(mail.port, 0);
  const std::string lines[] = {
      "'H' ⎕WI 'New' 'HTTPClient'",
      "R←'H' ⎕WI 'get' 'http://127.0.0.1:" + std::to_string(web.port) + "/hello'",
      "⍴R",
      "1⊃R",
      "2⊃R",
      "'H' ⎕WI 'set' ('get' 'http://127.0.0.1:" + std::to_string(web.port) + "/hello')",
      "'H' ⎕WI 'password' 'secret'",
      "⍴'H' ⎕WI 'password'",
      "'M' ⎕WI 'New' 'Sendmail'",
      "'M' ⎕WI 'host' '127.0.0.1:" + std::to_string(mail.port) + "'",
      "'M' ⎕WI 'from' 'ann@example.org'",
      "'M' ⎕WI 'to' 'bob@example.org'",
      "'M' ⎕WI 'subject' ('Hi',⎕TC[2],'Bcc: x@example.org')",
      "'M' ⎕WI 'body' 'Hello, Bob.'",
      "'M' ⎕WI 'sendmessage'",
      "'G' ⎕WI 'New' 'Getmail'",
      "'G' ⎕WI 'host' '127.0.0.1:" + std::to_string(pop.port) + "'",
      "'G' ⎕WI 'user' 'ann'",
      "'G' ⎕WI 'password' 'pw'",
      "'G' ⎕WI 'open'",
      "⍴'G' ⎕WI 'messages'",
      "'G' ⎕WI 'getmessage' 1",
      "'G' ⎕WI 'body'",
      "'G' ⎕WI 'close'",
  };
  for (const std::string& line : lines) ASSERT_TRUE(h.TypeLine(line)) << line;
  web.Stop();
  mail.Stop();
  pop.Stop();
  const std::string text = h.SessionText();
  const std::string expected[] = {
      "      ⍴R\n3\n",
      "      1⊃R\n200\n",
      "      2⊃R\ntext/html\n",
      "/hello')\nDOMAIN ERROR",  // "set" runs on the main thread, which may not wait
      "      ⍴'H' ⎕WI 'password'\n0\n",
      "Bcc: x@example.org')\nDOMAIN ERROR",
      "      'M' ⎕WI 'sendmessage'\n0\n",
      "      'G' ⎕WI 'open'\n0\n",
      "      ⍴'G' ⎕WI 'messages'\n1 7\n",
      "      'G' ⎕WI 'getmessage' 1\n0\n",
      "      'G' ⎕WI 'body'\nHello, Ann.\n",
  };
  for (const std::string& part : expected)
    EXPECT_TRUE(Contains(text, part)) << part << "\n" << text;
  EXPECT_TRUE(std::filesystem::exists(box.path() + "/1.eml"));
}

}  // namespace
}  // namespace zelk::testing
