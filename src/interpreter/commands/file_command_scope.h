// The state a file command (OUT, IN, COPY) holds while it works: attentions
// off, and the mode flag under which the transfer form reads as a file
// command's.  Both are restored on every exit, with the file-operation flag
// cleared.
#pragma once

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"

namespace zelk {

class FileCommandScope {
 public:
  explicit FileCommandScope(Workspace& ws) : ws_(ws) {
    SetInterruptMode(ws_, 0);
    ws_.orU8(hdr::kModeFlags, mode::kFileCommand);
  }
  ~FileCommandScope() {
    ws_.clearU8(hdr::kModeFlags, mode::kFileCommand);
    ws_.clearU8(hdr::kStatusFlags, status::kFileOperation);
    SetInterruptMode(ws_, int16_t(ws_.u16(hdr::kAttentionMode)));
  }
  FileCommandScope(const FileCommandScope&) = delete;
  FileCommandScope& operator=(const FileCommandScope&) = delete;

 private:
  Workspace& ws_;
};

}  // namespace zelk
