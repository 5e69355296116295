// The terminal task: session output through a line buffer, input with or
// without the line editor, attentions from SIGINT, and output capture.
#include "terminal/terminal_task.h"

#include <errno.h>
#include <histedit.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <stdexcept>
#include <string>
#include <thread>

#include "base/charset.h"
#include "base/unicode_map.h"
#include "host/exchange/host_text.h"
#include "host/files/hangup_signals.h"
#include "host/files/host_folders.h"
#include "interpreter/commands/system_error_dump.h"
#include "interpreter/commands/workspace_commands.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

constexpr uint8_t kBell = 135;
constexpr uint16_t kHostBackspace = 8;
constexpr uint16_t kFirstShown = 32;
constexpr size_t kCaptureStart = 10000;
constexpr int kNoCaptureCode = 28;  // VALUE ERROR: no capture active
constexpr uint32_t kLongestPause = 100;
// Flushing or yielding happens at most once per 12 ticks of 1/60 second.
constexpr auto kServiceInterval = std::chrono::milliseconds(200);
constexpr int kInputWaitSlice = 100;  // milliseconds
constexpr int kEndOfInput = -1;
constexpr int kInterruptedRead = -2;

// The SIGINT handler reaches the attention flag of the task that owns the
// terminal through this single pointer.  A signal handler receives no
// context, so the process keeps one lock-free pointer, set while a terminal
// task catches the signal; the handler only stores true into the flag it
// names.  It is the one piece of process-wide state, and holds no task data.
std::atomic<std::atomic<bool>*> terminalAttention{nullptr};
static_assert(std::atomic<std::atomic<bool>*>::is_always_lock_free);
static_assert(std::atomic<bool>::is_always_lock_free);

extern "C" void OnInterruptSignal(int) {
  if (std::atomic<bool>* flag = terminalAttention.load()) flag->store(true);
}

TerminalTask* TaskOf(EditLine* editor) {
  void* data = nullptr;
  el_wget(editor, EL_CLIENTDATA, &data);
  return static_cast<TerminalTask*>(data);
}

extern "C" wchar_t* EditorPromptOf(EditLine* editor) {
  return const_cast<wchar_t*>(TaskOf(editor)->EditorPrompt());
}

extern "C" int EditorReadChar(EditLine* editor, wchar_t* out) {
  return TaskOf(editor)->ReadEditorChar(out);
}

void SleepMilliseconds(uint32_t milliseconds) {
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

}  // namespace

TerminalTask::TerminalTask(Workspace& ws, const TerminalOptions& options)
    : ws_(ws), options_(options), inputWasTerminal_(isatty(options.inputFd) != 0) {
  // Room for every chunk read: the rest of a line the session has no memory
  // for is passed over without asking for more.
  inputBuffer_.reserve(kInputChunkBytes);
  if (!options_.lineEditing) return;
  editor_ = el_init("zelk", stdin, options_.output, stderr);
  history_ = history_winit();
  if (!editor_ || !history_) {
    // No line editor: read plainly, without echo (the terminal echoes).
    if (editor_) el_end(editor_);
    if (history_) history_wend(history_);
    editor_ = nullptr;
    history_ = nullptr;
    options_.lineEditing = false;
    options_.echo = false;
    return;
  }
  HistEventW event;
  history_w(history_, &event, H_SETSIZE, kHistoryLines);
  history_w(history_, &event, H_SETUNIQUE, 1);
  el_wset(editor_, EL_CLIENTDATA, this);
  el_wset(editor_, EL_EDITOR, L"emacs");
  el_wset(editor_, EL_PROMPT, EditorPromptOf);
  el_wset(editor_, EL_GETCFN, EditorReadChar);
  el_wset(editor_, EL_HIST, history_w, history_);
}

TerminalTask::~TerminalTask() {
  FlushLine(true);
  std::fflush(options_.output);
  std::atomic<bool>* mine = &attention_;
  if (catchingSignal_ && terminalAttention.compare_exchange_strong(mine, nullptr))
    signal(SIGINT, SIG_DFL);
  if (editor_) el_end(editor_);
  if (history_) history_wend(history_);
}

void TerminalTask::CatchInterruptSignal() {
  terminalAttention.store(&attention_);
  catchingSignal_ = true;
  struct sigaction action {};
  action.sa_handler = OnInterruptSignal;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls restart: output is never cut short by Ctrl-C.
  // The input wait watches the flag itself.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, nullptr);
}

