#include "server/server_task.h"

#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <stdexcept>

#include "base/charset.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/files/hangup_signals.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/system_variables.h"
#include "link/link_input_line.h"
#include "server/link_step.h"

namespace zelk {

namespace {

constexpr uint8_t kBellCode = 0x87;
constexpr uint8_t kHostBackspace = 8;
constexpr int kNoCaptureCode = 28;
constexpr int32_t kNoPendingWidth = -1;
// A session begun without a block is refused with WS FULL.
constexpr uint32_t kNoWorkspaceBlock = 4;

}  // namespace

ServerTask::ServerTask(Workspace& ws, APLLink& link, int translationPair)
    : ws_(ws), link_(link), pair_(translationPair) {
  line_.reserve(kOutputLine);
}

// --- before the session ---------------------------------------------------------------

bool ServerTask::AwaitSessionStart(std::optional<std::string>& startupWorkspace) {
  for (;;) {
    const LinkHeader& h = link_.Receive();
    if (h.code == link_code::kBeginSession) {
      if (!BlockForSession()) {
        link_.StartReply();
        link_.SendError(kNoWorkspaceBlock);
        link_.RetireReply();
        return false;
      }
      const char* name = link_.GetString(0);
      if (name != nullptr && *name != 0) startupWorkspace = std::string(name);
      // Item 1 is what the client says of itself; whether it is local is
      // judged from its address, never from that.
      link_.StartReply();
      link_.Send();
      link_.RetireReply();
      sessionStarted_ = true;
      return true;
    }
    if (h.code == link_code::kEndSession) {
      link_.StartReply();
      link_.Send();
      link_.RetireReply();
      return false;
    }
    DispatchClientRequest(h);
  }
}

void ServerTask::FinishSession() {
  try {
    Flush();
    link_.StartRequest(link_code::kServerEndSession);
    link_.Transact(APLLink::kDefaultPartTimeoutMs);
  } catch (const LinkFailure&) {
    // The client went first: nothing is owed to it.
  } catch (const EndSession&) {
  }
}

// --- output ----------------------------------------------------------------------------

void ServerTask::Store(uint8_t host) {
  if (line_.size() >= kOutputLine) SendOutput(false);
  line_ += char(host);
}

void ServerTask::WriteSessionChar(uint8_t ch) {
  if (Interrupted()) return;
  const bool message = (ws_.u16(hdr::kExecFlags) & exec::kMessageShown) != 0;
  if (capturing_ && !message) {
    capture_.push_back(ch);
    return;
  }
  if (message != errorOutput_) {
    Flush();
    errorOutput_ = message;
    SendControl(link_code::kErrorOutput, {message ? 1 : 0});
  }
  // The client's session window shows every character of the interpreter
  // (the screen set).
  const uint8_t host = InternalToScreenChar(ch, pair_);
  if ((ch & 0x7F) == ch::kLineFeed) {
    Flush();
    SendControl(link_code::kSessionControl, {5});
    currentLine_.assign(currentLine_.size(), char(ch::kBlank));
    return;
  }
  if (host == kHostBackspace) {
    Flush();
    SendControl(link_code::kSessionControl, {6});
    if (!currentLine_.empty()) currentLine_.pop_back();
    return;
  }
  if (ch == kBellCode) {
    Flush();
    SendControl(link_code::kSessionControl, {35});
    return;
  }
  if (ch == ch::kNewline) {
    // Blanks before a line end are not shown.
    while (!line_.empty() && line_.back() == ' ') line_.pop_back();
    KeepSessionColumn(ws_, ch);
    Store(13);
    currentLine_.clear();
    return;
  }
  KeepSessionColumn(ws_, ch);
  const bool shown = host >= 32 || kInternalCharacterSet[ch] >= 32;
  Store(shown ? host : ' ');
  currentLine_ += char(shown ? ch : ch::kBlank);
}

void ServerTask::WriteSessionTextAtCursor(const uint8_t* text, uint32_t length) {
  Flush();
  for (uint32_t i = 0; i < length; ++i) {
    const uint8_t c = text[i];
    if (line_.size() >= kOutputLine) SendOutput(true);
    if (c == ch::kNewline || c == ch::kLineFeed) {
      if (c == ch::kNewline && i + 1 < length && text[i + 1] == ch::kLineFeed) ++i;
      line_ += char(13);
      currentLine_.clear();
      continue;
    }
    line_ += char(InternalToScreenChar(c, pair_));
    currentLine_ += char(c);
  }
  Flush(true);
}

void ServerTask::Flush(bool atCursor) {
  SendOutput(atCursor);
  SettleOutput(true);
}

void ServerTask::SendOutput(bool atCursor) {
  if (line_.empty()) return;
  OnLink([&] {
    if (unansweredOutput_ >= kOutputWindow) TakeOutputReply();
    link_.StartRequest(link_code::kOutput);
    link_.AddString(line_);
    link_.AddInt(atCursor ? 1 : 0);
    line_.clear();
    // Blocks in a row go out together: with the next request, when a reply
    // is waited for, or at the next look for an attention.
    link_.Queue();
    ++unansweredOutput_;
  });
}

void ServerTask::TakeOutputReply() {
  // As long as any reply may take: the client may be showing a box.
  const LinkHeader& h = link_.Receive();
  --unansweredOutput_;
  NoteAttention();
  if (h.code != link_code::kReply && h.code != link_code::kErrorReply)
    throw LinkFailure(&link_, "protocol error: a request where an output reply was owed");
  if (h.code == link_code::kReply && h.itemCount > 0) {
    const int32_t width = link_.GetInt(0);
    if (width != kNoPendingWidth) {
      const uint16_t w = uint16_t(std::clamp(width, int32_t(sysvar::kMinPrintWidth),
                                             int32_t(sysvar::kMaxPrintWidth)));
      ws_.setU16(sysvalue::kPrintWidth, w);
      SetHostPrintWidth(ws_, w);
    }
  }
}

void ServerTask::SettleOutput(bool waiting) {
  if (unansweredOutput_ == 0) return;
  OnLink([&] {
    while (unansweredOutput_ > 0 && (waiting || link_.MessageWaiting())) TakeOutputReply();
  });
}

int ServerTask::SendControl(uint16_t code, const std::vector<int32_t>& values) {
  // Its reply is the next message only once the output's replies are read.
  SettleOutput(true);
  return OnLink([&] {
    link_.StartRequest(code);
    for (int32_t v : values) link_.AddInt(v);
    const LinkHeader& h = link_.Transact();
    NoteAttention();
    return h.code == link_code::kReply && h.itemCount > 0 ? link_.GetInt(0) : 0;
  });
}

int ServerTask::TaskTerminalControl(int code) {
  Flush();
  return SendControl(link_code::kSessionControl, {code});
}

int ServerTask::TaskSetCursor(int row, int column) {
  Flush();
  return SendControl(link_code::kSetCursor, {column, row});
}

void ServerTask::SetSessionColumn(int column) {
  Flush();
  SendControl(link_code::kSetCursor, {column, -1});
  currentLine_.resize(size_t(std::max(column, 0)), char(ch::kBlank));
}

bool ServerTask::TaskWindowGeometry(int32_t out[3]) {
  Flush();
  return OnLink([&] {
    link_.StartRequest(link_code::kGetCursorInfo);
    const LinkHeader& h = link_.Transact();
    NoteAttention();
    if (h.code != link_code::kReply || h.itemCount < 3) return false;
    for (int i = 0; i < 3; ++i) out[i] = link_.GetInt(uint32_t(i));
    return true;
  });
}

void ServerTask::NotifyWorkspaceRenamed() {
  const uint8_t length = ws_.u8(hdr::kWorkspaceName);
  std::string name;
  for (uint8_t i = 0; i < length; ++i)
    // In the screen set the client's titles and menus show, as a local
    // task's name is: the host set lacks ⍬.
    name += char(InternalToScreenChar(ws_.u8(hdr::kWorkspaceName + 1 + i), pair_));
  Flush();
  OnLink([&] {
    link_.StartRequest(link_code::kWorkspaceRenamed);
    link_.AddString(name);
    link_.Transact();
    NoteAttention();
  });
}

int ServerTask::TaskDebuggerLine(uint32_t function, uint32_t line, uint32_t third, uint32_t fourth) {
  // While this process is told to end, a stop (the interrupt the ending
  // sent, or anything that stops meanwhile) is answered by nobody: it
  // suspends without a word to the client, and the save follows.
  if (hangup::PendingSignal() != 0) return kSuspend;
  // A line reached while stepping over or to the end of a function is
  // passed by here, where the stack is: the client never hears of it.
  constexpr uint32_t kSteppedLine = 1;
  const uint32_t stackPointer = StackPointer(ws_);
  if (third == kSteppedLine && SteppingPassesLine(resumeMode_, stackPointer, lastStopStackPointer_)) return kGoOn;
  lastStopStackPointer_ = stackPointer;
  std::string name;
  if (const uint32_t token = function / 8; token != 0) {
    SymbolNameText(ws_, token);
    const uint16_t length = ws_.u16(hdr::kNumberTextLength);
    for (uint16_t i = 0; i < length; ++i) name += char(InternalToHostChar(ws_.u8(hdr::kNumberText + i), pair_));
  }
  // An error stop's message as a character vector of the interpreter's own
  // characters.
  constexpr uint32_t kErrorStop = 2;
  std::vector<uint8_t> message;
  if (third == kErrorStop) {
    if (const auto text = ErrorMessageObjectText(ws_, fourth)) {
      message.resize(16 + text->size() + 4);
      if (XArrayMakeBytes(message.data(), reinterpret_cast<const uint8_t*>(text->data()), uint32_t(text->size()),
                          int64_t(message.size())) != 0)
        message.clear();
    }
  }
  Flush();
  // The client's answer (suspend, stop in the debugger, go on) is the
  // stop's; a stop the client cannot answer suspends.
  return OnLink([&] {
    link_.StartRequest(link_code::kNotifyStopped);
    link_.AddHandle(0);
    link_.AddInt(int32_t(line));
    link_.AddInt(int32_t(third));
    link_.AddItem(link_item::kArray, message.empty() ? nullptr : message.data());
    link_.AddString(name);
    const LinkHeader& h = TransactTellingAnEnding();
    if (h.code != link_code::kReply || h.itemCount < 1) return kSuspend;
    const int32_t answer = link_.GetInt(0);
    return answer == kDebugger || answer == kGoOn ? int(answer) : kSuspend;
  });
}

// --- capture ----------------------------------------------------------------------------

void ServerTask::BeginOutputCapture() {
  capture_.clear();
  capturing_ = true;
}

void ServerTask::EndOutputCapture() {
  capture_ = std::vector<uint8_t>();
  capturing_ = false;
}

int64_t ServerTask::GetCapturedLength() { return capturing_ ? int64_t(capture_.size()) : -1; }

int ServerTask::CopyCapturedOutput(uint8_t* destination) {
  if (!capturing_) return kNoCaptureCode;
  if (!capture_.empty()) std::memcpy(destination, capture_.data(), capture_.size());
  return 0;
}

// --- input -------------------------------------------------------------------------------

bool ServerTask::ReadTaskLine(std::string& line) {
  line.clear();
  if (sessionEnding_) throw EndSession{};
  // The attentions of an ending have brought the session to this read:
  // the line the client gives now is its save, and runs.
  if (hangup::PendingSignal() != 0) attention_ = false;
  // At the prompt (of immediate execution, or of a function being defined)
  // nothing runs that an attention come before the line could be meant
  // for: the client sent it while what ran before was still running, and
  // it reached this end only once that had stopped.  Only an attention on
  // the line itself (the client's interrupted line, which holds nothing)
  // interrupts the read: a line given now runs, the save of an ending with
  // it.  A ⎕ or ⍞ read is interrupted by an attention that came while the
  // program ran up to it.
  const bool atPrompt = ReadsImmediateExecution(ws_) || ReadsDefinitionLine(ws_);
  Flush();
  // The windows made modal by levels that went without completing leave
  // the modal state before the session waits: their numbers go with the
  // request.
  const std::vector<uint64_t> released = TakeReleasedLevelHolds(ws_);
  bool refused = false;
  OnLink([&] {
    link_.StartRequest(link_code::kReadLine, 8 * released.size());
    for (const uint64_t hold : released) link_.AddInt(int32_t(hold));
    link_.Transact();
    NoteAttention();
    hangupAskedThisLine_ = false;
    for (;;) {
      const LinkHeader& h = ReceiveWhileAwaitingLine();
      if (h.code == link_code::kEndSession) EndFromClient();
      if (h.code != link_code::kInputLine) {
        DispatchClientRequest(h);
        continue;
      }
      if (atPrompt) attention_ = false;
      NoteAttention();
      std::string_view text;
      if (GetInputLine(link_, text) && text.size() < kInputLineBytes) {
        try {
          line.assign(text);
        } catch (const std::bad_alloc&) {
          refused = true;
        } catch (const std::length_error&) {
          refused = true;
        }
        if (refused) {
          // No memory for the line: the client has its answer, and none of
          // the line runs.
          line.clear();
          line.shrink_to_fit();
          link_.StartReply();
          link_.SendError(errc::kWsFull);
          link_.RetireReply();
          return;
        }
        resumeMode_ = link_.GetInt(0);
        link_.StartReply();
        link_.Send();
        link_.RetireReply();
      } else {
        // Never a cut line: a line too long, or a request without one, runs
        // nothing.
        link_.StartReply();
        link_.SendError(errc::kLength);
        link_.RetireReply();
      }
      return;
    }
  });
  currentLine_.clear();
  StartSessionColumn(ws_);
  // WS FULL of the line, or of the ⍞ or ⎕ that asked for it.
  if (refused) throw std::bad_alloc();
  if (Interrupted()) {
    line.clear();
    attention_ = false;
    return false;
  }
  // A line the client's debugger submitted to step runs with the step
  // flag: the interpreter then reports each line it reaches.
  constexpr uint8_t kStepBeforeNextLine = 0x01;
  ws_.setU8(hdr::kStepFlags, resumeMode_ != 0 ? kStepBeforeNextLine : 0);
  return true;
}

int ServerTask::ReadTaskKey() {
  Flush();
  if (attention_) {
    attention_ = false;
    return 3;
  }
  return OnLink([&] {
    link_.StartRequest(link_code::kReadKey);
    const LinkHeader& h = TransactTellingAnEnding();
    return h.code == link_code::kReply && h.itemCount > 0 ? link_.GetInt(0) : 3;
  });
}

std::string ServerTask::GetTaskCurrentLine() {
  Flush();
  return OnLink([&] {
    link_.StartRequest(link_code::kGetCurrentLine);
    const LinkHeader& h = link_.Transact();
    NoteAttention();
    const char* text = h.code == link_code::kReply && h.itemCount > 0 ? link_.GetString(0) : nullptr;
    return text != nullptr ? std::string(text) : currentLine_;
  });
}

const LinkHeader& ServerTask::ReceiveWhileAwaitingLine() {
  constexpr int kLookUpMs = 200;
  for (;;) {
    if (hangup::PendingSignal() != 0 && !hangupAskedThisLine_) {
      // The client is asked once for each line awaited: a ⎕ read it
      // interrupts comes back as the prompt's read, asked again.
      hangupAskedThisLine_ = true;
      if (ReadsImmediateExecution(ws_) || ReadsDefinitionLine(ws_)) hangupAskedAtPrompt_ = true;
      link_.SendAttention();
    }
    if (link_.Buffered()) break;
    pollfd p{link_.Socket(), POLLIN, 0};
    if (poll(&p, 1, kLookUpMs) > 0) break;
  }
  return link_.Receive();
}

const LinkHeader& ServerTask::TransactTellingAnEnding() {
  link_.Send();
  EndingWatch watch;
  return ReceiveTellingAnEnding(watch);
}

const LinkHeader& ServerTask::ReceiveTellingAnEnding(EndingWatch& watch) {
  constexpr int kLookUpMs = 200;
  // A reply this late waits for a person: the client holds a box or
  // dialog of the program's, its editor, its stopped dialog.  (An attention
  // the client finds while it serves a request that only takes a while
  // asks it to save the session as well: it stops the program and saves
  // it at its prompt.)
  constexpr auto kPersonWaits = std::chrono::seconds(1);
  for (;;) {
    if (hangup::PendingSignal() != 0 && !watch.told && std::chrono::steady_clock::now() - watch.sent >= kPersonWaits) {
      watch.told = true;
      link_.SendAttention();
    }
    if (link_.Buffered()) break;
    pollfd p{link_.Socket(), POLLIN, 0};
    if (poll(&p, 1, kLookUpMs) > 0) break;
  }
  return link_.Receive();
}

[[noreturn]] void ServerTask::EndFromClient() {
  link_.StartReply();
  link_.Send();
  link_.RetireReply();
  throw EndSession{};
}

void ServerTask::SendPartialOutputWhenDue() {
  if (line_.empty()) {
    partialOutputSince_.reset();
    return;
  }
  const auto now = std::chrono::steady_clock::now();
  if (!partialOutputSince_) {
    partialOutputSince_ = now;
    return;
  }
  if (now - *partialOutputSince_ < std::chrono::milliseconds(kPartialOutputMs)) return;
  partialOutputSince_.reset();
  SendOutput(false);
  OnLink([&] { link_.SendQueued(); });
}

// --- attention ---------------------------------------------------------------------------

void ServerTask::ServiceTick() {
  OnLink([&] { link_.SendQueued(); });
  // Replies already here are read first: an attention between them rides
  // on the reply after it.  Only once none is owed can a message be an
  // attention of its own.
  SettleOutput(false);
  if (unansweredOutput_ > 0) return;
  OnLink([&] {
    if (link_.PollAttention()) attention_ = true;
  });
  if (HangupAttention()) attention_ = true;
  // Every block is answered: output kept back short of one goes once it
  // has waited a while.
  if (!attention_) SendPartialOutputWhenDue();
}

bool ServerTask::HangupAttention() {
  if (hangup::PendingSignal() == 0 || hangupAskedAtPrompt_) return false;
  return hangupAttentions_.Next();
}

bool ServerTask::SessionEnding() { return hangup::PendingSignal() != 0; }

int ServerTask::PollInterpreter() {
  if (++polls_ >= kPollsPerAttentionCheck) {
    polls_ = 0;
    ServiceTick();
  }
  if (!attention_) return 0;
  if (!clearsOnPoll_) return 1;
  line_.clear();
  attention_ = false;
  return 1;
}

void ServerTask::SetTaskInterruptClearing(bool clear) {
  clearsOnPoll_ = clear;
  if (!clear) attention_ = false;
}

bool ServerTask::CheckTaskInterrupt() {
  if (sessionEnding_) throw EndSession{};
  ServiceTick();
  return attention_;
}

void ServerTask::SleepTask(uint32_t milliseconds) {
  Flush();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
  for (;;) {
    ServiceTick();
    if (attention_) return;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        end - std::chrono::steady_clock::now());
    if (left.count() <= 0) return;
    // Woken by whatever the client sends (an attention), else at the end.
    if (!link_.Buffered()) {
      pollfd p{link_.Socket(), POLLIN, 0};
      poll(&p, 1, int(left.count()));
    }
  }
}

