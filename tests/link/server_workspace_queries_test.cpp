// The server's answers to its client's questions about the workspace
// (names, definitions, fixing, symbols, values, stops, the mount table),
// asked over a socket pair as a client would, and what it refuses: handles
// that are no symbol in use, counts and sizes beyond bounds, missing items.

#include <algorithm>
#include <cstring>
#include <functional>
#include <thread>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/charset.h"
#include "host/exchange/char_translation.h"
#include "interpreter/commands/workspace_image.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/sysfn/object_from_host_text.h"
#include "link/apl_link.h"
#include "link/link_application_save.h"
#include "server/server_task.h"
#include "support/secured_link_pair.h"
#include "support/test_workspace.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

// UTF-8 with "\n" between lines, as host characters with CR between them:
// what the client's editor sends.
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

struct Fixture {
  std::unique_ptr<Workspace> ws;
  APLLink client, server;
  std::unique_ptr<ServerTask> task;
  explicit Fixture(size_t bytes = size_t(1) << 20) : ws(test::MakeClearWorkspace(bytes)) {
    task = std::make_unique<ServerTask>(*ws, server, 0);
    LinkStream s, c;
    EXPECT_TRUE(test::MakeSecuredPair(s, c));
    client.Adopt(std::move(c));
    server.Adopt(std::move(s));
  }
  // Sends a request built by `items` and serves it; the reply is then in
  // `client`.
  const LinkHeader& Ask(uint16_t code, const std::function<void()>& items = [] {}) {
    client.StartRequest(code);
    items();
    client.Send();
    task->DispatchClientRequest(server.Receive(5000));
    return client.Receive(5000);
  }
  std::string String(uint32_t i) {
    const char* s = client.GetString(i);
    return s ? s : "";
  }
  int32_t Handle(const std::string& utf8Name) {
    Ask(link_code::kFindSymbol, [&] { client.AddString(Utf8LineToInternal(utf8Name)); });
    return client.GetInt(0);
  }
  int Fix(const std::string& utf8, int kind, const std::string& name, int32_t* errorLine = nullptr) {
    Ask(link_code::kFixDefinition, [&] {
      client.AddString(Host(utf8));
      client.AddInt(kind);
      client.AddString(Host(name));
    });
    if (errorLine) *errorLine = client.GetInt(1);
    return client.GetInt(0);
  }
  std::vector<int32_t> Stops(const std::string& name, int32_t count) {
    Ask(link_code::kGetStopLines, [&] {
      client.AddString(Host(name));
      client.AddInt(count);
    });
    std::vector<int32_t> out;
    for (uint32_t i = 0; i < client.ItemCount(); ++i) out.push_back(client.GetInt(i));
    return out;
  }
};

// A workspace with a function of three lines, a character matrix and a
// numeric vector, fixed as the client's editor fixes them.
void Populate(Fixture& f) {
  ASSERT_EQ(f.Fix("Z←F X\nZ←X+1\nZ←Z×2\nZ←Z-3", 0, "F"), 0);
  ASSERT_EQ(f.Fix("M\nab\ncde", 1, "M"), 0);
  ASSERT_EQ(f.Fix("V←G\nV←1 2 3", 0, "G"), 0);
}

