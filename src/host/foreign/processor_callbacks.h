// The host services that foreign code (auxiliary processors, plug-ins) may
// call back while it runs, and the task they act on.  The callback table is
// one constant table of plain functions; each call into foreign code names
// the calling task for its duration (a scope), and the callbacks act on
// that task.  Tasks run one per thread, so the calling task is the
// thread's.
#pragma once

#include <cstdint>

#include "host/foreign/host_callback_table.h"

namespace zelk {

// What foreign code reaches of the task that called it.  Every operation
// answers; none throws.
class ForeignCallTask {
 public:
  virtual ~ForeignCallTask() = default;
  // The task's workspace base, handed to processors; null once the task
  // has ended.
  virtual void* WorkspaceBase() = 0;
  virtual int TranslationPair() = 0;
  virtual int32_t PollInterpreter() = 0;
  virtual int32_t ReadTaskKey() = 0;
  virtual void WriteSessionChar(uint8_t c) = 0;
  virtual int32_t SendSessionControl(int32_t code) = 0;
  virtual int32_t SetSessionCursor(int32_t column, int32_t line) = 0;
};

// The table handed to every processor and SQL plug-in call.
const ZelkHostCallbackTable* HostCallbacks();

// Names the calling task while foreign code runs; the task named before is
// named again at the end of the scope (a processor that a processor's
// callback reached, or a second task on the same thread in a test).
class ForeignCallScope {
 public:
  explicit ForeignCallScope(ForeignCallTask& task);
  ~ForeignCallScope();
  ForeignCallScope(const ForeignCallScope&) = delete;
  ForeignCallScope& operator=(const ForeignCallScope&) = delete;

 private:
  ForeignCallTask* previous_;
};

}  // namespace zelk