uint32_t ServerTask::PauseTask(uint32_t milliseconds) {
  const auto start = std::chrono::steady_clock::now();
  SleepTask(std::min(milliseconds, kLongestPause));
  const auto slept = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return uint32_t(std::min<int64_t>(slept.count(), milliseconds));
}

// --- the client's requests -----------------------------------------------------------

void ServerTask::DispatchClientRequest(const LinkHeader& h) {
  if (ServeWorkspaceSize(h) || ServeApplicationSave(h)) return;
  link_.StartReply();
  switch (h.code) {
    case link_code::kBeginSession:
    case link_code::kInputLine:
      // Outside their waits they are only answered.
      break;
    case link_code::kEndSession:
      EndFromClient();
    case link_code::kWorkspaceHasContents:
      link_.AddInt(WorkspaceHoldsWork(ws_) ? 1 : 0);
      break;
    case link_code::kGetState:
      link_.AddInt(int32_t(int16_t(ws_.u16(hdr::kExecFlags))));
      break;
    case link_code::kGetPrintWidth:
      link_.AddInt(PrintWidth(ws_));
      break;
    case link_code::kSetPrintWidth: {
      const uint16_t w = uint16_t(std::clamp(link_.GetInt(0), int32_t(sysvar::kMinPrintWidth),
                                             int32_t(sysvar::kMaxPrintWidth)));
      ws_.setU16(sysvalue::kPrintWidth, w);
      SetHostPrintWidth(ws_, w);
      break;
    }
    case link_code::kGetIndexOrigin:
      link_.AddInt(IndexOrigin(ws_));
      break;
    case link_code::kGetTimeFormat:
      link_.AddInt(TimeFormatCode(ws_, hdr::kTimeFormat));
      break;
    default:
      if (ServeWorkspaceQuery(h)) return;
      // A request this server does not know (the workspace size and the
      // application saves are served above, the workspace queries just
      // here): a NONCE ERROR, never a silent success.
      link_.SendError(kLinkNotServed);
      link_.RetireReply();
      return;
  }
  link_.Send();
  link_.RetireReply();
}

}  // namespace zelk

