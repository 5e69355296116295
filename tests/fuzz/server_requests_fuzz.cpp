// A hostile interpreter server's requests, as the client serves them: the
// bytes arrive on the remote task's link and are served like any request
// (files, streams, workspace files, listings, output, the session's
// questions, the program's windowing objects, charts, function keys and
// session printing).  Whatever the server sends, nothing is read or written
// outside the message and the folders the client allows, and nothing
// crashes.  The task's windowing objects are a stand-in that answers every
// read with bytes of the input, so that what the client sends back is
// checked whatever its windows wrote.  The test's own home folder stands in
// for the user's, so that the libraries and the Documents folder are the
// fuzzer's.  The task and its secured connection are made once and serve
// input after input (a new task now and then, so that what the inputs
// opened through it does not pile up).
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "app/task_windowing.h"
#include "fuzz/standing_link.h"
#include "link/apl_link.h"

namespace {

zelk::FrontEnd* frontEnd = nullptr;

// Windowing objects that answer every read with the bytes they were given
// (an array or not), within the room.
class EchoWindowing final : public zelk::TaskWindowing {
 public:
  explicit EchoWindowing(std::vector<uint8_t> answer) : answer_(std::move(answer)) {}
  int MemberNumber(std::string_view name) override { return name.empty() ? -1 : int(name.size() % 400); }
  zelk::QwiObj* FindObject(std::string_view first, std::string_view) override {
    return first.empty() ? nullptr : reinterpret_cast<zelk::QwiObj*>(&object_);
  }
  int ClassNumber(zelk::QwiObj*) override { return 55; }
  int EventCode(zelk::QwiObj*, std::string_view name) override {
    return name == "onClick" ? 25 : zelk::wi_member::kNoEvent;
  }
  int Get(zelk::QwiObj*, int, uint8_t* result, uint64_t room) override { return Echo(result, room); }
  int Set(zelk::QwiObj*, int, const uint8_t*, uint64_t) override { return 0; }
  int GetByName(zelk::QwiObj*, int, std::string_view, uint8_t* result, uint64_t room) override {
    return Echo(result, room);
  }
  int SetByName(zelk::QwiObj*, int, std::string_view, const uint8_t*, uint64_t) override { return 0; }
  int GetEventHandler(zelk::QwiObj*, int, uint8_t* result, uint64_t room) override { return Echo(result, room); }
  int GetUserProperty(zelk::QwiObj*, std::string_view, uint8_t* result, uint64_t room) override {
    return Echo(result, room);
  }
  int SetUserProperty(zelk::QwiObj*, std::string_view, const uint8_t*, uint64_t) override { return 0; }
  int SetProperties(zelk::QwiObj*, const uint8_t*, uint64_t) override { return 0; }
  int CreateObject(std::string_view, std::string_view, const uint8_t*, uint64_t, bool) override { return 0; }
  void DestroyObject(zelk::QwiObj*) override {}
  int SetEventHandler(zelk::QwiObj*, int, const uint8_t*, uint64_t) override { return 0; }
  void MarkPropertySet(zelk::QwiObj*, int) override {}
  void DiscardLargeResult() override {}
  int ContinueRead(uint8_t* result, uint64_t room, uint32_t&, bool&) override { return Echo(result, room); }
  bool HasPendingWindow() override { return false; }
  void OpenPendingWindow() override {}
  int CurrentEventObjectName(uint8_t* result, uint64_t room) override { return Echo(result, room); }
  int ObjectIsVisible(std::string_view, uint8_t* result, uint64_t room) override { return Echo(result, room); }
  int EventService(WaitSite&, int32_t, int32_t, int32_t, const uint8_t*, uint32_t, uint8_t* result,
                   uint64_t room) override {
    return Echo(result, room);
  }
  int SetEventMask(int32_t, int32_t, int32_t, const uint8_t*, uint32_t, const uint8_t*, uint64_t) override {
    return 0;
  }
  uint32_t PassMask() override { return ~0u; }
  uint32_t ReportMask() override { return 0; }
  void QueueRawEvent(int, zelk::QwiObj*, const int32_t[4]) override {}
  int FireSystemEvent(int, const int32_t[4]) override { return zelk::wi_event::kNoHandler; }
  bool SystemHandles(int) override { return false; }

