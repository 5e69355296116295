// The server task's host services against a client end of a socket pair:
// the requests each operation sends (pieces of a large transfer among
// them), how it reads the client's answers (statuses, error numbers, an
// attention on a reply, a reply short of items, a block longer than asked
// for), and the arguments it refuses without a request.
#include <sys/socket.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "host/exchange/host_text.h"
#include "interpreter/engine/image.h"
#include "interpreter/files/native_ties.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/apl_link.h"
#include "link/server_test_support.h"
#include "server/client_host_services.h"
#include "server/client_native_host.h"
#include "server/server_task.h"

namespace zelk {
namespace {

struct ServicesFixture : test::ServerOnSocketPair {
  ClientHostServices services{task};
};

// One request the client expects, and its answer (built on the client's
// link after StartReply; an answer that sends nothing is an error reply).
struct Step {
  uint16_t code;
  std::function<void(APLLink&)> answer;
  bool attention = false;
};

// The ints of the request just received.
std::vector<int32_t> Ints(const APLLink& link) {
  std::vector<int32_t> out;
  for (uint32_t i = 0; i < link.ItemCount(); ++i)
    if (link.ItemKind(i) == link_item::kInteger) out.push_back(link.GetInt(i));
  return out;
}

// Runs `operation` on a thread of its own while the client answers the
// steps in order; the requests' ints are kept.  No request may come
// beyond the steps.
std::vector<std::vector<int32_t>> Serve(ServicesFixture& f, const std::vector<Step>& steps,
                                        const std::function<void()>& operation) {
  std::vector<std::vector<int32_t>> requests;
  std::thread worker([&] {
    try {
      operation();
    } catch (...) {
      ADD_FAILURE() << "the operation threw";
    }
  });
  try {
    for (const Step& step : steps) {
      const LinkHeader& h = f.client.Receive(5000);
      EXPECT_EQ(h.code, step.code);
      requests.push_back(Ints(f.client));
      f.client.StartReply();
      if (!step.answer) {
        f.client.SendError(kLinkNotServed);
      } else {
        step.answer(f.client);
        if (step.attention) f.client.SendAttention();
        f.client.Send();
      }
      f.client.RetireReply();
    }
  } catch (const LinkFailure& failure) {
    ADD_FAILURE() << "the client's end: " << failure.what();
    // The operation, waiting for an answer, finds the link gone.
    f.client.Close();
  }
  worker.join();
  EXPECT_FALSE(f.client.MessageWaiting()) << "a request beyond those expected";
  return requests;
}

std::function<void(APLLink&)> Status(int32_t status) {
  return [status](APLLink& l) { l.AddInt(status); };
}

std::function<void(APLLink&)> StatusAndBlock(int32_t status, uint32_t bytes, uint8_t fill = 'x') {
  return [=](APLLink& l) {
    l.AddInt(status);
    const std::vector<uint8_t> block(bytes, fill);
    l.AddBlock(block.data(), bytes);
  };
}

TEST(ClientHostServices, ALargeReadTravelsInPiecesAndStopsAtTheEnd) {
  constexpr uint32_t kPiece = ClientHostServices::kLargestPiece;
  {
    ServicesFixture f;
    std::vector<uint8_t> buffer(3000000, 0);
    int status = -1;
    uint64_t got = 0;
    const auto requests = Serve(f,
                                {{2026, StatusAndBlock(0, kPiece, 'a')},
                                 {2026, StatusAndBlock(0, kPiece, 'b')},
                                 {2026, StatusAndBlock(0, 894656, 'c')}},
                                [&] { status = f.services.ReadClientFile(7, 3000000, buffer.data(), got); });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(got, 3000000u);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0], (std::vector<int32_t>{7, 1052672}));
    EXPECT_EQ(requests[1], (std::vector<int32_t>{7, 1052672}));
    EXPECT_EQ(requests[2], (std::vector<int32_t>{7, 894656}));
    EXPECT_EQ(buffer[kPiece - 1], 'a');
    EXPECT_EQ(buffer[kPiece], 'b');
    EXPECT_EQ(buffer.back(), 'c');
  }
  {
    // The second piece meets the end: what came is copied, 5 returned.
    ServicesFixture f;
    std::vector<uint8_t> buffer(3000000, 0);
    int status = -1;
    uint64_t got = 0;
    Serve(f, {{2026, StatusAndBlock(0, kPiece, 'a')}, {2026, StatusAndBlock(5, 100, 'b')}},
          [&] { status = f.services.ReadClientFile(7, 3000000, buffer.data(), got); });
    EXPECT_EQ(status, 5);
    EXPECT_EQ(got, uint64_t(kPiece) + 100);
    EXPECT_EQ(buffer[kPiece + 99], 'b');
    EXPECT_EQ(buffer[kPiece + 100], 0);
  }
}

