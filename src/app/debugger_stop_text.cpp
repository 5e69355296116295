// The debugger stop's texts.
#include "app/debugger_stop_text.h"

#include "base/charset.h"
#include "host/exchange/char_translation.h"

namespace zelk {

std::string DebuggerStopHeader(std::string_view functionName, int line) {
  if (functionName.empty()) return "Stopped in Execute";
  return "Stopped at " + std::string(functionName) + " line number " + std::to_string(line);
}

std::string DebuggerStopMessage(std::string_view internalText, int translationPair) {
  std::string text;
  for (char c : internalText) {
    const auto code = static_cast<uint8_t>(c);
    if (code == ch::kNewline) {
      if (text.size() + 2 > kLongestStopText) break;
      text += '\r';
      text += '\n';
      continue;
    }
    if (text.size() + 1 > kLongestStopText) break;
    text += static_cast<char>(InternalToScreenChar(code, translationPair));
  }
  return text;
}

int AnswerOfStoppedDialog(int dialogResult, bool hasStopMessage) {
  if (dialogResult == 2) return stop_answer::kSuspend;
  if (dialogResult == 3 && !hasStopMessage) return stop_answer::kGoOn;
  return hasStopMessage ? stop_answer::kSuspend : stop_answer::kDebugger;
}

}  // namespace zelk
