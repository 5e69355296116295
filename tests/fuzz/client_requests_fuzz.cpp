// A hostile client's requests, as the interpreter server serves them while
// it waits: questions about names, definitions, symbols (handles the client
// makes up), values, stops and the mount table, fixing any text, and the
// workspace's size, asked of a task whose session has not begun.  Whatever
// the client sends, nothing is read outside the workspace's table or the
// message, nothing huge is allocated, and nothing crashes.  The workspace,
// its task and the secured connection are made once and serve input after
// input (a new workspace now and then, so that what the inputs fixed in it
// does not pile up).
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/standing_link.h"
#include "host/exchange/char_translation.h"
#include "interpreter/commands/workspace_queries.h"
#include "interpreter/engine/recovery.h"
#include "link/apl_link.h"
#include "server/server_task.h"
#include "support/test_workspace.h"
#include "terminal/utf8_text.h"

namespace {

// The request the bytes describe: a code among the client's, then items.
std::vector<uint8_t> Structured(const uint8_t* data, size_t size) {
  const uint16_t code = uint16_t(zelk::link_code::kFirstClientRequest + (size > 0 ? data[0] % 40 : 0));
  // Made once: a link's standing buffers are megabytes.
  static zelk::APLLink& builder = *new zelk::APLLink();
  builder.StartRequest(code);
  size_t at = 1;
  while (at < size) {
    const uint8_t kind = data[at++] % 5;
    const size_t left = size - at;
    switch (kind) {
      case 0:
      case 1: {
        int32_t v = 0;
        std::memcpy(&v, data + at, std::min<size_t>(4, left));
        at += std::min<size_t>(4, left);
        if (kind == 0) {
          builder.AddInt(v);
        } else {
          builder.AddHandle(v);
        }
        break;
      }
      case 2: {
        const size_t n = left > 0 ? std::min<size_t>(data[at], left - 1) : 0;
        const std::string text(reinterpret_cast<const char*>(data + at + (left > 0 ? 1 : 0)), n);
        at += n + (left > 0 ? 1 : 0);
        builder.AddString(text.c_str());
        break;
      }
      case 3:
        builder.AddItem(zelk::link_item::kString, nullptr);
        break;
      default: {
        // Any double: a size not a number, infinite, negative or huge.
        double v = 0;
        std::memcpy(&v, data + at, std::min<size_t>(8, left));
        at += std::min<size_t>(8, left);
        builder.AddDouble(v);
        break;
      }
    }
  }
  std::vector<uint8_t> message = builder.SendBuffer();
  uint32_t payload = 0;
  std::memcpy(&payload, message.data() + 4, 4);
  message.resize(std::min<size_t>(message.size(), size_t(zelk::APLLink::kHeaderBytes) + payload));
  return message;
}

// UTF-8 lines as host characters, CR between them.
std::string Host(const std::string& utf8) {
  std::string out;
  size_t start = 0;
  for (;;) {
    const size_t end = utf8.find('\n', start);
    for (char c : zelk::Utf8LineToInternal(utf8.substr(start, end == std::string::npos ? end : end - start)))
      out += char(zelk::InternalToHostChar(uint8_t(c)));
    if (end == std::string::npos) return out;
    out += '\r';
    start = end + 1;
  }
}


// Inputs one workspace serves before a new one takes over.
constexpr int kInputsPerWorkspace = 1000;

// What serves the inputs: the server's link, the workspace with a function
// and a variable for the questions to find, its task.
struct Serving {
  zelk::APLLink link;
  zelk::test::StandingLink standing;
  std::unique_ptr<zelk::Workspace> ws;
  std::unique_ptr<zelk::ServerTask> task;
  int inputs = 0;

  Serving() { standing.Attach(link); }
  void NewWorkspace() {
    task.reset();
    ws = zelk::test::MakeClearWorkspace();
    task = std::make_unique<zelk::ServerTask>(*ws, link, 0);
    int32_t errorLine = 0;
    zelk::FixEditedText(*ws, Host("Z←F X\nZ←X+1"), false, Host("F"), false, errorLine);
    zelk::FixEditedText(*ws, Host("M\nab\ncd"), true, Host("M"), false, errorLine);
    inputs = 0;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 20000) return 0;
  const std::vector<uint8_t> message = Structured(data, size);
  // Session start and end are not questions: they begin or end the session.
  uint16_t code = 0;
  std::memcpy(&code, message.data() + 12, 2);
  if (code == zelk::link_code::kBeginSession) return 0;
  static Serving* const serving = new Serving();
  if (serving->task == nullptr || ++serving->inputs > kInputsPerWorkspace) serving->NewWorkspace();
  serving->link.SetPartTimeout(5);
  if (!serving->standing.Send(message)) {
    serving->standing.Renew();
    return 0;
  }
  try {
    // The message is there already: nothing is waited for (an attention
    // message, which is not a request, is followed by none).
    const zelk::LinkHeader& h = serving->link.Receive(0);
    // Every other run of codes asks a task whose session has not begun:
    // its block is made by the request's size, and nothing reads its
    // workspace.
    if ((data[0] / 40) % 2 == 1) {
      zelk::ServerTask unbegun(serving->link, 0, {1 << 20, 4 << 20});
      unbegun.DispatchClientRequest(h);
    } else {
      serving->task->DispatchClientRequest(h);
    }
  } catch (const zelk::LinkFailure&) {
  } catch (const zelk::EndSession&) {
    // The session's end leaves the task for a new one.
    serving->task.reset();
  }
  serving->standing.Settle();
  return 0;
}
