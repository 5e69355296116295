// The workspace file layer: writing the active workspace as a file, reading
// a file into a workspace of its own and checking, converting and placing
// it there, the header probe, and the paths and messages all of them share.
// A load touches the active workspace only once the file has proved sound.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "host/files/workspace_files.h"
#include "interpreter/engine/command_entry.h"

namespace zelk {

class Workspace;
class TaskWorkspaceFiles;

// The host path of a command's file name: a name holding a path separator
// as it stands, library 99's in the home folder, any other in the folder of
// its library.  False (nothing printed) when the name cannot be a path.
bool CommandFilePath(Workspace& ws, const CommandArguments& a, std::string& path);

// Prints "io error> " and the host's text of an error number (IO ERROR: and
// the text) as a command message.
void ReportFileError(Workspace& ws, int32_t osError);

// Prints a message (internal characters) on a line of its own, marked as a
// command message.
void PrintMessageText(Workspace& ws, const std::string& text);

// What a probe of a file's header found.
enum class ProbeResult {
  kFailed,      // the message has been printed
  kNoFile,
  kLockAgrees,  // the file's lock is the key given
  kLockDiffers,  // a sound header with another lock: the file is locked
  // The lock differs and the header around it is not as a save writes it:
  // the file is damaged, not locked.
  kDamaged,
};
ProbeResult ProbeWorkspaceHeader(Workspace& ws, const std::string& path,
                                 const std::array<uint8_t, kWorkspaceKeyBytes>& key);

// Writes `image` (stamped by the caller), the active workspace or a copy of
// it, to the path through the active workspace's files: the image from the
// base up to the heap top, then the stack.  0, or 4 after the I/O error has
// been printed; the workspace and any old file are as they were after a
// failure.  `beforeRename`, when given, is asked about the written file
// before it takes the path's name (SaveWorkspaceFile).  `place`, when
// given, says how the file takes its name (SavePlace): a name another's
// file holds fails then with nothing printed, as does one whose
// `beforeRename` answered EINTR (an attention stopped its wait), which
// answers kWriteStoppedByAttention.  A file placed is noted as one the
// active workspace was saved to.
inline constexpr int kWriteStoppedByAttention = -1;
int WriteWorkspaceImage(Workspace& ws, const Workspace& image, const std::string& path,
                        const SaveBeforeRename& beforeRename = {}, SavePlace* place = nullptr);
// The active workspace itself.
inline int WriteWorkspaceImage(Workspace& ws, const std::string& path) {
  return WriteWorkspaceImage(ws, ws, path);
}

// The bytes a workspace file holds, as they lie in the active workspace:
// the image from the base up to the heap top, then the stack.
std::array<std::span<const uint8_t>, 2> WorkspaceImagePieces(const Workspace& image);

// A file read, checked and converted in a workspace of its own, ready to be
// put in place of the active one.
struct LoadedImage {
  std::unique_ptr<Workspace> memory;
};

// Reads the file at the path into a new workspace of the active one's size,
// converts the other byte order and the layouts before the current one,
// checks every object and moves the stack to the top, its state indicator
// with it, whatever size the workspace was saved from.  Null after the
// message has been printed (IO ERROR, WS INVALID and the others); the
// active workspace is untouched either way.  `library` becomes the loaded
// workspace's library number.
LoadedImage ReadWorkspaceImage(Workspace& ws, const std::string& path, int32_t library);

// The checks, conversions and layout of ReadWorkspaceImage, on `length`
// bytes of a saved image lying at the base of `image`, a workspace of the
// active one's size that has its host block: the message of a refusal
// (stored text), or null when `image` is ready to replace the active one.
// `stop`, when given, is asked as the checks work through a large image:
// true refuses it ("not loaded, the session is ending").
// The message of a load the session's ending stopped: the active workspace
// is as it was, and it is the one the ending saves.
inline constexpr char kLoadStoppedByEnding[] = "not loaded, the session is ending";

const char* PrepareLoadedImage(Workspace& image, uint32_t length, const Workspace& ws,
                               int32_t library, const std::function<bool()>& stop = {});

// Puts a loaded image in place of the active workspace, whose memory goes.
void AdoptLoadedImage(Workspace& ws, LoadedImage& image);

}  // namespace zelk