// What each kind of answer to a read makes of it: the status, the error
// number, and that nothing lands beyond the room asked for.
TEST(ClientHostServices, AReadsAnswerIsReadWithCare) {
  struct Case {
    const char* name;
    Step answer;
    int status;
    int32_t errorNumber;
    bool interrupt;
  };
  const Case cases[] = {
      {"a failure on the client", {2026, Status(3)}, 3, ClientHostServices::kClientError, false},
      {"an attention on the reply", {2026, StatusAndBlock(0, 16), true}, 3, 0, true},
      {"a block longer than asked for", {2026, StatusAndBlock(0, 17)}, 3, EPROTO, false},
      {"a whole piece answered short", {2026, StatusAndBlock(0, 8)}, 3, EPROTO, false},
      {"a status without its block", {2026, Status(0)}, 3, EPROTO, false},
      {"a block where the status should be",
       {2026, [](APLLink& l) { l.AddBlock("abcd", 4); }},
       3,
       EPROTO,
       false},
      {"an error reply", {2026, nullptr}, 3, EPROTO, false},
      {"a status the read does not know", {2026, Status(9)}, 9, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServicesFixture f;
    std::vector<uint8_t> buffer(32, 0);
    int status = -1;
    uint64_t got = 0;
    Serve(f, {c.answer}, [&] { status = f.services.ReadClientFile(1, 16, buffer.data(), got); });
    EXPECT_EQ(status, c.status);
    if (c.status == 3) EXPECT_EQ(f.services.ErrorNumber(), c.errorNumber);
    EXPECT_EQ(buffer[16], 0) << "written beyond the room";
    f.task.SetTaskInterruptClearing(true);
    EXPECT_EQ(f.task.CheckTaskInterrupt(), c.interrupt);
  }
}

TEST(ClientHostServices, TheBufferedFileOperationsAndTheirStatuses) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::function<int(ClientHostServices&)> operation;
    int result;
    int32_t errorNumber;  // after a failure
  };
  auto open = [](ClientHostServices& s) {
    int32_t handle = 0;
    const int status = s.OpenClientFile("/a/b", "rb", handle);
    return status == 0 ? handle : -status;
  };
  const std::vector<uint8_t> data(10, 'd');
  const std::span<const uint8_t> piece(data);
  const std::vector<std::span<const uint8_t>> pieces{piece};
  const Case cases[] = {
      {"an open", {{2025, [](APLLink& l) { l.AddInt(0); l.AddInt(42); }}}, open, 42, 0},
      {"an open of a missing file", {{2025, [](APLLink& l) { l.AddInt(1); l.AddInt(0); }}}, open, -1, 0},
      {"an open that failed", {{2025, [](APLLink& l) { l.AddInt(3); l.AddInt(0); }}}, open, -3,
       ClientHostServices::kClientError},
      {"an open answered without its handle", {{2025, Status(0)}}, open, -3, EPROTO},
      {"a write of two pieces' worth",
       {{2027, Status(0)}, {2027, Status(0)}},
       [](ClientHostServices& s) {
         static std::vector<uint8_t> big(ClientHostServices::kLargestPiece + 5, 'w');
         return s.WriteClientFile(3, big.size(), big.data());
       },
       0, 0},
      {"a write that failed", {{2027, Status(3)}},
       [&](ClientHostServices& s) { return s.WriteClientFile(3, data.size(), data.data()); }, 3,
       ClientHostServices::kClientError},
      {"a write interrupted", {{2027, Status(0), true}},
       [&](ClientHostServices& s) { return s.WriteClientFile(3, data.size(), data.data()); }, 3, 0},
      {"a position", {{2028, Status(0)}}, [](ClientHostServices& s) { return s.SetClientFilePosition(3, 99); },
       0, 0},
      {"a position beyond 31 bits is sent to no one", {},
       [](ClientHostServices& s) { return s.SetClientFilePosition(3, int64_t(1) << 31); }, 3, EOVERFLOW},
      {"a close that failed", {{2029, Status(3)}}, [](ClientHostServices& s) { return s.CloseClientFile(3); }, 3,
       ClientHostServices::kClientError},
      {"a delete", {{2030, Status(1)}}, [](ClientHostServices& s) { return s.DeleteClientFile("/x"); }, 1, 0},
      {"a rename refused", {{2047, Status(-1)}},
       [](ClientHostServices& s) { return s.RenameClientFile("/x", "/y"); }, -1,
       ClientHostServices::kClientError},
      {"a workspace's size", {{2032, [](APLLink& l) { l.AddInt(0); l.AddInt(1234); }}},
       [](ClientHostServices& s) { return int(s.ClientWorkspaceSize("W")); }, 1234, 0},
      {"a workspace that cannot be opened", {{2032, [](APLLink& l) { l.AddInt(-1); l.AddInt(-1); }}},
       [](ClientHostServices& s) { return int(s.ClientWorkspaceSize("W")); }, -1,
       ClientHostServices::kClientError},
      {"a size beyond 31 bits", {{2032, [](APLLink& l) { l.AddInt(1); l.AddInt(0); }}},
       [](ClientHostServices& s) { return int(s.ClientWorkspaceSize("W")); }, -1, EPROTO},
      {"a load",
       {{2031, [](APLLink& l) { l.AddInt(0); l.AddInt(5); }}, {2026, StatusAndBlock(5, 4)}, {2029, Status(0)}},
       [](ClientHostServices& s) {
         uint8_t buffer[30];
         uint64_t got = 0;
         const int status = s.LoadClientWorkspace("W", sizeof buffer, buffer, got);
         return status == 0 ? int(got) : -status;
       },
       4, 0},
      {"a save: written, closed, renamed",
       {{2034, [](APLLink& l) { l.AddInt(0); l.AddInt(9); l.AddString("/l/W"); l.AddString("/l/W~"); }},
        {2027, Status(0)},
        {2029, Status(0)},
        {2047, Status(0)}},
       [&](ClientHostServices& s) { return s.SaveClientWorkspace("W", pieces); }, 0, 0},
      {"a save whose write fails is closed, its temporary erased, and not renamed",
       {{2034, [](APLLink& l) { l.AddInt(0); l.AddInt(9); l.AddString("/l/W"); l.AddString("/l/W~"); }},
        {2027, Status(3)},
        {2029, Status(0)},
        {2043, Status(0)}},
       [&](ClientHostServices& s) { return s.SaveClientWorkspace("W", pieces); }, 3,
       ClientHostServices::kClientError},
      {"a save whose close fails has its temporary erased, and is not renamed",
       {{2034, [](APLLink& l) { l.AddInt(0); l.AddInt(9); l.AddString("/l/W"); l.AddString("/l/W~"); }},
        {2027, Status(0)},
        {2029, Status(3)},
        {2043, Status(0)}},
       [&](ClientHostServices& s) { return s.SaveClientWorkspace("W", pieces); }, 3,
       ClientHostServices::kClientError},
      {"a save answered without its paths",
       {{2034, [](APLLink& l) { l.AddInt(0); l.AddInt(9); }}},
       [&](ClientHostServices& s) { return s.SaveClientWorkspace("W", pieces); }, 3, EPROTO},
      {"a save the client cannot begin", {{2034, [](APLLink& l) { l.AddInt(1); l.AddInt(0); }}},
       [&](ClientHostServices& s) { return s.SaveClientWorkspace("W", pieces); }, 3,
       ClientHostServices::kClientError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServicesFixture f;
    int result = -99;
    Serve(f, c.steps, [&] { result = c.operation(f.services); });
    EXPECT_EQ(result, c.result);
    if (c.errorNumber != 0) EXPECT_EQ(f.services.ErrorNumber(), c.errorNumber);
  }
}

