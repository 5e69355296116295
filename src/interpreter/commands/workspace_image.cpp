// Workspace files: the image written in two pieces (heap, then stack), and
// read into a workspace of its own where it is checked, converted and laid
// out before it replaces the active one.
#include "interpreter/commands/workspace_image.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <new>
#include <stdexcept>

#include "base/charset.h"
#include "host/exchange/host_error_text.h"
#include "host/exchange/host_text.h"
#include "host/files/hangup_signals.h"
#include "interpreter/commands/workspace_byte_order.h"
#include "interpreter/commands/workspace_old_layout.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/stack_relocation.h"
#include "interpreter/engine/state_indicator.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/workspace_check.h"
#include "interpreter/engine/workspace_startup.h"

namespace zelk {

namespace {

constexpr int kImmediateFrameBytes = 12;
constexpr int kShortNameCharacters = 11;
constexpr int kResultRegisterBytes = 6;

// The messages of a refused load, as stored (small letters show as
// capitals, > as a colon, " as a right parenthesis, _ as a minus).
constexpr char kTooLarge[] = "io error> workspace too large";
constexpr char kNotRecognized[] = "file format not recognized";
constexpr char kInvalid[] = "ws invalid";

constexpr char kOldWithSi[] = "ws was saved with \"si _ cannot convert to new format";

std::string Ascii(const char* text) { return std::string(text); }

// The ⎕FC, ⎕PR and ⎕CS records that a workspace saved before they existed
// lacks, as a clear workspace has them but for ⎕PR, which is a blank.
void FillMissingRecords(Workspace& image) {
  constexpr uint16_t kFirst = 7;  // ⎕FC, then ⎕PR and ⎕CS
  constexpr uint32_t kValues[3] = {0, ' ', 7};
  for (uint16_t i = 0; i < 3; ++i) {
    const int64_t record = sysvar::RecordOffset(uint16_t(kFirst + i));
    image.setU32(record + symrec::kNameWord, sysvar::FixedRecordNameWord(uint16_t(kFirst + i)));
    image.setU32(record + symrec::kValue, kValues[i]);
    image.setU8(record + symrec::kKind, symkind::kFixedSystemVariable);
    image.setU8(record + symrec::kNameLength, 3);
    image.setU16(record + symrec::kReferences, 0);
    image.setU32(record + symrec::kLastWord, 0);
  }
}

// What a loaded image takes from the task and what no saved image may carry
// into the session: the print width and time format of the host, the
// library loaded from, no step pending, no result, no immediate-execution
// control structure, the registers of a running statement, errors handed to
// a caller only where a function level is there, and the address
// slots and thresholds of this task.
void SettleLoadedImage(Workspace& image, const Workspace& ws, int32_t library) {
  image.setU16(sysvalue::kPrintWidth, ws.u16(host::kPrintWidth));
  image.setU16(hdr::kTimeFormat, ws.u16(host::kTimeFormat));
  image.setU8(hdr::kStepFlags, 0);
  image.setI32(hdr::kLibraryNumber, library);
  std::memset(image.at(hdr::kResultRegister, kResultRegisterBytes), 0, kResultRegisterBytes);
  if (image.u8(hdr::kImmediateFrame) == localentry::kControlSlot)
    ReleaseFrameObject(image, uint32_t(hdr::kImmediateFrame));
  std::memset(image.at(hdr::kImmediateFrame, kImmediateFrameBytes), 0, kImmediateFrameBytes);
  image.setU32(hdr::kScratchTop, 0);
  image.setU32(hdr::kSaveStackPointer, 0);
  image.setU8(hdr::kModeFlags, 0);
  image.setU8(hdr::kSelectionFlags, 0);
  image.clearU8(hdr::kStatusFlags, status::kFileOperation);
  // Without a function level the session level runs, which has no caller to
  // hand its errors to; nor has it once the levels end, when it takes back
  // the flags the oldest frame saved.
  if (!FunctionFramesExist(image)) image.clearU16(hdr::kExecFlags, exec::kErrorsToCaller);
  int64_t oldest = -1;
  for (uint32_t link = image.u32(hdr::kSiHead); image.u32(link) != 0; link = image.u32(link)) oldest = link;
  if (oldest >= 0) image.clearU16(oldest - siframe::kBodyBytes + siframe::kExecFlags, exec::kErrorsToCaller);
  StoreAddressSlots(image);
  ForgetSpareRoom(image);
  SetCompactionThreshold(image);
}

// Checks and converts an image read into `image` (`length` bytes at its
// base; an old-layout image's length changes as it is converted).  Returns
// the message of a refusal, or null.
const char* ValidateImage(Workspace& image, uint32_t& length, const Vocabulary& vocabulary,
                          const std::function<bool()>& stop) {
  if (IsOldFormatImage(image.at(0, length), length)) {
    if (OldStateIndicatorDepth(image.at(0, length)) != 0) return kOldWithSi;
    if (!ConvertOldFormatWorkspace(image.at(0, image.size()), image.size(), length)) return kInvalid;
  }
  if (length < uint32_t(hdr::kUserRecords)) return kInvalid;
  const uint32_t ioName = image.u32(sysvar::RecordOffset(1) + symrec::kNameWord);
  const uint32_t expected = sysvar::FixedRecordNameWord(1);
  if (ioName != expected) {
    if (ioName != __builtin_bswap32(expected)) return kInvalid;
    const char* refusal = SwapWorkspaceImage(image.at(0, length), length);
    if (refusal != nullptr) return refusal;
  }
  constexpr uint16_t kFormatCharacters = 7;  // ⎕FC's record
  if (image.u8(sysvar::RecordOffset(kFormatCharacters) + symrec::kNameLength) == 0) {
    const uint32_t stackPointer = image.u32(hdr::kStackPointer);
    const uint32_t stackEnd = image.u32(hdr::kWorkspaceSize);
    if (stackEnd > stackPointer && stackEnd - stackPointer > 4) return kOldWithSi;
    FillMissingRecords(image);
  }
  const IntegrityCheck check = CheckWorkspaceImage({image.at(0, length), length}, vocabulary, stop);
  if (check.test == IntegrityTest::kStopped) return kLoadStoppedByEnding;
  if (!check.passed()) return kInvalid;
  return nullptr;
}

// Whether the short name beside the lock is as a save writes it: the
// characters of a file name (each one the host can spell), then blanks to
// the end of the field.  A lock is any 8 bytes, so a differing lock alone
// cannot tell a locked file from a damaged one; the bytes around it can.
bool ShortNameIsSound(const uint8_t* probe) {
  const uint8_t length = probe[hdr::kShortName];
  if (length == 0 || length > kShortNameCharacters) return false;
  const uint8_t* name = probe + hdr::kShortName + 1;
  for (int i = length; i < kShortNameCharacters; ++i)
    if (name[i] != ch::kBlank) return false;
  std::string host;
  return InternalToHostText(name, length, host);
}

}  // namespace

bool CommandFilePath(Workspace& ws, const CommandArguments& a, std::string& path) {
  std::string name;
  if (a.path.empty() || !InternalToHostText(a.path.data(), a.path.size(), name)) return false;
  const LibraryFolders folders = WorkspaceFilesOf(ws).Folders();
  // A tilde name is the file last loaded or saved, or one beside it.
  if (name.starts_with('~') && !(a.flags & cmdflag::kLibraryGiven)) {
    bool matched = false;
    path = ExpandTildeName(name, folders, matched);
    return true;
  }
  if (a.flags & cmdflag::kPathGiven) {
    path = name;
    return true;
  }
  std::string folder = LibraryToPath(a.library, folders);
  if (!folder.empty() && folder.back() != '/') folder += '/';
  path = folder + name;
  return true;
}

void PrintMessageText(Workspace& ws, const std::string& text) {
  const bool shown = (ws.u16(hdr::kExecFlags) & exec::kMessageShown) != 0;
  ws.orU16(hdr::kExecFlags, exec::kMessageShown);
  EndOutputLine(ws);
  OutputChars(ws, reinterpret_cast<const uint8_t*>(text.data()), uint32_t(text.size()));
  OutputChar(ws, ch::kNewline);
  if (!shown) ws.clearU16(hdr::kExecFlags, exec::kMessageShown);
}

void ReportFileError(Workspace& ws, int32_t osError) {
  // The system had no memory for the file's work: memory refused, WS FULL
  // of the command with the workspace as it was, not a fault of the file.
  if (osError == ENOMEM) throw std::bad_alloc();
  PrintMessageText(ws, Ascii("io error> ") +
                           HostTextToInternal(WorkspaceFilesOf(ws).calls().ErrorText(osError)));
}

ProbeResult ProbeWorkspaceHeader(Workspace& ws, const std::string& path,
                                 const std::array<uint8_t, kWorkspaceKeyBytes>& key) {
  uint8_t* probe = ws.at(host::kHeaderProbe, int64_t(kWorkspaceProbeBytes));
  int32_t osError = 0;
  switch (ProbeWorkspaceFile(WorkspaceFilesOf(ws).calls(), path, kWorkspaceProbeBytes, probe,
                             osError)) {
    case wsfile::kDone:
      if (std::memcmp(probe + hdr::kLock, key.data(), key.size()) == 0) return ProbeResult::kLockAgrees;
      return ShortNameIsSound(probe) ? ProbeResult::kLockDiffers : ProbeResult::kDamaged;
    case wsfile::kNotFound:
      return ProbeResult::kNoFile;
    case wsfile::kNotWorkspace:
      PrintMessageText(ws, Ascii(kNotRecognized));
      return ProbeResult::kFailed;
    default:
      ReportFileError(ws, osError);
      return ProbeResult::kFailed;
  }
}

std::array<std::span<const uint8_t>, 2> WorkspaceImagePieces(const Workspace& image) {
  const uint32_t heapTop = image.u32(hdr::kHeapTop);
  const uint32_t stackPointer = image.u32(hdr::kStackPointer);
  const uint32_t stackEnd = image.u32(hdr::kWorkspaceSize);
  // The file holds the stack right after the heap: written from where each
  // lies, the workspace is never moved for the write.
  return {std::span<const uint8_t>(image.at(0, heapTop), heapTop),
          std::span<const uint8_t>(image.at(stackPointer, stackEnd - stackPointer),
                                   stackEnd - stackPointer)};
}

int WriteWorkspaceImage(Workspace& ws, const Workspace& image, const std::string& path,
                        const SaveBeforeRename& beforeRename, SavePlace* place) {
  const auto pieces = WorkspaceImagePieces(image);
  int32_t osError = 0;
  TaskWorkspaceFiles& files = WorkspaceFilesOf(ws);
  SavePlace own;
  if (place == nullptr) place = &own;
  if (SaveWorkspaceFile(files.calls(), path, pieces, osError, beforeRename, place) == wsfile::kDone) {
    files.lastSaveFailure.clear();
    files.NoteOwnFile(place->placed);
    return 0;
  }
  // Another's file under the name: the caller tries another name.
  if (place->nameTaken) return 4;
  // The note before the rename stopped waiting for the record of
  // server-made files at an attention: the caller says INTERRUPT.
  if (beforeRename && osError == EINTR) return kWriteStoppedByAttention;
  files.lastSaveFailure = files.calls().ErrorText(osError);
  ReportFileError(ws, osError);
  return 4;
}

LoadedImage ReadWorkspaceImage(Workspace& ws, const std::string& path, int32_t library) {
  LoadedImage loaded;
  WorkspaceFileCalls& calls = WorkspaceFilesOf(ws).calls();
  int32_t osError = 0;
  const int64_t length = WorkspaceFileSize(calls, path, osError);
  if (length < 0) {
    ReportFileError(ws, osError);
    return loaded;
  }
  if (length > int64_t(ws.size())) {
    PrintMessageText(ws, Ascii(kTooLarge));
    return loaded;
  }
  // No memory for the image is WS FULL of the command: the active
  // workspace never saw it.
  std::unique_ptr<Workspace> image = std::make_unique<Workspace>(ws.blockBytes(), ws.vocabulary());
  std::memcpy(image->at(host::kStart, host::kBlockBytes), ws.at(host::kStart, host::kBlockBytes),
              size_t(host::kBlockBytes));
  // An ending while a large workspace is read or checked stops the load:
  // the active workspace, as it was, is what the ending saves.
  const std::function<bool()> ending = [&ws] { return SessionEnding(ws); };
  const int read = ProbeWorkspaceFile(calls, path, size_t(length), image->at(0, length), osError, ending);
  hangup::HoldForTest(hangup::kHoldLoading);
  if (ending()) {
    PrintMessageText(ws, Ascii(kLoadStoppedByEnding));
    return loaded;
  }
  if (read == wsfile::kNotWorkspace) {
    PrintMessageText(ws, Ascii(kNotRecognized));
    return loaded;
  }
  if (read != wsfile::kDone) {
    ReportFileError(ws, read == wsfile::kNotFound ? ENOENT : osError);
    return loaded;
  }
  if (const char* refusal = PrepareLoadedImage(*image, uint32_t(length), ws, library, ending)) {
    PrintMessageText(ws, Ascii(refusal));
    return loaded;
  }
  loaded.memory = std::move(image);
  return loaded;
}

const char* PrepareLoadedImage(Workspace& image, uint32_t length, const Workspace& ws,
                               int32_t library, const std::function<bool()>& stop) {
  // Whatever the engine's own routines meet in an image that passed the
  // check (moving its stack, releasing a frame's object) refuses it: the
  // image is discarded, the active workspace never saw it.
  try {
    if (const char* refusal = ValidateImage(image, length, ws.vocabulary(), stop)) return refusal;
    // A stack saved in a workspace of another size moves to this one's top,
    // its levels with it: the image is checked again as it now stands.
    const bool stackMoved = image.u32(hdr::kWorkspaceSize) != image.size();
    if (!PlaceSavedStack(image)) return kInvalid;
    SettleLoadedImage(image, ws, library);
    if (stackMoved) {
      const IntegrityCheck check = CheckWorkspaceIntegrity(image, stop);
      if (check.test == IntegrityTest::kStopped) return kLoadStoppedByEnding;
      if (!check.passed()) return kInvalid;
    }
  } catch (const std::bad_alloc&) {
    // Memory the system refused is no fault of the file: WS FULL of the
    // command, the active workspace as it was.
    throw;
  } catch (...) {
    return kInvalid;
  }
  return nullptr;
}

void AdoptLoadedImage(Workspace& ws, LoadedImage& image) {
  ReleaseWorkspaceTaskState(ws);
  ws.ExchangeMemory(*image.memory);
  image.memory.reset();
}

}  // namespace zelk
