// The server's window work, done by the remote task on this machine: the
// program's windowing objects (its ⎕WI requests, the event service that
// hands the server's interpreter the handlers to run, visibility and the
// current event's object), chart windows, function keys and session
// printing.  Each is served as the task's own thread serves them for a
// local interpreter; what the server sends is copied out of the receive
// buffer before a main-thread step can use it, and every array sent back
// is checked whole before it goes.  What the task's gate refused an object
// (a file outside the allowed folders, a task of this machine, the
// clipboard, the network) is answered with an error reply of the window
// refusal status, and so is a function key the server would set or read
// when the user has not allowed it: the keys are the whole application's,
// and a key's text typed into a local session runs there.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "app/shell_window.h"
#include "base/error_codes.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "host/settings/function_key_texts.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/task_services.h"
#include "link/link_host_calls.h"
#include "platform/framework/window.h"

namespace zelk {
namespace {

// The array a service wrote is not a sound one: FILE I/O ERROR, as for a
// main-thread step that failed.
constexpr int kStepFailed = 68;
// Room for a result at first: what the link's standing buffer holds.
constexpr uint64_t kFirstRoom = APLLink::kStandingBytes - 4096;
// What a result may grow to when it does not fit: what a message may carry.
constexpr uint64_t kLargestRoom = APLLink::kDefaultLargestMessage - 4096;
// Added to a size needed when a read is asked again.
constexpr uint64_t kSizeSlack = 4096;

// Pauses and interrupt checks of the event service while the server waits
// for its answer: the pause is the task's own, an interrupt is the user's
// (which also went to the server as an attention) or the session's end.
class RemoteWaitSite final : public TaskWindowing::WaitSite {
 public:
  explicit RemoteWaitSite(APLTaskRemote& task) : task_(task) {}
  uint32_t Pause(uint32_t milliseconds) override {
    task_.Sleep(milliseconds);
    return milliseconds;
  }
  bool Interrupted() override { return task_.interruptPending || task_.sessionEndingRequested; }
  bool TakeInterrupt() override {
    const bool was = Interrupted();
    task_.interruptPending = false;
    return was;
  }