TEST(ClientHostServices, TheNativeFileOperationsAndTheirErrorNumbers) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::function<int64_t(ClientHostServices&)> operation;
    int64_t result;
    int32_t errorNumber;  // after a failure
  };
  uint8_t buffer[128] = {};
  const Case cases[] = {
      {"a create", {{2040, Status(6)}}, [](ClientHostServices& s) { return s.ClientNativeCreate("/f", 0644); }, 6,
       0},
      {"a create refused", {{2040, Status(-1)}},
       [](ClientHostServices& s) { return s.ClientNativeCreate("/f", 0644); }, -1,
       ClientHostServices::kClientError},
      {"an open answered by an error reply", {{2041, nullptr}},
       [](ClientHostServices& s) { return s.ClientNativeOpen("/f", 2); }, -1, EPROTO},
      {"an erase that failed", {{2043, Status(-1)}}, [](ClientHostServices& s) { return s.ClientNativeErase("/f"); },
       -1, ClientHostServices::kClientError},
      {"a position", {{2044, [](APLLink& l) { l.AddInt(0); l.AddInt(77); }}},
       [](ClientHostServices& s) { return s.ClientNativePosition(6, 0, 2); }, 77, 0},
      {"a position answered with one int", {{2044, Status(0)}},
       [](ClientHostServices& s) { return s.ClientNativePosition(6, 0, 2); }, -1, EPROTO},
      {"a read", {{2045, StatusAndBlock(10, 10)}},
       [&](ClientHostServices& s) { return s.ClientNativeRead(6, buffer, 32); }, 10, 0},
      {"a read at the end", {{2045, Status(0)}},
       [&](ClientHostServices& s) { return s.ClientNativeRead(6, buffer, 32); }, 0, 0},
      {"a read that failed", {{2045, Status(-1)}},
       [&](ClientHostServices& s) { return s.ClientNativeRead(6, buffer, 32); }, -1,
       ClientHostServices::kClientError},
      {"a read claiming more than asked", {{2045, StatusAndBlock(40, 40)}},
       [&](ClientHostServices& s) { return s.ClientNativeRead(6, buffer, 32); }, -1, EPROTO},
      {"a read whose block is not its count", {{2045, StatusAndBlock(10, 12)}},
       [&](ClientHostServices& s) { return s.ClientNativeRead(6, buffer, 32); }, -1, EPROTO},
      {"a read without its block", {{2045, Status(10)}},
       [&](ClientHostServices& s) { return s.ClientNativeRead(6, buffer, 32); }, -1, EPROTO},
      {"a write cut short", {{2046, Status(3)}},
       [&](ClientHostServices& s) { return s.ClientNativeWrite(6, buffer, 8); }, 3,
       ClientHostServices::kClientError},
      {"a write claiming more than sent", {{2046, Status(9)}},
       [&](ClientHostServices& s) { return s.ClientNativeWrite(6, buffer, 8); }, -1, EPROTO},
      {"a resize", {{2048, Status(0)}}, [](ClientHostServices& s) { return s.ClientNativeResize(6, 10, 20); }, 0,
       0},
      {"a resize that failed", {{2048, Status(68)}},
       [](ClientHostServices& s) { return s.ClientNativeResize(6, 10, 20); }, 68,
       ClientHostServices::kClientError},
      {"a resize beyond 31 bits is sent to no one", {},
       [](ClientHostServices& s) { return s.ClientNativeResize(6, 10, int64_t(1) << 31); }, 104, 0},
      {"a type of three characters is sent to no one", {},
       [](ClientHostServices& s) {
         return s.SetClientFileTypeCreator("/f", reinterpret_cast<const uint8_t*>("TEX"), 3, nullptr, 0);
       },
       20, 0},
      {"a type and creator",
       {{2050,
         [](APLLink& l) {
           l.AddInt(0);
           l.AddBlock("TEXT\0ZELK\0\0\0\0\0\0\0\0\0\0", 20);
           l.AddInt(4);
           l.AddInt(4);
         }}},
       [&](ClientHostServices& s) {
         int32_t t = 0, c = 0;
         const int status = s.GetClientFileTypeCreator("/f", buffer, sizeof buffer, t, c);
         return status == 0 && std::memcmp(buffer, "TEXT\0ZELK", 10) == 0 ? 0 : 1;
       },
       0, 0},
      {"a type and creator into too small a buffer is asked of no one", {},
       [&](ClientHostServices& s) {
         int32_t t = 0, c = 0;
         return s.GetClientFileTypeCreator("/f", buffer, 99, t, c);
       },
       4, 0},
      {"a type and creator with lengths that cannot be",
       {{2050,
         [](APLLink& l) {
           l.AddInt(0);
           l.AddBlock("TEXT\0ZELK\0\0\0\0\0\0\0\0\0\0", 20);
           l.AddInt(400);
           l.AddInt(4);
         }}},
       [&](ClientHostServices& s) {
         int32_t t = 0, c = 0;
         return s.GetClientFileTypeCreator("/f", buffer, sizeof buffer, t, c);
       },
       68, EPROTO},
      {"a lock refused with a reason",
       {{2051, [](APLLink& l) { l.AddInt(68); l.AddString("held elsewhere"); }}},
       [](ClientHostServices& s) {
         const int32_t arguments[4] = {1, 0, 0, 0};
         std::string text;
         const int status = s.ClientNativeLock(6, arguments, text);
         return status == 68 && text == "held elsewhere" ? int64_t(68) : int64_t(-5);
       },
       68, ClientHostServices::kOwnMessageError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ServicesFixture f;
    int64_t result = -99;
    Serve(f, c.steps, [&] { result = c.operation(f.services); });
    EXPECT_EQ(result, c.result);
    if (c.errorNumber != 0) EXPECT_EQ(f.services.ErrorNumber(), c.errorNumber);
  }
}