void TerminalTask::WriteHostText(const std::string& utf8) {
  FlushLine(true);
  std::fputs(utf8.c_str(), options_.output);
  std::fflush(options_.output);
}

bool ParseFixedClock(const std::string& text, ClockReading& reading) {
  // Each field: its position, its digit count and its range.
  struct Field {
    size_t at;
    size_t digits;
    int low;
    int high;
  };
  constexpr Field kFields[] = {{0, 4, 1, 9999}, {5, 2, 1, 12}, {8, 2, 1, 31},
                               {11, 2, 0, 23},  {14, 2, 0, 59}, {17, 2, 0, 59}};
  constexpr char kSeparators[] = "--T::";
  constexpr size_t kSeparatorAt[] = {4, 7, 10, 13, 16};
  if (text.size() != 19 && text.size() != 23) return false;
  for (int i = 0; i < 5; ++i)
    if (text[kSeparatorAt[i]] != kSeparators[i]) return false;
  auto number = [&](size_t at, size_t digits, int& value) {
    value = 0;
    for (size_t k = at; k < at + digits; ++k) {
      if (text[k] < '0' || text[k] > '9') return false;
      value = value * 10 + (text[k] - '0');
    }
    return true;
  };
  int values[6];
  for (int i = 0; i < 6; ++i) {
    const Field& f = kFields[i];
    if (!number(f.at, f.digits, values[i]) || values[i] < f.low || values[i] > f.high) return false;
  }
  int millisecond = 0;
  if (text.size() == 23 && (text[19] != '.' || !number(20, 3, millisecond))) return false;
  const int year = values[0], month = values[1], day = values[2];
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  constexpr int kDaysInMonth[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (day > kDaysInMonth[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  reading.year = year;
  reading.month = uint8_t(month);
  reading.day = uint8_t(day);
  reading.milliseconds =
      uint32_t(((values[3] * 60 + values[4]) * 60 + values[5]) * 1000 + millisecond);
  return true;
}

bool TerminalTask::ReadFixedClock(ClockReading& reading) {
  if (!options_.fixedClock) return false;
  reading = *options_.fixedClock;
  return true;
}

// --- output --------------------------------------------------------------------------

void TerminalTask::WriteSessionChar(uint8_t ch) {
  if (Interrupted()) return;
  if (capturing_ && !SystemMessageShowing(ws_)) {
    capture_.push_back(ch);
    return;
  }
  PutChar(ch);
}

void TerminalTask::PutChar(uint8_t c) {
  outputWaiting_ = true;
  const uint16_t unicode = InternalCharToUnicode(c);
  if ((c & 0x7F) == ch::kLineFeed) {
    // To the next line, at the same column.
    const size_t column = currentLine_.size();
    FlushLine(true);
    std::fputc('\n', options_.output);
    currentLine_.clear();
    line_.assign(column, char(ch::kBlank));
    currentLine_.assign(column, char(ch::kBlank));
    return;
  }
  if (unicode == kHostBackspace) {
    FlushLine(true);
    std::fputc('\b', options_.output);
    return;
  }
  if (c == kBell) {
    FlushLine(true);
    if (options_.bell) std::fputc('\a', options_.output);
    return;
  }
  // A full buffer is written up to its trailing blanks when text follows
  // them; a run of blanks alone (a caret under a very long line) is only
  // held, so that it is not scanned again for every blank added.
  if (line_.size() >= kLineBufferSize && c != ch::kBlank) FlushTextBeforeTrailingBlanks();
  if (c == ch::kNewline) {
    while (!line_.empty() && uint8_t(line_.back()) == ch::kBlank) line_.pop_back();
    KeepSessionColumn(ws_, c);
    FlushLine(true);
    std::fputc('\n', options_.output);
    currentLine_.clear();
    return;
  }
  const uint8_t shown = unicode < kFirstShown ? ch::kBlank : c;
  KeepSessionColumn(ws_, c);
  line_ += char(shown);
  currentLine_ += char(shown);
}

void TerminalTask::FlushLine(bool toTerminal) {
  if (toTerminal && !line_.empty()) {
    const std::string utf8 = InternalToUtf8(line_);
    std::fwrite(utf8.data(), 1, utf8.size(), options_.output);
  }
  line_.clear();
}

void TerminalTask::FlushTextBeforeTrailingBlanks() {
  // Blanks at the end of what is buffered may still be trimmed by the line
  // end: keep them back until something follows them.
  const size_t end = line_.find_last_not_of(char(ch::kBlank));
  if (end == std::string::npos) return;
  const std::string utf8 = InternalToUtf8(line_.substr(0, end + 1));
  std::fwrite(utf8.data(), 1, utf8.size(), options_.output);
  line_.erase(0, end + 1);
}

void TerminalTask::FlushTaskOutput() {
  FlushLine(true);
  std::fflush(options_.output);
}

void TerminalTask::SetSessionColumn(int column) {
  // The terminal cannot edit what it has shown: typing at an earlier column
  // replaces the rest of the line.
  if (column < int(currentLine_.size())) {
    // What is still held back goes; what was written already stays shown.
    const size_t cut = currentLine_.size() - size_t(column);
    line_.resize(line_.size() > cut ? line_.size() - cut : 0);
    currentLine_.resize(size_t(column));
  }
  while (int(currentLine_.size()) < column) PutChar(ch::kBlank);
}

// --- capture ---------------------------------------------------------------------------

void TerminalTask::BeginOutputCapture() {
  capture_.clear();
  capture_.reserve(kCaptureStart);
  capturing_ = true;
}

void TerminalTask::EndOutputCapture() {
  capture_ = std::vector<uint8_t>();
  capturing_ = false;
}

int64_t TerminalTask::GetCapturedLength() {
  return capturing_ ? int64_t(capture_.size()) : -1;
}

int TerminalTask::SetFunctionKey(int32_t key, const uint8_t* arrayImage, uint32_t bytes, std::string& reason) {
  std::string why;
  const int code = StoreFunctionKeyText(functionKeys_, key, arrayImage, bytes, &why);
  if (code != 0) reason = HostTextToInternal(why);
  return code;
}

int TerminalTask::CopyCapturedOutput(uint8_t* destination) {
  if (!capturing_) return kNoCaptureCode;
  if (!capture_.empty()) std::memcpy(destination, capture_.data(), capture_.size());
  return 0;
}

// --- attentions and waiting ------------------------------------------------------------------

bool TerminalTask::SessionEnding() { return hangup::PendingSignal() != 0; }

int TerminalTask::PollInterpreter() {
  // Output written since the last service reaches the terminal within the
  // service interval.  With nothing written there is nothing to serve; with
  // output waiting the clock is read once in kPollsPerClockReading polls, not
  // at every one: the executor polls at every token it shifts.
  if (outputWaiting_ && ++pollsSinceClock_ >= kPollsPerClockReading) {
    pollsSinceClock_ = 0;
    const auto now = std::chrono::steady_clock::now();
    if (now >= nextService_) {
      FlushTextBeforeTrailingBlanks();
      std::fflush(options_.output);
      nextService_ = now + kServiceInterval;
      outputWaiting_ = false;
    }
  }
  if (HangupAttention()) return 1;
  if (!attention_.load()) return 0;
  if (!clearsOnPoll_) return 1;
  FlushTextBeforeTrailingBlanks();
  std::fflush(options_.output);
  attention_.store(false);
  return 1;
}

void TerminalTask::SetTaskInterruptClearing(bool clear) {
  clearsOnPoll_ = clear;
  if (!clear) attention_.store(false);
}

bool TerminalTask::CheckTaskInterrupt() {
  if (sessionEnding_) EndOfInput();
  return attention_.load() || HangupStopping();
}

bool TerminalTask::TaskWindowGeometry(int32_t out[3]) {
  constexpr int32_t kDefaultColumns = 80;
  winsize size{};
  const bool known = ioctl(fileno(options_.output), TIOCGWINSZ, &size) == 0 && size.ws_col > 0;
  out[0] = int32_t(currentLine_.size());
  out[1] = 0;
  out[2] = (known ? int32_t(size.ws_col) : kDefaultColumns) - 1;
  return true;
}

void TerminalTask::SaveSystemErrorDump() { WriteSystemErrorDump(ws_, LibraryZeroFolder(ws_)); }

uint32_t TerminalTask::PauseTask(uint32_t milliseconds) {
  const uint32_t pause = std::min(milliseconds, kLongestPause);
  FlushTaskOutput();
  SleepMilliseconds(pause);
  return pause;
}

void TerminalTask::SleepTask(uint32_t milliseconds) {
  FlushTaskOutput();
  SleepMilliseconds(milliseconds);
}

// --- input ---------------------------------------------------------------------------------

int TerminalTask::ReadInputByte() {
  // A line feed straight after a carriage return belongs to the same line
  // end.
  int b = NextInputByte();
  if (b == '\n' && afterCarriageReturn_) b = NextInputByte();
  afterCarriageReturn_ = b == '\r';
  return b;
}

int TerminalTask::NextInputByte() {
  if (inputPosition_ < inputBuffer_.size()) return uint8_t(inputBuffer_[inputPosition_++]);
  if (inputEnded_) return kEndOfInput;
  inputBuffer_.clear();
  inputPosition_ = 0;
  char chunk[kInputChunkBytes];
  bool outputShown = false;
  for (;;) {
    // Wait in short slices so that an attention or a hangup ends the wait
    // even when the signal interrupts no system call of this thread.
    if (Interrupted() || HangupStopping()) return kInterruptedRead;
    pollfd input{options_.inputFd, POLLIN, 0};
    const int ready = poll(&input, 1, outputShown ? kInputWaitSlice : 0);
    if (ready == 0 && !outputShown) {
      // Nothing to read yet: before waiting, everything the session has
      // written goes out, so that a program that sent a line and waits for
      // its answer has it.
      ShowOutputBeforeWaiting();
      outputShown = true;
      continue;
    }
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    const ssize_t n = read(options_.inputFd, chunk, sizeof chunk);
    if (n > 0) {
      inputBuffer_.assign(chunk, size_t(n));
      return uint8_t(inputBuffer_[inputPosition_++]);
    }
    if (n < 0 && errno == EINTR) {
      if (Interrupted() || HangupStopping()) return kInterruptedRead;
      continue;
    }
    if (NoteTerminalGone()) return kInterruptedRead;
    // The end of input typed at a terminal (Ctrl-D) ends one read: the
    // terminal reads on.  Other input that ends has ended.
    if (!inputWasTerminal_) inputEnded_ = true;
    // A hangup and the end of its input come together when whatever fed
    // the input signals and goes: the hangup is served first (the save),
    // not taken for a user who typed nothing more.
    if (HangupStopping()) return kInterruptedRead;
    return kEndOfInput;
  }
}

void TerminalTask::ShowOutputBeforeWaiting() {
  // The line being read is shown with its echo; what it begins with (a
  // prompt, or a ⍞ prompt) is shown only when lines are echoed, and its
  // blanks at the end wait for the echo, as they did.
  if (options_.echo || options_.inputIsTerminal) FlushTextBeforeTrailingBlanks();
  std::fflush(options_.output);
  outputWaiting_ = false;
}

bool TerminalTask::NoteTerminalGone() {
  // A terminal that is gone (its window closed, the line dropped) ends the
  // input as a hangup does, not as the end of typed input.
  if (!inputWasTerminal_ || isatty(options_.inputFd)) return false;
  hangup::Note(SIGHUP);
  return true;
}

bool TerminalTask::ReadPlainLine(std::string& bytes, bool& interrupted, bool& tooLong) {
  constexpr uint32_t kLineSeparatorBytes = 0xE280A8;       // U+2028 in UTF-8
  constexpr uint32_t kParagraphSeparatorBytes = 0xE280A9;  // U+2029
  bytes.clear();
  interrupted = false;
  tooLong = false;
  if (discardingLine_) {
    // The rest of a line refused before (the wait for it was interrupted)
    // goes first.
    const int end = DiscardRestOfLine();
    if (end == kInterruptedRead) {
      interrupted = true;
      return true;
    }
    if (end == kEndOfInput) return false;
    discardingLine_ = false;
  }
  uint32_t lastThree = 0;  // the last three bytes read, the latest in the low byte
  for (;;) {
    const int b = ReadInputByte();
    if (b == kInterruptedRead) {
      interrupted = true;
      return true;
    }
    if (b == kEndOfInput) return !bytes.empty() || tooLong;
    if (b == '\n' || b == '\r') return true;
    // No lead byte is a continuation byte, so these three bytes are the
    // separator whatever came before them.
    lastThree = (lastThree << 8 | uint32_t(b)) & 0xFFFFFF;
    if (lastThree == kLineSeparatorBytes || lastThree == kParagraphSeparatorBytes) {
      if (!tooLong) bytes.resize(bytes.size() - 2);
      return true;
    }
    if (tooLong) continue;
    if (bytes.size() == kLongestInputLine) {
      // Cutting the line would run a different statement: the whole line
      // is refused.
      tooLong = true;
      bytes.clear();
      bytes.shrink_to_fit();
      continue;
    }
    bool refused = false;
    try {
      bytes += char(b);
      continue;
    } catch (const std::bad_alloc&) {
      refused = true;
    } catch (const std::length_error&) {
      refused = true;
    }
    if (refused) {
      // No memory for the line: the whole of it is refused, never a part
      // run as a line of its own.  Its bytes go up to its end, and the read
      // is refused (WS FULL of the line, or of the ⍞ or ⎕ that asked).
      bytes.clear();
      bytes.shrink_to_fit();
      discardingLine_ = true;
      if (DiscardRestOfLine(lastThree) == 0) discardingLine_ = false;
      throw std::bad_alloc();
    }
  }
}

int TerminalTask::DiscardRestOfLine(uint32_t lastThree) {
  constexpr uint32_t kLineSeparatorBytes = 0xE280A8;
  constexpr uint32_t kParagraphSeparatorBytes = 0xE280A9;
  for (;;) {
    const int b = ReadInputByte();
    if (b == kInterruptedRead || b == kEndOfInput) return b;
    if (b == '\n' || b == '\r') return 0;
    lastThree = (lastThree << 8 | uint32_t(b)) & 0xFFFFFF;
    if (lastThree == kLineSeparatorBytes || lastThree == kParagraphSeparatorBytes) return 0;
  }
}

int TerminalTask::ReadEditorChar(wchar_t* out) {
  unsigned char sequence[4];
  int b = ReadInputByte();
  if (b == kInterruptedRead) return -1;
  if (b == kEndOfInput) return 0;
  // Between reads the terminal has its own modes, in which the end-of-input
  // key (Ctrl-D) typed while a line runs is kept as a NUL: once the editor
  // reads, it is that key all the same, as if typed at the editor.  Taken
  // as a NUL the editor would quote the next key, an interrupt too.
  if (b == 0 && inputWasTerminal_) b = endOfInputKey_;
  sequence[0] = uint8_t(b);
  size_t length = 1;
  if (b >= 0xC0) length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
  size_t have = 1;
  while (have < length) {
    // Only continuation bytes join the sequence; anything else is kept for
    // the next character.
    if (inputPosition_ >= inputBuffer_.size()) {
      b = ReadInputByte();
      if (b < 0) break;
      --inputPosition_;
    }
    const uint8_t next = uint8_t(inputBuffer_[inputPosition_]);
    if ((next & 0xC0) != 0x80) break;
    sequence[have++] = next;
    ++inputPosition_;
  }
  size_t used = 0;
  uint32_t codePoint = DecodeUtf8(std::string_view(reinterpret_cast<char*>(sequence), have), used);
  if (used != have) codePoint = kReplacementCharacter;
  // The line and paragraph separators end the line being edited.
  if (codePoint >= 0x80 && EndsTypedLine(codePoint)) codePoint = '\n';
  *out = wchar_t(codePoint);
  return 1;
}

bool TerminalTask::ReadEditedLine(std::string& line, bool& interrupted,
                                  std::vector<UnreadableCharacter>& unreadable) {
  interrupted = false;
  // The text already on the session line (the prompt) is the editor's prompt.
  const std::string prompt = InternalToUtf8(currentLine_);
  line_.clear();
  editorPrompt_.clear();
  for (size_t i = 0; i < prompt.size();) {
    size_t used = 0;
    editorPrompt_ += wchar_t(DecodeUtf8(std::string_view(prompt).substr(i), used));
    i += used;
  }
  std::fflush(options_.output);
  // The end-of-input key of the terminal's own modes (the editor's modes
  // have none).
  termios modes{};
  endOfInputKey_ = tcgetattr(options_.inputFd, &modes) == 0 && modes.c_cc[VEOF] != _POSIX_VDISABLE
                       ? modes.c_cc[VEOF]
                       : 0;
  int count = 0;
  const wchar_t* text = el_wgets(editor_, &count);
  if (text == nullptr || count < 0) {
    // The editor gives up at once on a terminal that went away before it
    // began (it cannot set the terminal's modes).
    NoteTerminalGone();
    if (Interrupted() || HangupStopping()) {
      interrupted = true;
      std::fputc('\n', options_.output);
      el_reset(editor_);
      return true;
    }
    return false;
  }
  std::vector<uint32_t> codePoints;
  for (int i = 0; i < count; ++i)
    if (text[i] != L'\n') codePoints.push_back(uint32_t(text[i]));
  if (!codePoints.empty()) {
    HistEventW event;
    std::wstring entry(text, size_t(count));
    if (!entry.empty() && entry.back() == L'\n') entry.pop_back();
    history_w(history_, &event, H_ENTER, entry.c_str());
  }
  line = CodePointsToInternal(codePoints.data(), codePoints.size());
  std::string typed;
  for (uint32_t codePoint : codePoints) AppendUtf8(typed, codePoint);
  unreadable = UnreadableCharacters(typed);
  return true;
}

void TerminalTask::EndOfInput() {
  // Leave the terminal at the start of a line.  A prompt is on the screen
  // only when input comes from a terminal; a pending bare prompt of piped
  // input is not shown.
  const bool onlyBlanks = std::all_of(currentLine_.begin(), currentLine_.end(),
                                      [](char c) { return uint8_t(c) == ch::kBlank; });
  if (!onlyBlanks) {
    FlushLine(true);
    std::fputc('\n', options_.output);
  } else if (options_.inputIsTerminal && !currentLine_.empty()) {
    std::fputc('\n', options_.output);
  }
  line_.clear();
  currentLine_.clear();
  std::fflush(options_.output);
  throw EndSession{};
}

std::string TerminalTask::HangupName() const {
  const std::string& saved = *WorkspaceFilesOf(ws_).continueSavedAs;
  return saved.empty() ? std::string("CONTINUE") : saved.substr(saved.rfind('/') + 1);
}

std::string TerminalTask::HangupSavedFolder() const {
  const std::string& saved = *WorkspaceFilesOf(ws_).continueSavedAs;
  return saved.substr(0, saved.rfind('/') + 1);
}

void TerminalTask::TellHowToEnd() {
  // Input that is no terminal has ended, and so has the session.  At a
  // terminal the end of input is a key (Ctrl-D), easily pressed by
  // mistake: the session, with its work, goes on and says how it ends.
  if (!inputWasTerminal_ || !isatty(options_.inputFd)) EndOfInput();
  // A terminal that gives nothing but ends, over and over, is no longer
  // one a person types at: it has gone, and its work is kept as a hangup
  // keeps it.
  if (++endsInARow_ >= kMostEndsInARow) {
    hangup::Note(SIGHUP);
    return;
  }
  const std::string ends = ")OFF ends the session and )CONTINUE saves the workspace as CONTINUE and ends it";
  // Advice that holds where the session reads: a ⎕ or ⍞ answer is the
  // program's, and a command typed there is taken as that answer or
  // refused; an interrupt stops the program where it waits, suspended.
  std::string how = "ZELK: the end of input does not end the session; ";
  switch (LineBeingRead(ws_)) {
    case LineReadKind::kImmediateExecution: how += ends; break;
    case LineReadKind::kDefinition: how += "∇ closes the definition, then " + ends; break;
    case LineReadKind::kEvaluatedInput:
      how += "the program waits for ⎕ input: an interrupt (Ctrl-C) stops it where it is, then " + ends;
      break;
    case LineReadKind::kCharacterInput:
      how += "the program waits for a line of ⍞ input: an interrupt (Ctrl-C) stops it where it is, then " + ends;
      break;
  }
  // Told on the standard error, as every message of the system's own is,
  // once the session's output so far is out.
  std::fflush(options_.output);
  std::fputc('\n', stderr);
  std::fwrite(how.data(), 1, how.size(), stderr);
  std::fputc('\n', stderr);
  std::fflush(stderr);
}

bool TerminalTask::HangupAttention() {
  if (!HangupStopping()) return false;
  return hangupAttentions_.Next();
}

bool TerminalTask::TakeHangupLine(std::string& line) {
  if (hangupLineGiven_) {
    // The save was refused (its message is in the session).  The library
    // that did not take it (a full or read-only disc) gives way to the home
    // folder, under a name no file there has, and that to a folder of the
    // user's alone made for it under the temporary folder; when none takes
    // it, the session ends all the same.  Only a save the disc did not take
    // goes elsewhere.
    TaskWorkspaceFiles& files = WorkspaceFilesOf(ws_);
    const std::string failure = files.lastSaveFailure.empty() ? "the save was refused" : files.lastSaveFailure;
    if (hangupFolder_.empty())
      hangupLibraryFailure_ = failure;
    else
      hangupFoldersRefused_.push_back({hangupFolder_, failure});
    // The private folder made for the save goes again when it took nothing.
    if (hangupFoldersTried_ == 3 && !hangupFolder_.empty()) rmdir(hangupFolder_.c_str());
    const std::string next = files.lastSaveFailure.empty() ? std::string() : NextHangupFolder();
    if (next.empty()) {
      hangupSaveFailed_ = true;
      EndOfInput();
    }
    hangupFolder_ = next;
    // The save takes a name no file there has (CONTINUE_2 ...).
    files.continueFolder = hangupFolder_;
    files.lastSaveFailure.clear();
  }
  std::string command = ")CONTINUE";
  if (ReadsDefinitionLine(ws_)) {
    // A function being defined keeps the lines typed so far: ∇ closes it
    // into the workspace, and the next read gives the save.  A definition
    // that stays open after it could never be saved.
    if (definitionClosedAtHangup_) {
      hangupSaveFailed_ = true;
      EndOfInput();
    }
    definitionClosedAtHangup_ = true;
    command = "∇";
  } else if (!ReadsImmediateExecution(ws_)) {
    return false;
  } else if (!hangupLineGiven_ && !WorkspaceHoldsWork(ws_)) {
    // A workspace with nothing in it is saved over nothing: the user's
    // earlier CONTINUE stays.
    hangupNothingToSave_ = true;
    hangupLineGiven_ = true;
    EndOfInput();
  } else {
    hangupLineGiven_ = true;
  }
  FlushLine(true);
  std::fwrite(command.data(), 1, command.size(), options_.output);
  std::fputc('\n', options_.output);
  line = Utf8LineToInternal(command);
  // An interrupt that came with the ending (Ctrl-C, then the terminal
  // closed) was for what ran before: it does not take the saving line.
  attention_.store(false);
  return true;
}

std::string TerminalTask::NextHangupFolder() {
  if (hangupFoldersTried_ == 1) {
    ++hangupFoldersTried_;
    if (const char* home = std::getenv("HOME"); home != nullptr && *home == '/') return std::string(home) + "/";
  }
  if (hangupFoldersTried_ == 2) {
    ++hangupFoldersTried_;
    std::string why;
    std::string folder = MakePrivateSaveFolder(why);
    if (folder.empty()) hangupFoldersRefused_.push_back({TemporaryFolderBase() + "/", why});
    return folder;
  }
  return {};
}

std::string TerminalTask::StartupLoadLine() {
  const std::string name = std::move(options_.startupWorkspace);
  options_.startupWorkspace.clear();
  std::string quoted = "'";
  for (char c : name) quoted += c == '\'' ? std::string("''") : std::string(1, c);
  quoted += '\'';
  if (!WorkspaceFileOpens(ws_, Utf8LineToInternal(quoted))) {
    line_.clear();
    currentLine_.clear();
    std::fflush(options_.output);
    std::fprintf(stderr, "Cannot load %s - not a valid workspace file\n", name.c_str());
    throw EndSession{1};
  }
  const std::string command = ")SLOAD " + quoted;
  FlushLine(true);
  const std::string shown = Utf8LineAsShown(command);
  std::fwrite(shown.data(), 1, shown.size(), options_.output);
  std::fputc('\n', options_.output);
  return Utf8LineToInternal(command);
}

bool TerminalTask::ReadTaskLine(std::string& line) {
  try {
    return ReadWholeTaskLine(line);
  } catch (const std::bad_alloc&) {
  } catch (const std::length_error&) {
  }
  // No memory for the line (its rest has been passed over) or for what is
  // made of it: nothing of it is given, and the prompt it followed is gone.
  line.clear();
  line.shrink_to_fit();
  line_.clear();
  currentLine_.clear();
  typedLine_.clear();
  typedLine_.shrink_to_fit();
  typedUnreadable_.clear();
  StartSessionColumn(ws_);
  throw std::bad_alloc();
}

bool TerminalTask::ReadWholeTaskLine(std::string& line) {
  line.clear();
  if (sessionEnding_) EndOfInput();
  bool interrupted = false;
  std::vector<UnreadableCharacter> unreadable;
  if (hangup::PendingSignal() != 0) {
    interrupted = !TakeHangupLine(line);
  } else if (!options_.startupWorkspace.empty()) {
    line = StartupLoadLine();
  } else if (options_.lineEditing) {
    while (!ReadEditedLine(line, interrupted, unreadable)) TellHowToEnd();
  } else {
    // From a terminal the prompt shows before typing and the terminal echoes;
    // piped input is read first and then shown after its prompt, so that
    // standard output is the session as a user would see it.
    if (options_.inputIsTerminal) FlushTaskOutput();
    std::string bytes;
    bool tooLong = false;
    while (!ReadPlainLine(bytes, interrupted, tooLong)) {
      TellHowToEnd();
      // The line being read begins again after its prompt.
      const std::string prompt = InternalToUtf8(currentLine_);
      std::fwrite(prompt.data(), 1, prompt.size(), options_.output);
      std::fflush(options_.output);
    }
    if (tooLong) {
      // The refused line stands in the session as an empty one.
      std::fprintf(stderr, "ZELK: an input line longer than %zu bytes was ignored\n",
                   kLongestInputLine);
    }
    if (interrupted && !HangupStopping()) {
      FlushLine(options_.inputIsTerminal || options_.echo);
      std::fputc('\n', options_.output);
    } else if (!interrupted) {
      line = Utf8LineToInternal(bytes);
      unreadable = UnreadableCharacters(bytes);
      if (!options_.inputIsTerminal && options_.echo) {
        FlushLine(true);
        const std::string echo = Utf8LineAsShown(bytes);
        std::fwrite(echo.data(), 1, echo.size(), options_.output);
        std::fputc('\n', options_.output);
      }
    }
  }
  // A hangup that ended the wait gives its line in place of one typed.
  if (interrupted && HangupStopping()) {
    unreadable.clear();
    interrupted = !TakeHangupLine(line);
  }
  // The session line is what stood on it before the typing (the prompt)
  // followed by what was typed, as on the window session: error carets and
  // ⍞ input count columns from its start.
  for (UnreadableCharacter& u : unreadable) u.index += currentLine_.size();
  line.insert(0, currentLine_);
  line_.clear();
  currentLine_.clear();
  std::fflush(options_.output);
  StartSessionColumn(ws_);
  if (interrupted || Interrupted()) {
    line.clear();
    typedLine_.clear();
    typedUnreadable_.clear();
    return false;
  }
  typedLine_ = line;
  typedUnreadable_ = std::move(unreadable);
  endsInARow_ = 0;
  return true;
}

bool TerminalTask::EchoTypedLine(const uint8_t* line, uint32_t length) {
  if (std::string_view(reinterpret_cast<const char*>(line), length) != typedLine_) return false;
  if (capturing_ && !SystemMessageShowing(ws_)) return false;
  if (Interrupted()) return true;
  size_t next = 0;
  for (uint32_t i = 0; i < length; ++i) {
    if (next >= typedUnreadable_.size() || typedUnreadable_[next].index != i) {
      PutChar(line[i]);
      continue;
    }
    // Not a character of the session's own: written as it was shown.
    FlushLine(true);
    const std::string& shown = typedUnreadable_[next++].shown;
    std::fwrite(shown.data(), 1, shown.size(), options_.output);
    outputWaiting_ = true;
    currentLine_ += char(line[i]);
    KeepSessionColumn(ws_, line[i]);
  }
  return true;
}

int TerminalTask::ReadTaskKey() {
  FlushTaskOutput();
  for (;;) {
    const int b = ReadInputByte();
    if (b == kEndOfInput) {
      TellHowToEnd();
      continue;
    }
    if (b == kInterruptedRead) return UnicodeToInternalChar(' ');
    if (b == '\n' || b == '\r') return ch::kNewline;
    if (b < 0x80) return UnicodeToInternalChar(uint32_t(b));
    std::string sequence(1, char(b));
    while (inputPosition_ < inputBuffer_.size() &&
           (uint8_t(inputBuffer_[inputPosition_]) & 0xC0) == 0x80 && sequence.size() < 4)
      sequence += inputBuffer_[inputPosition_++];
    size_t used = 0;
    return UnicodeToInternalChar(DecodeUtf8(sequence, used));
  }
}

}  // namespace zelk
