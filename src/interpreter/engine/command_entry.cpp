// The system command entry: the command word read and looked up among the
// command rows, the one argument form the row allows read into
// CommandArguments, and the form's routine called.
#include "interpreter/engine/command_entry.h"

#include <string_view>

#include "base/charset.h"
#include "base/waits_on_others.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/host_memory.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/vocabulary.h"
#include "interpreter/engine/workspace_services.h"

namespace zelk {

namespace {

constexpr int32_t kLargestNumber = 0x7FFFFFFF;
constexpr int32_t kPathLibrary = 99;  // the one library a path may name
constexpr uint8_t kUnitK = ch::kCapitalA + ('K' - 'A');
constexpr uint8_t kUnitM = ch::kCapitalA + ('M' - 'A');
constexpr uint8_t kUnitG = ch::kCapitalA + ('G' - 'A');

bool IsPathSeparator(uint8_t c) {
  return c == ch::kColon || c == ch::kBackslash || c == ch::kSlash;
}

// Reads the command's line from after the command word.  Every reader
// answers false for a malformed argument; the caller then refuses.
class CommandReader {
 public:
  CommandReader(const uint8_t* text, uint32_t length, uint32_t at)
      : text_(text), length_(length), i_(at) {}

  bool AtEnd() const { return i_ >= length_; }
  uint8_t Peek() const { return text_[i_]; }
  void SkipBlanks() {
    while (i_ < length_ && IsBlankOrTab(text_[i_])) ++i_;
  }
  bool AtBlankOrEnd() const { return AtEnd() || IsBlankOrTab(text_[i_]); }
  // Nothing but blanks up to the end.
  bool OnlyBlanksLeft() {
    SkipBlanks();
    return AtEnd();
  }
  uint32_t position() const { return i_; }

  // Decimal digits up to a blank or the end, at most 2^31 - 1.
  bool Number(int32_t& n) {
    int64_t value = 0;
    const uint32_t start = i_;
    while (!AtBlankOrEnd()) {
      if (!IsDigit(Peek())) return false;
      value = value * 10 + (Peek() - ch::kDigitZero);
      if (value > kLargestNumber) return false;
      ++i_;
    }
    n = int32_t(value);
    return i_ != start;
  }

  // An APL name ending at a blank or the end (or at `alsoEnds`).
  bool Name(std::vector<uint8_t>& name, uint8_t alsoEnds = ch::kBlank) {
    const uint32_t start = i_;
    const int n = ReadCommandName(text_, length_, i_);
    if (n <= 0) return false;
    name.assign(text_ + start, text_ + i_);
    return AtBlankOrEnd() || Peek() == alsoEnds;
  }

  // A size: digits, then a unit K, M or G in either case, directly or after
  // one blank.  Sizes beyond 32 bits are refused, not wrapped.
  bool Size(uint32_t& size) {
    uint64_t n = 0;
    const uint32_t start = i_;
    while (!AtEnd() && IsDigit(Peek())) {
      n = n * 10 + (Peek() - ch::kDigitZero);
      if (n > 0xFFFFFFFFu) return false;
      ++i_;
    }
    if (i_ == start) return false;
    uint8_t unit = 0;
    if (!AtEnd() && IsBlankOrTab(Peek())) ++i_;
    if (!AtEnd()) unit = Peek() & 0x7F;
    uint64_t bytes = n;
    switch (unit) {
      case 0:
        break;
      case kUnitK:
        if (n > 0x1FFFFF) return false;
        bytes = n * 1024;
        break;
      case kUnitM:
        if (n > 0x800) return false;
        bytes = n * 1048576;
        break;
      case kUnitG:
        if (n > 2) return false;
        bytes = n * 1073741824;
        break;
      default:
        return false;
    }
    size = uint32_t(bytes > kLargestClearSize ? kLargestClearSize : bytes);
    return true;
  }