TEST(ClientHostServices, TheClientsErrorTextLosesItsLineEnds) {
  const struct {
    const char* sent;
    const char* kept;
  } cases[] = {
      {"Permission denied\r\n", "Permission denied"},
      {"Permission denied\n\n\n", "Permission denied\n"},
      {"No such file", "No such file"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sent);
    ServicesFixture f;
    std::string text = "?";
    Serve(f, {{2038, [&](APLLink& l) { l.AddString(c.sent); }}},
          [&] { text = f.services.GetClientErrorText(); });
    EXPECT_EQ(text, c.kept);
  }
}

// The native host over the services: a failure the client reports is told
// in the client's words; a read larger than a piece goes in pieces.
TEST(ClientHostServices, TheNativeHostSpeaksWithTheClientsWords) {
  ServicesFixture f;
  ClientNativeHost host(f.services, [] { return LibraryFolders{}; }, 0);
  int32_t error = 0;
  int descriptor = 0;
  Serve(f,
        {{2041, Status(-1)}, {2038, [](APLLink& l) { l.AddString("Permission denied\n"); }}},
        [&] { descriptor = host.OpenExisting("/elsewhere/f", 2, error); });
  EXPECT_EQ(descriptor, -1);
  EXPECT_EQ(error, ClientHostServices::kClientError);
  // In internal characters, as ⎕NERROR shows it.
  EXPECT_EQ(host.ErrorText(error), HostTextToInternal("Permission denied"));

  std::vector<uint8_t> buffer(ClientHostServices::kLargestPiece + 10, 0);
  int64_t got = 0;
  const auto requests =
      Serve(f,
            {{2045, StatusAndBlock(int32_t(ClientHostServices::kLargestPiece), ClientHostServices::kLargestPiece)},
             {2045, StatusAndBlock(4, 4)}},
            [&] { got = host.Read(6, buffer.data(), buffer.size(), error); });
  EXPECT_EQ(got, int64_t(ClientHostServices::kLargestPiece) + 4);
  ASSERT_EQ(requests.size(), 2u);
  EXPECT_EQ(requests[1], (std::vector<int32_t>{6, 10}));

  // An attention on any reply leaves the interrupt pending.
  int removed = -1;
  Serve(f, {{2043, Status(0), true}}, [&] { removed = host.Remove("/lib/f", error); });
  EXPECT_EQ(removed, 0);
  f.task.SetTaskInterruptClearing(true);
  EXPECT_TRUE(f.task.CheckTaskInterrupt());

  // After the session the host asks nothing: closing is done, the rest fails.
  host.Detach();
  EXPECT_EQ(host.Close(6, error), 0);
  EXPECT_EQ(host.OpenExisting("/f", 0, error), -1);
  EXPECT_FALSE(f.client.MessageWaiting());
}