namespace zelk {

// --- host services done by the client -----------------------------------------------------

const LinkHeader* ServerTask::AskHost(uint16_t code, const std::function<void(APLLink&)>& items,
                                      bool tick, bool& attention) {
  if (tick) ServiceTick();
  Flush();
  SettleOutput(true);
  return OnLink([&]() -> const LinkHeader* {
    link_.StartRequest(code);
    items(link_);
    const LinkHeader& h = TransactTellingAnEnding();
    attention = link_.AttentionFlag();
    NoteAttention();
    return h.code == link_code::kReply ? &h : nullptr;
  });
}

const ServerTask::ClientHostData& ServerTask::ClientHost() {
  if (clientHostAsked_) return clientHost_;
  clientHostAsked_ = true;
  AskClientHost(clientHost_);
  return clientHost_;
}

bool ServerTask::ClientHostNow() {
  if (!ClientHost().known) return false;
  ClientHostData now;
  if (!AskClientHost(now)) return false;
  clientHost_ = std::move(now);
  return true;
}

bool ServerTask::AskClientHost(ClientHostData& data) {
  bool attention = false;
  const LinkHeader* h = AskHost(link_code::kClientInformation, [](APLLink&) {}, false, attention);
  constexpr uint32_t kItems = 13;  // ten libraries, Documents, separator, system
  if (h == nullptr || h->itemCount < kItems) return false;
  for (uint32_t i = 0; i < kItems; ++i)
    if (link_.ItemKind(i) != link_item::kString) return false;
  auto text = [&](uint32_t i) {
    const char* t = link_.GetString(i);
    return std::string(t != nullptr ? t : "");
  };
  for (size_t i = 0; i < 10; ++i) data.libraries[i] = text(uint32_t(i));
  data.documents = text(10);
  const std::string separator = text(11);
  data.separator = separator.empty() ? '/' : separator[0];
  data.system = text(12);
  data.known = true;
  return true;
}

}  // namespace zelk
