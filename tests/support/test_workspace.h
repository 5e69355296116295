// A clear workspace for unit tests, with a helper that runs code which may
// raise an APL error and reports the error code it raised.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"

namespace zelk::test {

constexpr size_t kTestBlockBytes = 512 * 1024;

inline std::unique_ptr<Workspace> MakeClearWorkspace(size_t blockBytes = kTestBlockBytes) {
  auto ws = std::make_unique<Workspace>(blockBytes, InterpreterVocabulary());
  LayOutTask(*ws, TaskStartSettings{});
  BuildClearWorkspace(*ws);
  return ws;
}

// Runs `body`; returns the APL error code it raised (0 when it returned, -1
// for SYSTEM ERROR).
inline int RaisedCode(Workspace& ws, const std::function<void()>& body) {
  try {
    body();
  } catch (const RecoveryJump&) {
    return ws.u16(hdr::kErrorCode);
  } catch (const SystemErrorSignal&) {
    return -1;
  }
  return 0;
}

}  // namespace zelk::test
