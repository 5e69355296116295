// The host-call families the terminal serves.  The session has no window,
// no screen cursor, no clipboard and no print dialogs: the services that
// need them answer that they cannot be reached, everything else is the
// window application's own code.
#include <algorithm>
#include <cstdint>

#include "host/calls/system_family.h"
#include "host/exchange/exchange_arrays.h"
#include "interpreter/hostcalls/host_channel.h"
#include "terminal/terminal_task.h"

namespace zelk {

namespace {

// The clipboard's sub-functions: 1 text, 2 picture.
constexpr int32_t kClipboardText = 1;
constexpr int32_t kClipboardPicture = 2;

const HostFolders& FoldersOf(const Settings* settings) {
  static const HostFolders kNone;
  return settings != nullptr ? settings->folders : kNone;
}

}  // namespace

class TerminalSystemHost final : public SystemFamilyHost {
 public:
  TerminalSystemHost(TerminalTask& task, HostCallState& state) : task_(task), state_(state) {}

  HostCallState& State() override { return state_; }
  Settings* FrontEndSettings() override { return task_.options_.settings; }
  int TranslationPair() override { return state_.translationPair; }

  // No session window keeps keys typed ahead: the line editor reads them.
  int ReadTypeahead(uint8_t*, int64_t) override { return xarray::kDomain; }
  int ReadMouse(uint8_t*, int64_t) override { return hostcall::kNoSuchObject; }
  int ReadItemDialog(uint8_t*, int64_t) override { return hostcall::kNoSuchObject; }
  // The desktop hands the terminal no documents.
  std::vector<std::string> Documents() override { return {}; }
  bool PrintRequested() override { return false; }
  int SetProgramCursor(int32_t) override { return hostcall::kNoSuchObject; }
  int SetAplKeyboard(bool) override { return hostcall::kNoSuchObject; }
  int RunPrintDialog(bool) override { return hostcall::kNoSuchObject; }
  void SetFlag(int32_t which, uint8_t value) override {
    (which == 0 ? task_.libraryFolderFlag_ : task_.rightArrowBlankFlag_) = value;
  }

 private:
  TerminalTask& task_;
  HostCallState& state_;
};

int TerminalTask::HostFamilyRead(int32_t family, int32_t subFunction, int32_t a2, int32_t a3,
                                 const uint8_t*, uint32_t, uint8_t* result, uint64_t room) {
  HostCallState& state = HostChannelOf(ws_).host;
  const int64_t space = int64_t(std::min<uint64_t>(room, uint64_t(INT64_MAX)));
  switch (family) {
    case hostcall::kSystemFamily: {
      TerminalSystemHost host(*this, state);
      return SystemInfoService(host, subFunction, a2, a3, result, space);
    }
    case hostcall::kClipboardFamily:
      if (subFunction != kClipboardText && subFunction != kClipboardPicture)
        return hostcall::kNotOffered;
      return hostcall::kHostFailed;
    case hostcall::kFunctionKeyFamily:
      return FunctionKeysRead(functionKeys_, result, space, state.translationPair);
    case hostcall::kResourceFamily:
      return ResourceRead(programResources_, FoldersOf(options_.settings), subFunction, a2, a3,
                          result, space);
    default:
      return TaskServices::HostFamilyRead(family, subFunction, a2, a3, nullptr, 0, result, room);
  }
}

int TerminalTask::HostFamilyWrite(int32_t family, int32_t subFunction, int32_t a2, int32_t a3,
                                  const uint8_t*, uint32_t, const uint8_t* value,
                                  uint64_t bytes) {
  HostCallState& state = HostChannelOf(ws_).host;
  switch (family) {
    case hostcall::kSystemFamily: {
      FlushTaskOutput();
      TerminalSystemHost host(*this, state);
      return SystemStateService(host, subFunction, a2, a3, value, bytes);
    }
    case hostcall::kClipboardFamily:
      if (subFunction != kClipboardText && subFunction != kClipboardPicture)
        return hostcall::kNotOffered;
      return hostcall::kHostFailed;
    case hostcall::kFunctionKeyFamily:
      return FunctionKeysWrite(functionKeys_, value, bytes, state.translationPair, &state.failureReason);
    case hostcall::kResourceFamily:
      return ResourceWrite(programResources_, FoldersOf(options_.settings), subFunction, a2, a3,
                           value, bytes);
    default:
      return TaskServices::HostFamilyWrite(family, subFunction, a2, a3, nullptr, 0, value, bytes);
  }
}

}  // namespace zelk
