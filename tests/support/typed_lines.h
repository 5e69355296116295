// Typing lines into a task that has no session, as the benchmarks do: each
// line is tokenized and run when it is one to run (definition mode consumes
// the lines of a definition).  An error leaves by its exception.
#pragma once

#include <cstdint>
#include <string>

#include "interpreter/engine/executor.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/tokenizer.h"
#include "terminal/utf8_text.h"

namespace zelk::test {

inline void TypeLine(Workspace& ws, const std::string& utf8) {
  const std::string text = Utf8LineToInternal(utf8);
  if (ProcessInputLine(ws, reinterpret_cast<const uint8_t*>(text.data()),
                       uint32_t(text.size())) == lineresult::kReady)
    ExecStateMachine(ws, xstate::kBeginLine);
}

}  // namespace zelk::test
