// The non-local exits of the engine.  An APL error, an interrupt, a cleared or
// loaded workspace and the end of a session all leave the code that found them
// by a C++ exception, caught where the matching recovery point is armed: the
// read-execute loop for execution and reading, the task's driver for restarts.
#pragma once

#include <cstdint>
#include <string>

namespace zelk {

enum class RecoveryPoint : uint8_t {
  Execution,  // armed by the read-execute loop around the executor
  Reading,    // armed by the loop (and execute) around the tokenizer
};

// The long jump of an error: where to go and the executor state to resume in.
struct RecoveryJump {
  RecoveryPoint point;
  int state;
};

// The workspace was cleared or replaced: the read-execute loop starts again
// from the top, with an optional pending line (⍎⎕LX after a load).
struct RestartInterpreterLoop {
  std::string pendingLine;  // internal character set
  bool endLineFirst = false;
};

// An internal inconsistency: the task's driver writes the system-error dump,
// prints SYSTEM ERROR and clears the workspace.
struct SystemErrorSignal {};

// The session ends ()OFF, end of input); the task's driver returns.
struct EndSession {
  int exitCode = 0;
};

}  // namespace zelk
