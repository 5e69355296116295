// Saved images of workspaces made in a test, and a task that runs lines on a
// workspace as it stands, before and after adopting such an image.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "interpreter/engine/scripted_session.h"
#include <stdexcept>

namespace zelk::test {

// The bytes a saved workspace holds: the workspace from its base up to the
// heap top, then the stack from the stack pointer up to the stack-area end.
inline std::vector<uint8_t> SavedImage(const Workspace& ws) {
  const uint32_t heapTop = ws.u32(hdr::kHeapTop);
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  const uint32_t stackEnd = ws.u32(hdr::kWorkspaceSize);
  std::vector<uint8_t> image(ws.base(), ws.base() + heapTop);
  image.insert(image.end(), ws.base() + stackPointer, ws.base() + stackEnd);
  return image;
}

// Puts an image that passed the integrity check in place of the workspace,
// which has the size the image was saved from: the stack goes back where it
// was, and the registers that only a running statement uses start afresh.
inline void AdoptImage(Workspace& ws, std::span<const uint8_t> image) {
  uint32_t heapTop, stackPointer, stackEnd;
  std::memcpy(&heapTop, image.data() + hdr::kHeapTop, 4);
  std::memcpy(&stackPointer, image.data() + hdr::kStackPointer, 4);
  std::memcpy(&stackEnd, image.data() + hdr::kWorkspaceSize, 4);
  if (stackEnd != ws.size()) throw std::invalid_argument("image of another size");
  std::memcpy(ws.at(0, heapTop), image.data(), heapTop);
  std::memcpy(ws.at(stackPointer, stackEnd - stackPointer), image.data() + heapTop,
              stackEnd - stackPointer);
  ws.setU32(hdr::kScratchTop, 0);
  ws.setU32(hdr::kSaveStackPointer, 0);
  ws.setU8(hdr::kModeFlags, 0);
  ws.setU8(hdr::kSelectionFlags, 0);
  ws.statementCursor = {};
}

// A task whose workspace stays between runs of typed lines (UTF-8): it
// starts clear, and each Run reads its lines at the prompt through the
// task's own loop (going on after a restart of the loop) and returns the
// transcript.  An internal fault is reported as the task reports it (SYSTEM
// ERROR, then a clear workspace: `Cleared` tells) and the lines go on.
class LineTask {
 public:
  explicit LineTask(size_t blockBytes = 1 << 20, bool heapCheck = true)
      : ws_(std::make_unique<Workspace>(blockBytes, InterpreterVocabulary())) {
    ws_->services = &session_;
    ws_->heapCheck = heapCheck;
    session_.ws = ws_.get();
    RunInterpreterTask(*ws_, TaskStartSettings{});  // no lines: clears and ends
  }

  Workspace& ws() { return *ws_; }

  std::string Run(const std::vector<std::string>& lines) {
    session_.output.clear();
    for (const std::string& line : lines) session_.lines.push_back(Utf8LineToInternal(line));
    RunTaskSession(*ws_, false);
    return TranscriptOf(session_.output);
  }

  // Interrupts whatever runs at every `polls`-th poll (0: never), so that a
  // line that never ends, as a loop of a damaged function may, is suspended.
  void InterruptEvery(long polls) { session_.attentionEvery = polls; }

  // Reports an attention at each of the given polls (counted as Polls
  // counts them), as a user pressing the key then would.
  void AttentionsAtPolls(std::vector<long> polls) { session_.attentionPolls = std::move(polls); }

  // Once the output holds `text`, each of the next `count` polls reports an
  // attention: two in a row escape the traps.
  void AttentionsWhenOutputHas(const std::string& text, int count) {
    session_.attentionWhenOutputHas = Utf8LineToInternal(text);
    session_.attentions = count;
  }

  // The session ends, as a hangup ends it, once its output holds `text`.
  // The session's output is in internal characters, as the text is made.
  void EndWhenOutputHas(const std::string& text) { session_.endingWhenOutputHas = Utf8LineToInternal(text); }

  // The polls the task made so far.
  long Polls() const { return session_.polls; }

  // Whether the workspace was cleared since the task started.
  bool Cleared() const { return session_.clears != 1; }

 private:
  ScriptedSession session_;
  std::unique_ptr<Workspace> ws_;
};

}  // namespace zelk::test