TEST(ServerWorkspaceQueries, NamesAndDefinitionsRoundTrip) {
  Fixture f;
  Populate(f);
  // One showable function of each name class, names one character long.
  f.Ask(link_code::kCountNames, [&] { f.client.AddInt(0); });
  EXPECT_EQ(f.client.GetInt(0), 2);
  EXPECT_EQ(f.client.GetInt(1), 1);
  f.Ask(link_code::kCountNames, [&] { f.client.AddInt(1); });
  EXPECT_EQ(f.client.GetInt(0), 1);
  f.Ask(link_code::kListNames, [&] {
    f.client.AddInt(0);
    f.client.AddInt(2);
    f.client.AddInt(3);
  });
  EXPECT_EQ(f.String(0), Internal("F  G  "));

  f.Ask(link_code::kGetDefinition, [&] { f.client.AddString(Host("F")); });
  EXPECT_EQ(f.client.GetInt(0), 0);
  EXPECT_EQ(f.String(1), Internal("Z←F X\nZ←X+1\nZ←Z×2\nZ←Z-3"));
  f.Ask(link_code::kGetDefinition, [&] { f.client.AddString(Host("M")); });
  EXPECT_EQ(f.client.GetInt(0), 1);
  EXPECT_EQ(f.String(1), Internal("M\nab\ncde"));
  // A new name: no text, no time stamp.
  f.Ask(link_code::kGetDefinition, [&] { f.client.AddString(Host("NEW")); });
  EXPECT_EQ(f.client.GetInt(0), 0);
  EXPECT_EQ(f.String(1), "");
  EXPECT_EQ(f.client.GetInt(2), 0);
  EXPECT_EQ(f.client.GetInt(3), 0);

  // A refused header comes back as line 0, and nothing changes.
  int32_t errorLine = -1;
  EXPECT_EQ(f.Fix("Z←F (X\nZ←X+1", 0, "F", &errorLine), 12);
  EXPECT_EQ(errorLine, 0);
  f.Ask(link_code::kGetDefinition, [&] { f.client.AddString(Host("F")); });
  EXPECT_EQ(f.String(1), Internal("Z←F X\nZ←X+1\nZ←Z×2\nZ←Z-3"));
}

TEST(ServerWorkspaceQueries, SymbolsAreWalkedAndRead) {
  Fixture f;
  Populate(f);
  std::vector<std::string> names;
  f.Ask(link_code::kBeginSymbols);
  for (int guard = 0; guard < 10000; ++guard) {
    f.Ask(link_code::kNextSymbol);
    const int32_t handle = f.client.GetInt(0);
    if (handle == 0) break;
    f.Ask(link_code::kGetSymbolName, [&] { f.client.AddHandle(handle); });
    names.push_back(f.String(0));
  }
  for (const char* name : {"F", "M", "G", "X", "Z", "V"})
    EXPECT_NE(std::find(names.begin(), names.end(), Internal(name)), names.end()) << name;

  const int32_t m = f.Handle("M"), g = f.Handle("G");
  ASSERT_NE(m, 0);
  ASSERT_NE(g, 0);
  EXPECT_EQ(f.Handle("NOPE"), 0);
  f.Ask(link_code::kGetNameClass, [&] { f.client.AddHandle(m); });
  EXPECT_EQ(f.client.GetInt(0), 3);
  f.Ask(link_code::kGetVariableType, [&] { f.client.AddHandle(m); });
  EXPECT_EQ(f.client.GetInt(0), 0x8000B);
  f.Ask(link_code::kGetVariableType, [&] { f.client.AddHandle(g); });
  EXPECT_EQ(f.client.GetInt(0), 0);
  f.Ask(link_code::kIsChartable, [&] { f.client.AddHandle(m); });
  EXPECT_EQ(f.client.GetInt(0), 0);

  // The value as an exchange array: its type word and shape.
  f.Ask(link_code::kFetchVariable, [&] { f.client.AddHandle(m); });
  EXPECT_EQ(f.client.GetInt(0), 0);
  uint32_t length = 0;
  const uint8_t* array = f.client.GetArray(1, &length);
  ASSERT_NE(array, nullptr);
  uint32_t type = 0, rows = 0;
  std::memcpy(&type, array + 8, 4);
  std::memcpy(&rows, array + 12, 4);
  EXPECT_EQ(type, 0x8000Bu);
  EXPECT_EQ(rows, 2u);
  f.Ask(link_code::kGetVariableValue, [&] { f.client.AddHandle(m); });
  EXPECT_NE(f.client.GetArray(0), nullptr);
  // A function is no variable.
  f.Ask(link_code::kFetchVariable, [&] { f.client.AddHandle(g); });
  EXPECT_EQ(f.client.GetInt(0), 28);
  EXPECT_EQ(f.client.GetArray(1), nullptr);

  f.Ask(link_code::kHasLatentExpression);
  EXPECT_EQ(f.client.GetInt(0), 0);
  f.Ask(link_code::kIsSIDamaged);
  EXPECT_EQ(f.client.GetInt(0), 0);
  f.Ask(link_code::kGetSIText, [&] {
    f.client.AddInt(10);
    f.client.AddInt(0);
    f.client.AddInt(0);
  });
  EXPECT_EQ(f.String(0), "");
}