 private:
  int Echo(uint8_t* result, uint64_t room) {
    if (answer_.size() > room) return 4;
    if (!answer_.empty()) std::memcpy(result, answer_.data(), answer_.size());
    return 0;
  }
  std::vector<uint8_t> answer_;
  int object_ = 0;
};

// Codes whose service waits for the user or ends the session: the first
// wants the task's own thread, the rest the application's loop.
bool Served(uint16_t code) {
  return code != zelk::link_code::kServerEndSession && code != zelk::link_code::kReadLine &&
         code != zelk::link_code::kRequestEdit;
}

// The request the bytes describe: a code, then items of every kind.
std::vector<uint8_t> Structured(const uint8_t* data, size_t size, uint16_t& code) {
  using zelk::link_code::kFirstServerRequest, zelk::link_code::kLastServerRequest;
  code = uint16_t(kFirstServerRequest + (size > 0 ? data[0] % (kLastServerRequest - kFirstServerRequest + 1) : 0));
  // Made once: a link's standing buffers are megabytes.
  static zelk::APLLink& builder = *new zelk::APLLink();
  builder.StartRequest(code);
  size_t at = 1;
  while (at < size) {
    const uint8_t kind = data[at++] % 5;
    const size_t left = size - at;
    switch (kind) {
      case 0: {
        int32_t v = 0;
        std::memcpy(&v, data + at, std::min<size_t>(4, left));
        at += std::min<size_t>(4, left);
        builder.AddInt(v);
        break;
      }
      case 1:
      case 2: {
        const size_t n = left > 0 ? std::min<size_t>(data[at], left - 1) : 0;
        const std::string text(reinterpret_cast<const char*>(data + at + (left > 0 ? 1 : 0)), n);
        at += n + (left > 0 ? 1 : 0);
        if (kind == 1)
          builder.AddString(text.c_str());  // up to the first NUL, as a path would
        else
          builder.AddBlock(text.data(), uint32_t(text.size()));
        break;
      }
      case 3: {
        // An exchange array of the bytes given, its length word made true.
        const size_t n = left > 0 ? std::min<size_t>(data[at], left - 1) : 0;
        std::vector<uint8_t> array(std::max<size_t>(16, (n + 3) / 4 * 4), 0);
        std::memcpy(array.data(), data + at + (left > 0 ? 1 : 0), n);
        at += n + (left > 0 ? 1 : 0);
        const uint32_t length = uint32_t(array.size());
        std::memcpy(array.data() + 4, &length, 4);
        builder.AddItem(zelk::link_item::kArray, array.data());
        break;
      }
      default:
        builder.AddItem(zelk::link_item::kString, nullptr);
        break;
    }
  }
  // The standing buffer is larger than the message it holds.
  std::vector<uint8_t> message = builder.SendBuffer();
  uint32_t payload = 0;
  std::memcpy(&payload, message.data() + 4, 4);
  message.resize(std::min<size_t>(message.size(), size_t(zelk::APLLink::kHeaderBytes) + payload));
  return message;
}


// Inputs one task serves before a new one takes over: the descriptors and
// streams inputs open through it stay open.
constexpr int kInputsPerTask = 1000;

// Made anew now and then, and never destroyed at the process's end.
zelk::test::StandingLink* standing = nullptr;
zelk::APLTaskRemote* task = nullptr;
int inputsServed = 0;

void NewTask() {
  delete task;
  task = new zelk::APLTaskRemote(*frontEnd, zelk::LinkStream(), "localhost", 0);
  // The whole message is there already: a short wait tells a cut one.
  task->Link().SetPartTimeout(5);
  standing->Attach(task->Link());
  inputsServed = 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  char folder[] = "/tmp/zelk-server-requests-XXXXXX";
  if (mkdtemp(folder) == nullptr) std::abort();
  const std::string home = folder;
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
  setenv("XDG_DOCUMENTS_DIR", (home + "/Documents").c_str(), 1);
  std::filesystem::create_directories(home + "/Documents");
  std::filesystem::create_directories(home + "/lib");
  std::filesystem::create_directories(home + "/workspaces");
  frontEnd = new zelk::FrontEnd();
  frontEnd->settings.block.library1 = home + "/lib";
  frontEnd->settings.folders.workspaces = home + "/workspaces";
  standing = new zelk::test::StandingLink();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > 60000) return 0;
  std::vector<uint8_t> message;
  uint16_t code = 0;
  if (data[0] & 1) {
    message = Structured(data + 1, size - 1, code);
  } else {
    // The bytes as they stand, at least a header's worth, the header's
    // length made theirs.
    message.assign(data + 1, data + size);
    message.resize(std::max<size_t>(message.size(), zelk::APLLink::kHeaderBytes));
    const uint32_t payload = uint32_t(message.size() - zelk::APLLink::kHeaderBytes);
    if (message[8] != 0) {
      for (int i = 0; i < 4; ++i) message[4 + i] = uint8_t(payload >> (24 - 8 * i));
    } else {
      std::memcpy(message.data() + 4, &payload, 4);
    }
  }
  if (task == nullptr || ++inputsServed > kInputsPerTask) NewTask();
  // The windows' answers: the input's last bytes, up to 64 of them.
  const size_t answer = std::min<size_t>(size, data[size - 1] % 65);
  task->windowing = std::make_unique<EchoWindowing>(std::vector<uint8_t>(data + size - answer, data + size));
  if (!standing->Send(message)) {
    standing->Renew();
    return 0;
  }
  try {
    // The message is there already: nothing is waited for (an attention
    // message, which is not a request, is followed by none).
    const zelk::LinkHeader& h = task->Link().Receive(0);
    if (Served(h.code)) task->ServeServerRequest(h);
  } catch (const zelk::LinkFailure&) {
  } catch (const std::exception&) {
  }
  standing->Settle();
  return 0;
}
