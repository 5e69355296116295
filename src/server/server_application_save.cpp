// The server session's workspace for an application the client builds
// (link/link_application_save.h): readied as a save readies it, copied
// whole once, and handed over in pieces.  The copy goes when its last
// piece is taken, or when the session goes on with its next line.
#include <algorithm>
#include <new>

#include "interpreter/commands/workspace_commands.h"
#include "interpreter/commands/workspace_image.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"
#include "link/link_application_save.h"
#include "server/server_task.h"

namespace zelk {

bool ServerTask::ServeApplicationSave(const LinkHeader& h) {
  using namespace link_application_save;
  if (h.code == link_code::kInputLine) {
    std::vector<uint8_t>().swap(applicationImage_);
    return false;
  }
  if (h.code != kSaveAsApplication && h.code != kImagePiece) return false;
  link_.StartReply();
  if (h.code == kSaveAsApplication) {
    std::vector<uint8_t>().swap(applicationImage_);
    int32_t code = 0;
    if (beforeSession_ || !ReadyWorkspaceImage(ws_)) {
      code = errc::kFileIo;
    } else {
      try {
        for (const auto& piece : WorkspaceImagePieces(ws_))
          applicationImage_.insert(applicationImage_.end(), piece.begin(), piece.end());
      } catch (const std::bad_alloc&) {
        std::vector<uint8_t>().swap(applicationImage_);
        code = errc::kWsFull;
      }
    }
    link_.AddInt(code);
    if (code == 0) {
      link_.AddInt(int32_t(applicationImage_.size()));
      link_.AddInt(int32_t(ws_.size() / 1024));
    }
  } else {
    const int32_t offset = link_.GetInt(0), count = link_.GetInt(1);
    if (offset < 0 || count < 0 || uint32_t(count) > kLargestPiece ||
        uint64_t(offset) + uint64_t(count) > applicationImage_.size()) {
      link_.AddInt(errc::kDomain);
    } else {
      link_.AddInt(0);
      link_.AddBlock(applicationImage_.data() + offset, uint32_t(count));
      if (uint64_t(offset) + uint64_t(count) == applicationImage_.size()) {
        // The last piece: the copy has done its work (its bytes are in the
        // reply's buffer).
        link_.Send();
        link_.RetireReply();
        std::vector<uint8_t>().swap(applicationImage_);
        return true;
      }
    }
  }
  link_.Send();
  link_.RetireReply();
  return true;
}

}  // namespace zelk