// Handles are offsets the client could have made up: only a symbol record
// in use is read; anything else answers as no symbol.
TEST(ServerWorkspaceQueries, HandlesThatAreNoSymbolInUseReadNothing) {
  Fixture f;
  Populate(f);
  const int32_t m = f.Handle("M");
  const int32_t tableEnd = int32_t(hdr::kUserRecords + symrec::kRecordBytes * f.ws->u16(hdr::kUserRecordCount));
  int32_t freeRecord = 0;
  for (int32_t r = int32_t(hdr::kUserRecords); r < tableEnd; r += int32_t(symrec::kRecordBytes))
    if (f.ws->u8(r + symrec::kNameLength) == 0) freeRecord = r;
  ASSERT_NE(freeRecord, 0);
  for (int32_t handle : {m + 4, m + 1, tableEnd, int32_t(f.ws->size()), -16, int32_t(0x7FFFFFF0), 8, freeRecord}) {
    SCOPED_TRACE(handle);
    f.Ask(link_code::kGetSymbolName, [&] { f.client.AddHandle(handle); });
    EXPECT_EQ(f.String(0), "");
    for (uint16_t code : {link_code::kGetNameClass, link_code::kGetValueFlags, link_code::kIsChartable,
                          link_code::kGetVariableType}) {
      f.Ask(code, [&] { f.client.AddHandle(handle); });
      EXPECT_EQ(f.client.GetInt(0), 0) << code;
    }
    f.Ask(link_code::kGetExternalDeclaration, [&] { f.client.AddHandle(handle); });
    EXPECT_EQ(f.String(0), "");
    f.Ask(link_code::kFetchVariable, [&] { f.client.AddHandle(handle); });
    EXPECT_EQ(f.client.GetInt(0), 28);
    EXPECT_EQ(f.client.GetArray(1), nullptr);
    f.Ask(link_code::kGetVariableValue, [&] { f.client.AddHandle(handle); });
    EXPECT_EQ(f.client.GetArray(0), nullptr);
  }
}

TEST(ServerWorkspaceQueries, StopLinesAreReadAndSetWithinBounds) {
  Fixture f;
  Populate(f);
  f.Ask(link_code::kSetStopLine, [&] {
    f.client.AddString(Host("F"));
    f.client.AddInt(2);
    f.client.AddInt(1);
  });
  EXPECT_EQ(f.client.GetInt(0), 0);
  EXPECT_EQ(f.Stops("F", 10), (std::vector<int32_t>{1, 2}));
  // A count past the bound looks at 4096 lines, the function's three.
  EXPECT_EQ(f.Stops("F", 5000), (std::vector<int32_t>{1, 2}));
  // Fewer lines wanted than the function has, no such function, a
  // variable: no stop information.
  EXPECT_EQ(f.Stops("F", 3), std::vector<int32_t>{-1});
  EXPECT_EQ(f.Stops("NOPE", 10), std::vector<int32_t>{-1});
  EXPECT_EQ(f.Stops("M", 10), std::vector<int32_t>{-1});
  EXPECT_EQ(f.Stops("F", -5), std::vector<int32_t>{-1});

  struct Case {
    const char* name;
    int32_t line;
    int32_t expected;
  };
  for (const Case& c : {Case{"F", 9, 40}, Case{"NOPE", 1, 40}, Case{"M", 1, 12}, Case{"F", -1, 40}}) {
    SCOPED_TRACE(c.name);
    f.Ask(link_code::kSetStopLine, [&] {
      f.client.AddString(Host(c.name));
      f.client.AddInt(c.line);
      f.client.AddInt(1);
    });
    EXPECT_EQ(f.client.GetInt(0), c.expected);
  }
  f.Ask(link_code::kSetStopLine, [&] {
    f.client.AddString(Host("F"));
    f.client.AddInt(2);
    f.client.AddInt(0);
  });
  EXPECT_EQ(f.Stops("F", 10), std::vector<int32_t>{0});
}

