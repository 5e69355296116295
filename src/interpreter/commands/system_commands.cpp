// The system command entry.  Until the command table is built, it knows the
// empty command, )CLEAR and )OFF, and answers INCORRECT COMMAND to the rest.
#include "interpreter/commands/system_commands.h"

#include <array>

#include "interpreter/commands/workspace_startup.h"
#include "interpreter/engine/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_output.h"

namespace zelk {

namespace {

constexpr int kPromptWritten = 8;
constexpr int kRefused = 12;
constexpr int kCommandWordBytes = 4;

// The first four characters of a command word, folded to capitals; a shorter
// word is followed by a blank and zeros.
using CommandWord = std::array<uint8_t, kCommandWordBytes>;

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

constexpr CommandWord Word(char a, char b, char c, char d) {
  auto code = [](char x) -> uint8_t {
    return x == ' ' ? ch::kBlank : x == 0 ? 0 : uint8_t(ch::kCapitalA + (x - 'A'));
  };
  return {code(a), code(b), code(c), code(d)};
}

}  // namespace

void PrintMessage(Workspace& ws, uint16_t code) {
  ws.orU16(hdr::kExecFlags, exec::kMessageShown);
  EndOutputLine(ws);
  const std::string_view message = ErrorMessageText(code / 4);
  OutputChars(ws, reinterpret_cast<const uint8_t*>(message.data()), uint32_t(message.size()));
  OutputChar(ws, ch::kNewline);
  ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
}

int ExecuteSystemCommand(Workspace& ws, const uint8_t* text, uint32_t length) {
  uint32_t i = 1;  // past the ")"
  while (i < length && IsBlankOrTab(text[i])) ++i;
  if (i >= length) {
    PrintPrompt(ws);
    return kPromptWritten;
  }
  bool wellFormed = false;
  const CommandWord word = ReadCommandWord(text, length, i, wellFormed);
  while (i < length && IsBlankOrTab(text[i])) ++i;
  const bool noArgument = i >= length;
  if (wellFormed && noArgument) {
    if (word == Word('O', 'F', 'F', ' ')) throw EndSession{0};
    if (word == Word('C', 'L', 'E', 'A')) ClearWorkspace(ws);
  }
  PrintMessage(ws, errc::kIncorrectCommand);
  return kRefused;
}

}  // namespace zelk