// A tie table over the client's native host: the lock goes to the client
// with the tied file's descriptor and the numbers given, and the reason
// the client gives is the one ⎕NERROR shows.
TEST(ClientHostServices, ALockGoesToTheClientWithItsNumbers) {
  ServicesFixture f;
  ClientNativeHost host(f.services, [] { return LibraryFolders{}; }, 0);
  NativeTieTable ties(host);
  const uint8_t name[] = "/lib/f";
  int created = -1;
  Serve(f, {{2040, Status(5)}}, [&] { created = ties.CreateTie(name, 6, 1, 0644); });
  ASSERT_EQ(created, 0);
  int locked = -1;
  const int32_t arguments[4] = {1, 0, 10, 0};
  const auto requests =
      Serve(f, {{2051, [](APLLink& l) { l.AddInt(68); l.AddString("held elsewhere"); }}},
            [&] { locked = ties.Lock(1, arguments); });
  EXPECT_EQ(locked, 68);
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0], (std::vector<int32_t>{5, 1, 0, 10, 0}));
  EXPECT_EQ(ties.errorNumber(), NativeTieTable::kOwnMessage);
  EXPECT_EQ(ties.ErrorText(), HostTextToInternal("held elsewhere"));
  // The table closes the client's descriptor when it goes.
  Serve(f, {{2042, Status(0)}}, [&] { ties.UntieAll(); });
}

}  // namespace
}  // namespace zelk