TEST(ServerWorkspaceQueries, TheMountTableIsReplacedOnlyWhole) {
  Fixture f;
  f.Ask(link_code::kGetMountEntryWidth);
  const int32_t width = f.client.GetInt(0);
  EXPECT_EQ(width, 255);
  f.Ask(link_code::kGetMountTable);
  EXPECT_EQ(f.String(0).size(), size_t(10 * width));
  std::string table(size_t(10 * width), ' ');
  table.replace(0, 4, "/lib");
  f.Ask(link_code::kSetMountTable, [&] { f.client.AddString(table); });
  EXPECT_EQ(f.client.received().code, link_code::kReply);
  for (size_t size : {size_t(10 * width - 1), size_t(10 * width + 1), size_t(0)}) {
    SCOPED_TRACE(size);
    const LinkHeader& h = f.Ask(link_code::kSetMountTable, [&] { f.client.AddString(std::string(size, 'x')); });
    EXPECT_EQ(h.code, link_code::kErrorReply);
    EXPECT_EQ(h.status, 20u);
  }
  f.Ask(link_code::kGetMountTable);
  EXPECT_EQ(f.String(0), table);
}

// Requests whose items are missing or of the wrong kind, and sizes no
// workspace could need, are refused before anything is read or allocated.
TEST(ServerWorkspaceQueries, MalformedAndOversizedRequestsAreRefused) {
  struct Case {
    const char* what;
    uint16_t code;
    std::function<void(APLLink&)> items;
    uint32_t status;
  };
  const Case cases[] = {
      {"no class", link_code::kCountNames, [](APLLink&) {}, 12},
      {"a string for a handle", link_code::kGetNameClass, [](APLLink& l) { l.AddString("F"); }, 12},
      {"no name", link_code::kGetDefinition, [](APLLink&) {}, 12},
      {"an int for the text", link_code::kFixDefinition,
       [](APLLink& l) {
         l.AddInt(1);
         l.AddInt(0);
         l.AddString("F");
       },
       12},
      {"a huge name listing", link_code::kListNames,
       [](APLLink& l) {
         l.AddInt(0);
         l.AddInt(0x7FFFFFFF);
         l.AddInt(0x7FFFFFFF);
       },
       20},
      {"a row too wide", link_code::kListNames,
       [](APLLink& l) {
         l.AddInt(0);
         l.AddInt(1);
         l.AddInt(100000);
       },
       20},
      {"a negative count", link_code::kListNames,
       [](APLLink& l) {
         l.AddInt(0);
         l.AddInt(-1);
         l.AddInt(8);
       },
       20},
      {"no stop line number", link_code::kSetStopLine, [](APLLink& l) { l.AddString("F"); }, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fixture f;
    const LinkHeader& h = f.Ask(c.code, [&] { c.items(f.client); });
    EXPECT_EQ(h.code, link_code::kErrorReply);
    EXPECT_EQ(h.status, c.status);
    EXPECT_EQ(h.itemCount, 0);
  }
}

// For an application the client builds, the server hands over its
// workspace as a save would write it, in pieces the client asks for; a
// piece outside the image is refused, and after the last piece the copy
// is gone.
TEST(ServerWorkspaceQueries, TheWorkspaceIsHandedOverInPiecesForAnApplication) {
  using namespace link_application_save;
  Fixture f;
  Populate(f);
  f.Ask(kSaveAsApplication, [&] { f.client.AddString("Calc"); });
  ASSERT_EQ(f.client.ItemCount(), 3u);
  ASSERT_EQ(f.client.GetInt(0), 0);
  const int32_t length = f.client.GetInt(1);
  EXPECT_EQ(f.client.GetInt(2), int32_t(f.ws->size() / 1024));
  std::vector<uint8_t> expected;
  for (const auto& piece : WorkspaceImagePieces(*f.ws)) expected.insert(expected.end(), piece.begin(), piece.end());
  ASSERT_EQ(size_t(length), expected.size());

  // Returns the piece's code, and its bytes added to `taken` when it is 0.
  auto piece = [&](int32_t offset, int32_t count, std::vector<uint8_t>& taken) {
    f.Ask(kImagePiece, [&] {
      f.client.AddInt(offset);
      f.client.AddInt(count);
    });
    const int32_t code = f.client.GetInt(0);
    uint32_t got = 0;
    if (const uint8_t* bytes = code == 0 ? f.client.GetBlock(1, got) : nullptr) taken.insert(taken.end(), bytes, bytes + got);
    return code;
  };
  struct Bad {
    int32_t offset, count;
  };
  std::vector<uint8_t> none;
  for (const Bad& bad : {Bad{length - 10, 20}, Bad{-1, 4}, Bad{0, -1}, Bad{0, int32_t(kLargestPiece) + 1}}) {
    SCOPED_TRACE(bad.offset);
    EXPECT_EQ(piece(bad.offset, bad.count, none), 12);
  }
  EXPECT_TRUE(none.empty());

  std::vector<uint8_t> taken;
  constexpr int32_t kPiece = 4096;
  for (int32_t at = 0; at < length; at += kPiece) ASSERT_EQ(piece(at, std::min(kPiece, length - at), taken), 0);
  EXPECT_EQ(taken, expected);
  EXPECT_EQ(piece(0, 1, none), 12);
}

TEST(ServerWorkspaceQueries, AValueTooLargeToSendIsRefused) {
  Fixture f(size_t(48) << 20);
  // Two rows of 5.5 million characters: more than 0xA00000 bytes.
  const std::string row(5'500'000, 'a');
  std::vector<uint8_t> text(Utf8LineToInternal("BIG").size() + 2 + 2 * row.size(), 0);
  const std::string name = Utf8LineToInternal("BIG");
  text.assign(name.begin(), name.end());
  for (int i = 0; i < 2; ++i) {
    text.push_back(ch::kNewline);
    for (char c : row) text.push_back(HostToInternalChar(uint8_t(c)));
  }
  int64_t record = 0;
  ASSERT_EQ(DefineObjectFromHostText(*f.ws, text, hosttext::kVariable, &record), 0);
  const int32_t big = f.Handle("BIG");
  ASSERT_NE(big, 0);
  f.Ask(link_code::kFetchVariable, [&] { f.client.AddHandle(big); });
  EXPECT_EQ(f.client.GetInt(0), 104);
  EXPECT_EQ(f.client.GetArray(1), nullptr);
  f.Ask(link_code::kGetVariableValue, [&] { f.client.AddHandle(big); });
  EXPECT_EQ(f.client.GetArray(0), nullptr);
}

// An edit request opens the client's editor; until the client sends the
// request's result, the server answers the editor's questions, fixing
// included, and a stray result outside the wait is refused.
TEST(ServerWorkspaceQueries, AnEditRequestServesTheEditorUntilItsResult) {
  Fixture f;
  Populate(f);
  std::string asked, fetched;
  int32_t mode = -1, afterError = -1, fixed = -1;
  std::thread client([&] {
    const LinkHeader& request = f.client.Receive(5000);
    ASSERT_EQ(request.code, link_code::kRequestEdit);
    asked = f.String(0);
    mode = f.client.GetInt(1);
    afterError = f.client.GetInt(2);
    f.client.StartReply();
    f.client.Send();
    f.client.RetireReply();
    f.client.StartRequest(link_code::kGetDefinition);
    f.client.AddString(Host("F"));
    f.client.Transact(5000);
    fetched = f.String(1);
    f.client.StartRequest(link_code::kFixDefinition);
    f.client.AddString(Host("Z←F X\nZ←X+100"));
    f.client.AddInt(0);
    f.client.AddString(Host("F"));
    f.client.Transact(5000);
    fixed = f.client.GetInt(0);
    f.client.StartRequest(link_code::kEditDone);
    f.client.AddInt(7);
    f.client.Transact(5000);
  });
  const int result = f.task->TaskEditRequest(Utf8LineToInternal("F"), 1, 0);
  client.join();
  EXPECT_EQ(result, 7);
  EXPECT_EQ(asked, Host("F"));
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(afterError, 0);
  EXPECT_EQ(fetched, Internal("Z←F X\nZ←X+1\nZ←Z×2\nZ←Z-3"));
  EXPECT_EQ(fixed, 0);
  f.Ask(link_code::kGetDefinition, [&] { f.client.AddString(Host("F")); });
  EXPECT_EQ(f.String(1), Internal("Z←F X\nZ←X+100"));
  // Outside an edit wait the result has nothing to answer.
  const LinkHeader& stray = f.Ask(link_code::kEditDone, [&] { f.client.AddInt(0); });
  EXPECT_EQ(stray.code, link_code::kErrorReply);
  EXPECT_EQ(stray.status, kLinkNotServed);
}

}  // namespace
}  // namespace zelk