 private:
  APLTaskRemote& task_;
};

// A string item as its bytes (a null item: empty).
std::string StringItem(const APLLink& link, uint32_t index) {
  uint32_t length = 0;
  const char* text = link.GetString(index, &length);
  return text ? std::string(text, length) : std::string();
}

// An array item copied out of the receive buffer (a null item: empty).
std::vector<uint8_t> ArrayItem(const APLLink& link, uint32_t index) {
  uint32_t length = 0;
  const uint8_t* array = link.GetArray(index, &length);
  return array ? std::vector<uint8_t>(array, array + length) : std::vector<uint8_t>();
}

// A function key as the user knows it: keys 1 to 15 are F1 to F15, 16 to
// 30 the same with Shift, the rest are only numbers.
std::string FunctionKeyName(int32_t key) {
  constexpr int32_t kKeysPerLayer = 15;
  if (key >= 1 && key <= kKeysPerLayer) return "F" + std::to_string(key);
  if (key > kKeysPerLayer && key <= 2 * kKeysPerLayer) return "Shift+F" + std::to_string(key - kKeysPerLayer);
  return std::to_string(key);
}

// The question of the box when the server would set a key: the key and
// what it would type (the box shows a Return it would press, which runs
// the line in whatever session has the key).
GateQuestion FunctionKeyQuestion(const FunctionKeyTexts& texts, int32_t key) {
  std::string typed;
  FunctionKeyTextInternal(texts, key, typed);
  return {"asks to set function key " + FunctionKeyName(key) +
              " of this computer to type this in the session windows it is pressed in:",
          InternalToUtf8(typed), "Set it?"};
}

}  // namespace

bool APLTaskRemote::HoldRunningLevel(uint64_t hold, const std::vector<uint64_t>& kept) {
  // Numbers the link's integers carry.
  if (hold > uint64_t(INT32_MAX)) return false;
  serverHolds_ = {hold};
  for (const uint64_t number : kept)
    if (number != hold && number <= uint64_t(INT32_MAX)) serverHolds_.push_back(number);
  return true;
}

void APLTaskRemote::LetGoOfServerLevels(uint32_t first, bool atInputWait) {
  std::vector<uint64_t> released;
  for (uint32_t i = first; i < link_.ItemCount() && link_.ItemKind(i) == link_item::kInteger; ++i)
    released.push_back(uint64_t(uint32_t(link_.GetInt(i))));
  ReleaseLevelHoldsOnMain(released, atInputWait);
}

void APLTaskRemote::ReplyWithArray(int code, const std::vector<uint64_t>& after) {
  if (code == int(TaskServices::kRefusedElsewhere))
    return ReplyRefused(link_host_calls::kWindowRefusedStatus);
  uint32_t length = 0;
  if (code == 0) {
    // The service's array is checked before it goes: its length inside the
    // buffer, and every part of it sound for the server's checks.
    if (windowReply_.size() < xarray::kHeaderBytes) {
      code = kStepFailed;
    } else {
      std::memcpy(&length, windowReply_.data() + 4, 4);
      if (length < xarray::kHeaderBytes || length > windowReply_.size() ||
          TakeExchangeArray(windowReply_.data(), length) != ArrayConversion::kDone)
        code = kStepFailed;
    }
  }
  link_.StartReply(code == 0 ? uint64_t(length) + 64 + 8 * after.size() : 0);
  link_.AddInt(code);
  if (code == 0) {
    link_.AddItem(link_item::kArray, windowReply_.data());
    for (const uint64_t number : after) link_.AddInt(int32_t(number));
  } else {
    AddFailureReason();
  }
  Reply();
}

void APLTaskRemote::AddFailureReason() {
  // Why the object failed goes with the code, for the server's program's
  // error; a server that reads only the code passes over it.
  if (const std::string reason = TakeWindowingFailureText(); !reason.empty()) link_.AddString(reason);
}

void APLTaskRemote::ReplyRefused(int32_t status) {
  link_.StartReply();
  link_.SendError(uint32_t(status));
  link_.RetireReply();
}

bool APLTaskRemote::ServeWindowRequest(const LinkHeader& h) {
  switch (h.code) {
    case link_code::kWIGet: {
      const std::string object = StringItem(link_, 0), rest = StringItem(link_, 1),
                        member = StringItem(link_, 2);
      LetGoOfServerLevels(3, false);
      serverHolds_.clear();
      windowReply_.assign(kFirstRoom, 0);
      int code = ReadWIMember(member, object, rest, windowReply_.data(), windowReply_.size());
      // A result left for a read without names that did not fit: asked
      // again with the room it needs, when a message can carry it.
      if (code == xarray::kWsFull && wiRequest.tooSmall) {
        const uint64_t needed = uint64_t(wiRequest.sizeNeeded) + kSizeSlack;
        if (needed <= kLargestRoom) {
          windowReply_.assign(needed, 0);
          code = ReadWIMember({}, {}, {}, windowReply_.data(), windowReply_.size());
        }
      }
      ReplyWithArray(code, std::exchange(serverHolds_, {}));
      return true;
    }
    case link_code::kWISet: {
      const std::string object = StringItem(link_, 0), rest = StringItem(link_, 1),
                        member = StringItem(link_, 2);
      const std::vector<uint8_t> value = ArrayItem(link_, 3);
      LetGoOfServerLevels(4, false);
      const int code = value.empty() ? errc::kDomain
                                     : AssignWIMember(member, object, rest, value.data(), value.size());
      if (code == int(TaskServices::kRefusedElsewhere)) {
        ReplyRefused(link_host_calls::kWindowRefusedStatus);
        return true;
      }
      link_.StartReply();
      link_.AddInt(code);
      if (code != 0) AddFailureReason();
      Reply();
      return true;
    }
    case link_code::kWIEventService: {
      const int32_t subFunction = link_.GetInt(0), a2 = link_.GetInt(1), a3 = link_.GetInt(2);
      LetGoOfServerLevels(3, false);
      windowReply_.assign(kFirstRoom, 0);
      RemoteWaitSite site(*this);
      servingEvents_ = true;
      int code;
      try {
        code = WIEventService(site, subFunction, a2, a3, nullptr, 0, windowReply_.data(),
                              windowReply_.size());
      } catch (...) {
        servingEvents_ = false;
        throw;
      }
      servingEvents_ = false;
      ReplyWithArray(code);
      return true;
    }
    case link_code::kWIObjectVisible: {
      const std::string object = StringItem(link_, 0);
      windowReply_.assign(kFirstRoom, 0);
      ReplyWithArray(WIObjectIsVisible(object, windowReply_.data(), windowReply_.size()));
      return true;
    }
    case link_code::kWICurrentEventObject:
      windowReply_.assign(kFirstRoom, 0);
      ReplyWithArray(WICurrentEventObjectName(windowReply_.data(), windowReply_.size()));
      return true;
    case link_code::kOpenPendingWIObject:
      link_.StartReply();
      Reply();
      if (windowing) OpenPendingWIObject();
      return true;
    case link_code::kRequestChart: {
      const std::vector<uint8_t> data = ArrayItem(link_, 0), description = ArrayItem(link_, 1);
      const std::string title = StringItem(link_, 2);
      // The chart window asks for the index origin while the server waits
      // for this answer: it is the one the server sent.
      cachedIndexOrigin_ = link_.GetInt(3);
      const int code = OpenChart(data.empty() ? nullptr : data.data(), data.size(),
                                 description.empty() ? nullptr : description.data(),
                                 description.size(), title);
      cachedIndexOrigin_ = kNoCachedOrigin;
      link_.StartReply();
      link_.AddInt(code);
      if (code != 0) AddFailureReason();
      Reply();
      return true;
    }
    case link_code::kSetFunctionKey: {
      const int32_t key = link_.GetInt(0);
      const std::vector<uint8_t> text = ArrayItem(link_, 1);
      // The text is read into a table of its own first: an argument in
      // error is answered before anything is asked.
      FunctionKeyTexts read;
      std::string why;
      const int code = text.empty() ? errc::kDomain : StoreFunctionKeyText(read, key, text.data(), text.size(), &why);
      if (code == 0) {
        const std::string& typed = read[size_t(key - 1)];
        if (!HostCallAllowed(ServerReach::kFunctionKeys, FunctionKeyQuestion(read, key))) {
          ReplyRefused(gate_.QuestionWithdrawn() ? link_host_calls::kInterruptedStatus
                                                 : link_host_calls::kWindowRefusedStatus);
          return true;
        }
        GetFrontEnd().functionKeys[size_t(key - 1)] = typed;
      }
      link_.StartReply();
      link_.AddInt(code);
      // Why the text was refused, for the server's error report.
      if (code != 0 && !why.empty()) link_.AddString(why);
      Reply();
      return true;
    }
    case link_code::kGetFunctionKey: {
      const int32_t key = link_.GetInt(0);
      std::string internal;
      int code = FunctionKeyTextInternal(GetFrontEnd().functionKeys, key, internal);
      const GateQuestion question{"asks to read what function key " + FunctionKeyName(key) + " of this computer types.",
                                  {}, "Allow it?"};
      if (code == 0 && !HostCallAllowed(ServerReach::kFunctionKeys, question)) {
        ReplyRefused(gate_.QuestionWithdrawn() ? link_host_calls::kInterruptedStatus
                                               : link_host_calls::kWindowRefusedStatus);
        return true;
      }
      if (code == 0) {
        windowReply_.assign(xarray::kHeaderBytes + internal.size() + 8, 0);
        code = XArrayMakeBytes(windowReply_.data(), reinterpret_cast<const uint8_t*>(internal.data()),
                               uint32_t(internal.size()), int64_t(windowReply_.size()));
      }
      ReplyWithArray(code);
      return true;
    }
    case link_code::kSessionPrint: {
      const int code = link_.GetInt(0);
      FrontEnd& frontEnd = GetFrontEnd();
      const int result = frontEnd.sessionPrinting.control ? frontEnd.sessionPrinting.control(this, code)
                                                          : TaskServices::NoPrinterAnswer(code);
      link_.StartReply();
      link_.AddInt(result);
      Reply();
      return true;
    }
    default:
      return false;
  }
}

}  // namespace zelk