  // TABS: numbers separated by blanks; no 0 once there are two.
  bool NumberList(CommandArguments& a) {
    int32_t n = 0;
    if (!Number(n)) return false;
    a.number = n;
    a.numbers.push_back(n);
    while (!OnlyBlanksLeft()) {
      if (!Number(n) || n == 0 || a.number == 0) return false;
      a.numbers.push_back(n);
    }
    return true;
  }

  // The file-name form: [library] name [:key], and for EDIT [mode] name.
  bool FileName(CommandArguments& a) {
    if (IsDigit(Peek())) {
      if (!Number(a.library)) return false;
      if (a.flags & cmdflag::kEditorName) a.editMode = a.library;
      a.flags |= cmdflag::kLibraryGiven;
      if (OnlyBlanksLeft()) return (a.flags & cmdflag::kLibraryListing) != 0;
    }
    if (a.flags & cmdflag::kEditorName) {
      if (!Name(a.name)) return false;
    } else if (!PathName(a)) {
      return false;
    }
    if (OnlyBlanksLeft()) return true;
    if (a.flags & (cmdflag::kLibraryListing | cmdflag::kEditorName)) return false;
    if (Peek() == ch::kColon) {
      ++i_;
      SkipBlanks();
      const uint32_t start = i_;
      while (!AtBlankOrEnd()) {
        if (!IsDigit(Peek()) && !IsNameLetter(Peek())) return false;
        ++i_;
      }
      if (i_ != start) a.key = WorkspaceKeyBytes(text_ + start, i_ - start);
      if (OnlyBlanksLeft()) return true;
    }
    if (!(a.flags & cmdflag::kListAfterFile)) return false;
    return List(a);
  }

  // The list forms.
  bool List(CommandArguments& a) {
    const uint32_t start = i_;
    bool ok;
    if (a.flags & cmdflag::kTransferList)
      ok = TransferNames();
    else if (a.flags & cmdflag::kIndirectNames)
      ok = NamesOrIndirect();
    else
      ok = Names();
    if (!ok) return false;
    a.list.assign(text_ + start, text_ + length_);
    return true;
  }

 private:
  bool PathName(CommandArguments& a) {
    std::vector<uint8_t>& path = a.path;
    if (Peek() == ch::kQuote) {
      ++i_;
      while (!AtEnd()) {
        if (Peek() == ch::kQuote) {
          if (i_ + 1 < length_ && text_[i_ + 1] == ch::kQuote) {
            ++i_;
          } else {
            ++i_;
            break;
          }
        }
        path.push_back(Peek());
        ++i_;
        if (path.size() > size_t(kMaxCommandPath)) return false;
      }
    } else {
      const bool library = a.flags & cmdflag::kLibraryGiven;
      while (!AtBlankOrEnd() && !(library && !path.empty() && Peek() == ch::kColon)) {
        path.push_back(Peek());
        ++i_;
        if (path.size() > size_t(kMaxCommandPath)) return false;
      }
    }
    if (path.empty()) return false;
    for (uint8_t c : path)
      if (IsPathSeparator(c)) a.flags |= cmdflag::kPathGiven;
    if ((a.flags & cmdflag::kLibraryGiven) && (a.flags & cmdflag::kPathGiven) &&
        a.library != kPathLibrary)
      return false;
    if (path.size() == 1) a.listingMode = path[0];
    return true;
  }

  // Names separated by blanks.
  bool Names() {
    while (!OnlyBlanksLeft()) {
      std::vector<uint8_t> name;
      if (!Name(name)) return false;
    }
    return true;
  }

  // Names, where the first character may also be ⎕.
  bool TransferNames() {
    while (!OnlyBlanksLeft()) {
      uint32_t from = i_;
      if (Peek() == ch::kQuad) ++from;
      uint32_t at = from;
      const int n = ReadCommandName(text_, length_, at);
      if (n < 0 || (n == 0 && from == i_)) return false;
      i_ = at;
      if (!AtBlankOrEnd()) return false;
    }
    return true;
  }

