// Exchange arrays coming from an SQL plug-in: a plug-in made here writes
// the input as its data (and, after a marker byte, a message), and ⎕SQL's
// interface makes its result of them.  The interface must keep within its
// room; what it answers goes through the check every host result goes
// through and, when accepted, into a workspace, which then passes the
// whole check.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "host/foreign/sql_interface.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_check.h"
#include "interpreter/sysfn/host_results.h"
#include "support/test_workspace.h"

namespace {

const uint8_t* input = nullptr;
size_t inputSize = 0;

int32_t WriteInput(ZELK_SQL_COMMON) {
  // Up to a 0xFF byte the data, after it the message.
  if (inputSize == 0) return 0;  // libFuzzer's empty input comes without bytes
  const uint8_t* end = static_cast<const uint8_t*>(std::memchr(input, 0xFF, inputSize));
  const size_t dataBytes = end == nullptr ? inputSize : size_t(end - input);
  std::memcpy(data, input, std::min<size_t>(dataBytes, size_t(std::max<int64_t>(room, 0))));
  if (end != nullptr) {
    const size_t n = std::min<size_t>(inputSize - dataBytes - 1, ZELK_SQL_MESSAGE_BYTES - 1);
    std::memcpy(message, end + 1, n);
    message[n] = 0;
  }
  status[2] = 7;
  return 0;
}

int32_t Quiet(ZELK_SQL_COMMON) { return 0; }
int32_t Connect(ZELK_SQL_COMMON, const char*, const char*, const char*) { return 0; }
int32_t Close(ZELK_SQL_COMMON, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 2048) return 0;
  std::vector<uint8_t> copy(data, data + size);
  input = copy.data();
  inputSize = size;

  zelk::SqlPluginEntries entries;
  entries.connect = Connect;
  entries.disconnect = Quiet;
  entries.commit = WriteInput;
  entries.close = Close;
  zelk::SqlConnections connections(
      [&](const std::string&, std::shared_ptr<zelk::SqlPlugin>& plugin) {
        plugin = std::make_shared<zelk::SqlPlugin>(nullptr, entries);
        return 0;
      },
      nullptr);

  // connect, then commit: the keyword alone, the plug-in named in a vector.
  auto text = [](const char* s) {
    const uint32_t n = uint32_t(std::strlen(s));
    std::vector<uint8_t> a(16 + (n + 3) / 4 * 4);
    const uint32_t words[4] = {0, uint32_t(a.size()), 0x4000B, n};
    std::memcpy(a.data(), words, 16);
    for (uint32_t i = 0; i < n; ++i) a[16 + i] = uint8_t(s[i]);
    return a;
  };
  const std::vector<uint8_t> connect = text("connect"), name = text("x"), commit = text("commit");
  std::vector<uint8_t> argument(24);
  const uint32_t head[6] = {0, uint32_t(24 + connect.size() + name.size()), 0x4000F, 2, 24,
                            uint32_t(24 + connect.size())};
  std::memcpy(argument.data(), head, 24);
  argument.insert(argument.end(), connect.begin(), connect.end());
  argument.insert(argument.end(), name.begin(), name.end());

  std::vector<uint8_t> out(1024 + 16, 0xEE);
  const int64_t room = 1024;
  zelk::SqlCall call;
  call.tie = 1;
  call.keyword = connect.data();
  call.keywordBytes = connect.size();
  call.argument = argument.data();
  call.argumentBytes = argument.size();
  if (connections.Command(call, out.data(), room) != 0) std::abort();
  call.keyword = commit.data();
  call.keywordBytes = commit.size();
  call.argument = nullptr;
  call.argumentBytes = 0;
  const int code = connections.Command(call, out.data(), room);
  for (size_t i = size_t(room); i < out.size(); ++i)
    if (out[i] != 0xEE) std::abort();  // written beyond the room
  if (code != 0) return 0;
  if (zelk::TakeStoredArray(out.data(), uint32_t(room), false) != zelk::ArrayConversion::kDone)
    return 0;
  const uint32_t length = zelk::LoadWord(out.data() + 4);
  if (length > room) std::abort();

  static std::unique_ptr<zelk::Workspace> ws = zelk::test::MakeClearWorkspace(1 << 20);
  zelk::BuildClearWorkspace(*ws);
  const int raised = zelk::test::RaisedCode(*ws, [&] {
    const uint32_t slot = zelk::PushEmptyEntry(*ws);
    const uint32_t top = ws->u32(zelk::hdr::kHeapTop);
    std::memcpy(ws->at(top, length), out.data(), length);
    zelk::AdoptHostResult(*ws, slot);
    zelk::PopEntriesTo(*ws, slot + zelk::entry::kBytes);
  });
  if (raised == -1) std::abort();
  if (!zelk::CheckWorkspaceIntegrity(*ws).passed()) std::abort();
  return 0;
}
