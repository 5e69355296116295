// The window side's work on a remote function through a real interpreter
// server on loopback (started by the test, ended by its PID): the editor
// fetching, fixing and setting a stop while the server waits for input,
// the stop reached with its state indicator, and an edit request of the
// server's opening the client's editor.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host/exchange/char_translation.h"
#include "link/apl_link.h"
#include "link/link_test_support.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

using test::LinkClient;
using test::ServerProcess;

// UTF-8 with "\n" between lines as host characters with CR between them.
std::string Internal(const std::string& utf8) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = utf8.find('\n', start);
    out += Utf8LineToInternal(utf8.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    out += '\r';
    start = end + 1;
  }
}

std::string Host(const std::string& utf8) {
  std::string out;
  for (char c : Internal(utf8)) out += c == '\r' ? '\r' : char(InternalToHostChar(uint8_t(c)));
  return out;
}

std::string Definition(APLLink& link, const std::string& name) {
  link.StartRequest(link_code::kGetDefinition);
  link.AddString(Host(name));
  EXPECT_EQ(link.Transact(10000).code, link_code::kReply);
  const char* text = link.GetString(1);
  return text ? text : "";
}

int32_t Fix(APLLink& link, const std::string& text, const std::string& name) {
  link.StartRequest(link_code::kFixDefinition);
  link.AddString(Host(text));
  link.AddInt(0);
  link.AddString(Host(name));
  EXPECT_EQ(link.Transact(10000).code, link_code::kReply);
  return link.GetInt(0);
}

TEST(RemoteWorkspace, TheEditorFixesAndStopsARemoteFunction) {
  ServerProcess server;
  LinkClient client(server.port(), server.Key());
  client.lines = {"⎕FX 'Z←F X' 'Z←X+1' 'Z←Z×2'", "F 5", "→⎕LC", ")OFF"};
  std::string fetched, siText;
  int32_t fixed = -1, stopSet = -1, damaged = -1;
  std::vector<int32_t> stops;
  client.beforeLine = [&](APLLink& link, size_t n) {
    if (n == 1) {
      fetched = Definition(link, "F");
      fixed = Fix(link, "Z←F X\nZ←X+10\nZ←Z×2", "F");
      link.StartRequest(link_code::kSetStopLine);
      link.AddString(Host("F"));
      link.AddInt(2);
      link.AddInt(1);
      link.Transact(10000);
      stopSet = link.GetInt(0);
      link.StartRequest(link_code::kGetStopLines);
      link.AddString(Host("F"));
      link.AddInt(10);
      link.Transact(10000);
      for (uint32_t i = 0; i < link.ItemCount(); ++i) stops.push_back(link.GetInt(i));
    }
    if (n == 2) {
      // Stopped on line 2: the state indicator as the debugger shows it.
      link.StartRequest(link_code::kIsSIDamaged);
      link.Transact(10000);
      damaged = link.GetInt(0);
      link.StartRequest(link_code::kGetSIText);
      link.AddInt(10);
      link.AddInt(0);
      link.AddInt(0);
      link.Transact(10000);
      const char* text = link.GetString(0);
      siText = text ? text : "";
    }
  };
  ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
  EXPECT_EQ(fetched, Internal("Z←F X\nZ←X+1\nZ←Z×2"));
  EXPECT_EQ(fixed, 0);
  EXPECT_EQ(stopSet, 0);
  EXPECT_EQ(stops, (std::vector<int32_t>{1, 2}));
  EXPECT_EQ(damaged, 0);
  EXPECT_NE(siText.find(Host("F[2]")), std::string::npos) << siText;
  // The fixed function ran: (5+10)×2 after resuming at the stop.
  EXPECT_NE(client.transcript.find("F[2]"), std::string::npos) << client.transcript;
  EXPECT_NE(client.transcript.find("30\n"), std::string::npos) << client.transcript;
  EXPECT_TRUE(client.unservedCodes.empty());
}

TEST(RemoteWorkspace, AnEditRequestOpensTheClientsEditor) {
  ServerProcess server;
  LinkClient client(server.port(), server.Key());
  client.lines = {"⎕EDIT 'G'", "G", ")EDIT H", "H", ")OFF"};
  std::vector<std::string> edited;
  client.onEdit = [&](APLLink& link, const std::string& name) -> int32_t {
    edited.push_back(name);
    // The editor's work while the server waits for the request's end.
    if (name == Host("G")) EXPECT_EQ(Fix(link, "Z←G\nZ←42", "G"), 0);
    if (name == Host("H")) EXPECT_EQ(Fix(link, "Z←H\nZ←'h'", "H"), 0);
    EXPECT_NE(Definition(link, "G"), "");
    return 0;
  };
  ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
  EXPECT_EQ(edited, (std::vector<std::string>{Host("G"), Host("H")}));
  EXPECT_NE(client.transcript.find("      G\n42\n"), std::string::npos) << client.transcript;
  EXPECT_NE(client.transcript.find("      H\nh\n"), std::string::npos) << client.transcript;
}

// An editor the client cannot open: the request's refusal is the
// interpreter's error, and the session goes on.
TEST(RemoteWorkspace, AnEditRequestRefusedByTheClientIsAnError) {
  ServerProcess server;
  LinkClient client(server.port(), server.Key());
  client.lines = {"⎕EDIT 'G'", "1+1", ")OFF"};
  client.onEdit = [](APLLink&, const std::string&) -> int32_t { return 24; };
  ASSERT_NO_THROW(client.RunSession()) << server.ErrorText();
  EXPECT_NE(client.transcript.find("NONCE ERROR"), std::string::npos) << client.transcript;
  EXPECT_NE(client.transcript.find("      1+1\n2\n"), std::string::npos) << client.transcript;
}

}  // namespace
}  // namespace zelk
