// The server task's window work, sent to the client whose windows do it:
// the program's windowing objects, charts, function keys and session
// printing.  The event service is how the program's handlers come to run
// here: the client waits for its windows' events and hands back the text
// of the handler to run, which this interpreter then runs as it would for
// windows of its own.
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/system_variables.h"
#include "link/link_host_calls.h"
#include "link/server_requests.h"
#include "server/link_step.h"
#include "server/server_task.h"

namespace zelk {
namespace {

constexpr int kDomain = 12;
constexpr int kSystemLimit = 104;
// A reply without the items its request wants: the client could not
// serve it.
constexpr int kNotAnswered = 24;
// The size the workspace's own limit puts on a value assigned to a member.
constexpr uint64_t kLargestAssignedValue = 0x7FFFF000;
// A read of a function key's text: the longest text and its header.
constexpr uint64_t kKeyTextRoom = 1024;

// A name goes as a string item: one holding a NUL could not.
bool NameCanGo(std::string_view name) { return name.find('\0') == std::string_view::npos; }

// A copy of an array of the workspace that has passed the checks the
// client makes of every array it receives; empty when it fails them.
std::vector<uint8_t> CheckedCopy(const uint8_t* array, uint64_t bytes) {
  if (array == nullptr || bytes < 16 || bytes > ServerTask::kLargestWindowValue) return {};
  uint32_t length = 0;
  std::memcpy(&length, array + 4, 4);
  if (length != bytes) return {};
  std::vector<uint8_t> copy(array, array + bytes);
  if (TakeExchangeArray(copy.data(), uint32_t(copy.size())) != ArrayConversion::kDone) return {};
  return copy;
}

}  // namespace

template <typename Items>
int ServerTask::AskWindow(uint16_t code, Items items, uint8_t* result, uint64_t room,
                          uint64_t sizeHint, bool refusalNamed) {
  ServiceTick();
  Flush();
  windowingFailure_.clear();
  // The windows made modal by levels that went without completing leave
  // the modal state: their numbers follow the request's own items.
  const bool carriesLevels =
      code == link_code::kWIGet || code == link_code::kWISet || code == link_code::kWIEventService;
  const std::vector<uint64_t> released = carriesLevels ? TakeReleasedLevelHolds(ws_) : std::vector<uint64_t>{};
  return OnLink([&] {
    link_.StartRequest(code, sizeHint + 8 * released.size());
    items();
    for (const uint64_t hold : released) link_.AddInt(int32_t(hold));
    // A request the client may hold while a person answers (a box or
    // dialog of the program's, the gate's question) is told of this
    // process's ending.
    const LinkHeader& h = link_requests::WaitsForPerson(code) ? TransactTellingAnEnding() : link_.Transact();
    NoteAttention();
    if (h.code == link_code::kErrorReply)
      return refusalNamed && h.status == uint32_t(link_host_calls::kWindowRefusedStatus)
                 ? int(kRefusedElsewhere)
                 : int(h.status);
    if (h.code != link_code::kReply || h.itemCount < 1 ||
        link_.ItemKind(0) != link_item::kInteger)
      return kNotAnswered;
    const int answer = link_.GetInt(0);
    // A failure may come with the reason the client's object gave.
    if (answer != 0 && h.itemCount >= 2 && link_.ItemKind(1) == link_item::kString) {
      uint32_t length = 0;
      const char* reason = link_.GetString(1, &length);
      if (reason != nullptr) windowingFailure_.assign(reason, length);
    }
    if (answer != 0 || result == nullptr) return answer;
    if (h.itemCount < 2 || link_.ItemKind(1) != link_item::kArray) return kNotAnswered;
    // A window the read made modal ("wait") keeps the number after the
    // array: the running level is held by it, and of the levels held
    // before only those whose numbers the client's windows keep (those
    // that follow) stay held.
    if (code == link_code::kWIGet && h.itemCount >= 3 && link_.ItemKind(2) == link_item::kInteger) {
      std::vector<uint64_t> kept;
      for (uint32_t i = 2; i < h.itemCount && link_.ItemKind(i) == link_item::kInteger; ++i)
        kept.push_back(uint64_t(uint32_t(link_.GetInt(i))));
      KeepLevelHolds(ws_, kept);
      HoldCurrentLevel(ws_, kept.front());
    }
    return link_.CopyArrayItem(1, result, room);
  });
}

std::string ServerTask::TakeWindowingFailure() { return std::exchange(windowingFailure_, std::string()); }

int ServerTask::ReadWIProperty(std::string_view member, std::string_view object, std::string_view rest,
                               uint8_t* result, uint64_t room) {
  constexpr uint64_t kLeastReadRoom = 256;
  if (room < kLeastReadRoom) return xarray::kWsFull;
  if (!NameCanGo(member) || !NameCanGo(object) || !NameCanGo(rest)) return kDomain;
  XArrayMakeEmptyMatrix(result);
  return AskWindow(
      link_code::kWIGet,
      [&] {
        link_.AddString(std::string(object));
        link_.AddString(std::string(rest));
        link_.AddString(std::string(member));
      },
      result, room, 0, true);
}

int ServerTask::AssignWIProperty(std::string_view member, std::string_view object, std::string_view rest,
                                 const uint8_t* value, uint64_t bytes) {
  if (bytes > kLargestAssignedValue || bytes > kLargestWindowValue) return kSystemLimit;
  if (!NameCanGo(member) || !NameCanGo(object) || !NameCanGo(rest)) return kDomain;
  const std::vector<uint8_t> copy = CheckedCopy(value, bytes);
  if (copy.empty()) return kDomain;
  return AskWindow(
      link_code::kWISet,
      [&] {
        link_.AddString(std::string(object));
        link_.AddString(std::string(rest));
        link_.AddString(std::string(member));
        link_.AddItem(link_item::kArray, copy.data());
      },
      nullptr, 0, copy.size() + 512, true);
}

int ServerTask::QwiCurrentEventObjectName(uint8_t* result, uint64_t room) {
  return AskWindow(link_code::kWICurrentEventObject, [] {}, result, room);
}

int ServerTask::QwiObjectIsVisible(std::string_view object, uint8_t* result, uint64_t room) {
  if (!NameCanGo(object)) return kDomain;
  return AskWindow(
      link_code::kWIObjectVisible, [&] { link_.AddString(std::string(object)); }, result, room);
}

int ServerTask::QwiEventService(int32_t subFunction, int32_t a2, int32_t a3, const uint8_t*, uint32_t,
                                uint8_t* result, uint64_t room) {
  return AskWindow(
      link_code::kWIEventService,
      [&] {
        link_.AddInt(subFunction);
        link_.AddInt(a2);
        link_.AddInt(a3);
      },
      result, room);
}

int ServerTask::TaskChartRequest(const uint8_t* data, uint64_t bytes, const uint8_t* description,
                                 uint64_t descriptionBytes, const std::string& internalName) {
  if (bytes + descriptionBytes > kLargestWindowValue) return kSystemLimit;
  const std::vector<uint8_t> chart = CheckedCopy(data, bytes);
  if (chart.empty()) return kDomain;
  std::vector<uint8_t> chartDescription;
  if (description != nullptr) {
    chartDescription = CheckedCopy(description, descriptionBytes);
    if (chartDescription.empty()) return kDomain;
  }
  std::string title;
  for (char c : internalName) {
    const uint8_t host = InternalToHostChar(uint8_t(c), pair_);
    title += char(host == 0 ? ' ' : host);
  }
  return AskWindow(
      link_code::kRequestChart,
      [&] {
        link_.AddItem(link_item::kArray, chart.data());
        link_.AddItem(link_item::kArray, chartDescription.empty() ? nullptr : chartDescription.data());
        link_.AddString(title);
        link_.AddInt(IndexOrigin(ws_));
      },
      nullptr, 0, 4096 + chart.size() + chartDescription.size());
}

int ServerTask::SetFunctionKey(int32_t key, const uint8_t* arrayImage, uint32_t bytes, std::string& reason) {
  const std::vector<uint8_t> text = CheckedCopy(arrayImage, bytes);
  if (text.empty()) return kDomain;
  const int code = AskWindow(
      link_code::kSetFunctionKey,
      [&] {
        link_.AddInt(key);
        link_.AddItem(link_item::kArray, text.data());
      },
      nullptr, 0, 0, true);
  // The client's words for a text its keys cannot type.
  if (code != 0) reason = HostTextToInternal(TakeWindowingFailure());
  return code;
}

int ServerTask::GetFunctionKey(int32_t key, std::string& internalText) {
  internalText.clear();
  std::vector<uint8_t> array(kKeyTextRoom, 0);
  const int code = AskWindow(
      link_code::kGetFunctionKey, [&] { link_.AddInt(key); }, array.data(), array.size(), 0, true);
  if (code != 0) return code;
  std::string host;
  if (const int taken = XArrayGetStringAlloc(array.data(), array.size(), host, pair_); taken != 0)
    return taken;
  for (char c : host) internalText += char(HostToInternalChar(uint8_t(c), pair_));
  return 0;
}

int ServerTask::SessionPrintControl(int code) {
  return AskWindow(link_code::kSessionPrint, [&] { link_.AddInt(code); });
}

}  // namespace zelk
