// The system command entry: the command word read and looked up among the
// command rows, the empty command, and INCORRECT COMMAND.
#include "interpreter/engine/command_entry.h"


#include "interpreter/engine/charset.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/vocabulary.h"

namespace zelk {

namespace {

// The first four characters of a command word, folded to capitals; a shorter
// word is followed by a blank and zeros.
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

}  // namespace

void PrintMessage(Workspace& ws, uint16_t code) {
  ws.orU16(hdr::kExecFlags, exec::kMessageShown);
  EndOutputLine(ws);
  const std::string_view message = ErrorMessageText(code / 4);
  OutputChars(ws, reinterpret_cast<const uint8_t*>(message.data()), uint32_t(message.size()));
  OutputChar(ws, ch::kNewline);
  ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
}

int RefuseCommand(Workspace& ws) {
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
  while (i < length && IsBlankOrTab(text[i])) ++i;
  const CommandRow* row = wellFormed ? FindCommandRow(ws.vocabulary(), word) : nullptr;
  if (row == nullptr || row->run == nullptr) return RefuseCommand(ws);
  return row->run(ws, text + i, length - i);
}

}  // namespace zelk