  // Names, and names in parentheses that stand for the names a variable
  // holds: "(G)X" is two items.  A system name is read as an item too: the
  // command reports it as one it does not find.
  bool NamesOrIndirect() {
    while (!OnlyBlanksLeft()) {
      std::vector<uint8_t> name;
      const bool systemName = Peek() == ch::kQuad;
      if (systemName) ++i_;
      if (!systemName && Peek() == ch::kLeftParen) {
        ++i_;
        SkipBlanks();
        if (AtEnd() || ReadCommandName(text_, length_, i_) <= 0) return false;
        SkipBlanks();
        if (AtEnd() || Peek() != ch::kRightParen) return false;
        ++i_;
      } else if (!Name(name, ch::kLeftParen)) {
        return false;
      }
    }
    return true;
  }

  const uint8_t* text_;
  uint32_t length_;
  uint32_t i_;
};

// The first four characters of the command word, folded to capitals; a
// shorter word is followed by a blank and zeros.  Longer words are matched
// by their first four characters.
CommandWord ReadCommandWord(const uint8_t* text, uint32_t length, uint32_t& i, bool& wellFormed) {
  CommandWord word{};
  int n = 0;
  const uint32_t start = i;
  while (i < length && (i == start ? IsNameLetter(text[i]) : ContinuesName(text[i]))) {
    if (n < kCommandWordBytes) word[n] = FoldToCapital(text[i]);
    ++n;
    ++i;
  }
  if (n < kCommandWordBytes) word[n] = ch::kBlank;
  wellFormed = n != 0 && (i == length || IsBlankOrTab(text[i]));
  return word;
}

uint64_t Mix(uint64_t x) {
  x ^= x >> 30;
  x *= 0xBF58476D1CE4E5B9ull;
  x ^= x >> 27;
  x *= 0x94D049BB133111EBull;
  x ^= x >> 31;
  return x;
}

}  // namespace

std::array<uint8_t, kWorkspaceKeyBytes> WorkspaceKeyBytes(const uint8_t* key, uint32_t length) {
  const uint32_t used = length < uint32_t(kKeyCharactersUsed) ? length : uint32_t(kKeyCharactersUsed);
  uint64_t message = used;
  for (uint32_t i = 0; i < used; ++i) message = (message << 8) | key[i];
  // Each round adds its input back to the mixed value, so a round cannot be
  // run backwards even though Mix itself can.
  uint64_t h = 0x5A454C4B4C4F434Bull;
  for (uint32_t round = 0; round < 4096; ++round) h += Mix(h ^ message ^ (uint64_t(round) << 40));
  std::array<uint8_t, kWorkspaceKeyBytes> bytes{};
  for (int i = 0; i < kWorkspaceKeyBytes; ++i) bytes[size_t(i)] = uint8_t(h >> (56 - 8 * i));
  bytes[kWorkspaceKeyBytes - 1] &= uint8_t(~kKeyMarkerBit);
  bool zero = true;
  for (uint8_t b : bytes) zero = zero && b == 0;
  if (zero) bytes[0] = 1;
  return bytes;
}

CommandForm ReadCommandArguments(uint16_t flags, const uint8_t* text, uint32_t length,
                                 CommandArguments& a) {
  a.flags = flags;
  CommandReader in(text, length, 0);
  if (in.OnlyBlanksLeft()) return CommandForm::kBare;
  a.hasArgument = true;
  bool ok = false;
  CommandForm form = CommandForm::kOne;
  if (flags & cmdflag::kNumber) {
    ok = in.Number(a.number) && in.OnlyBlanksLeft();
  } else if (flags & cmdflag::kSize) {
    ok = in.Size(a.size);
  } else if (flags & cmdflag::kOneName) {
    ok = in.Name(a.name) && in.OnlyBlanksLeft();
  } else if (flags & cmdflag::kNameList) {
    ok = in.List(a);
    form = CommandForm::kList;
  } else if (flags & cmdflag::kNumberList) {
    ok = in.NumberList(a);
  } else {
    ok = in.FileName(a);
    if (!a.list.empty()) form = CommandForm::kList;
  }
  return ok ? form : CommandForm::kMalformed;
}

int ReadCommandName(const uint8_t* text, uint32_t length, uint32_t& i) {
  if (i >= length || !IsNameLetter(text[i])) return 0;
  const uint32_t start = i;
  while (i < length && (i == start || ContinuesName(text[i]))) ++i;
  return i - start > uint32_t(kMaxCommandName) ? -1 : int(i - start);
}

void PrintMessage(Workspace& ws, uint16_t code) {
  ws.orU16(hdr::kExecFlags, exec::kMessageShown);
  EndOutputLine(ws);
  const std::string_view message = ErrorMessageText(code / 4);
  OutputChars(ws, reinterpret_cast<const uint8_t*>(message.data()), uint32_t(message.size()));
  OutputChar(ws, ch::kNewline);
  ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
}

void PrintCommandMessage(Workspace& ws, const char* text) {
  ws.orU16(hdr::kExecFlags, exec::kMessageShown);
  EndOutputLine(ws);
  const std::string_view message = text;
  OutputChars(ws, reinterpret_cast<const uint8_t*>(message.data()), uint32_t(message.size()));
  OutputChar(ws, ch::kNewline);
  ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
}

int RefuseCommand(Workspace& ws) {
  ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
  PrintMessage(ws, errc::kIncorrectCommand);
  return command::kRefused;
}

int ExecuteSystemCommand(Workspace& ws, const uint8_t* text, uint32_t length) {
  uint32_t i = 1;  // past the ")"
  while (i < length && IsBlankOrTab(text[i])) ++i;
  if (i >= length) {
    PrintPrompt(ws);
    return command::kPromptWritten;
  }
  bool wellFormed = false;
  const CommandWord word = ReadCommandWord(text, length, i, wellFormed);
  const CommandRow* row = wellFormed ? FindCommandRow(ws.vocabulary(), word) : nullptr;
  if (row == nullptr) return RefuseCommand(ws);
  if ((row->flags & cmdflag::kNotWhileDefining) &&
      (ws.u16(hdr::kExecFlags) & exec::kDefinitionMode)) {
    PrintCommandMessage(ws, "not with open definition");
    return command::kRan;
  }
  CommandArguments arguments;
  arguments.flags = row->flags;
  CommandHandler routine = row->bare;
  if (row->flags & cmdflag::kRawText) {
    // The rest of the line as it stands after the character that ended the word.
    if (i < length) ++i;
    arguments.list.assign(text + i, text + length);
  } else {
    switch (ReadCommandArguments(row->flags, text + i, length - i, arguments)) {
      case CommandForm::kMalformed:
        return RefuseCommand(ws);
      case CommandForm::kBare:
        break;
      case CommandForm::kOne:
        routine = row->one;
        break;
      case CommandForm::kList:
        routine = row->list;
        break;
    }
  }
  if (routine == nullptr) {
    // A form the command does not have.
    PrintMessage(ws, errc::kIncorrectCommand);
    return command::kRan;
  }
  // An error inside a command is reported where it is raised and ends the
  // command; what the command had pushed goes with it, so that the prompt
  // finds the stack as the command found it.
  const uint32_t base = ws.u32(hdr::kStackPointer);
  // A wait of the command's for what another process holds (the record of
  // server-made files) hears the task's attentions.
  WorkspaceServices waits(ws);
  WaitsOnOthersScope waitsHeard(&waits);
  try {
    // Memory the system refuses to the command (a file's image, a listing,
    // a transfer text) refuses it with WS FULL, the command's put-backs done
    // as it was left.
    bool refused = true;
    int answer = command::kRefused;
    UnlessMemoryRefused([&] {
      answer = routine(ws, arguments);
      refused = false;
    }, [] {});
    if (!refused) return answer;
    if (ws.workspaceReplaced) throw RestartInterpreterLoop{};
    if (ws.putBackFailed) throw RefusedMemoryUnanswered{};
    PopEntriesTo(ws, base);
    ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
    PrintMessage(ws, errc::kWsFull);
    return command::kRefused;
  } catch (const RecoveryJump&) {
    PopEntriesTo(ws, base);
    throw;
  }
}

}  // namespace zelk
