// SAVE, LOAD, XLOAD, DROP, CLEAR, OFF, CONTINUE and LIB.
#include "interpreter/commands/workspace_commands.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "host/files/server_made_files.h"
#include "host/files/whole_files.h"
#include "interpreter/commands/system_commands.h"
#include "interpreter/commands/workspace_image.h"
#include "interpreter/commands/workspace_queries.h"
#include "interpreter/commands/workspace_task.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/error_processing.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/executor.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/interpreter_loop.h"
#include "interpreter/engine/number_text.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/session_output.h"
#include "interpreter/engine/shared_variables.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/engine/time_stamp.h"
#include "interpreter/engine/workspace_check.h"
#include "interpreter/engine/workspace_startup.h"

namespace zelk {

namespace {

using Key = std::array<uint8_t, kWorkspaceKeyBytes>;

constexpr uint16_t kFormatNumber = 600;
constexpr uint16_t kFormatMark = 0x3232;  // "22"
constexpr uint16_t kFormatVersion = 1011;
constexpr int kClearNameLength = 8;       // CLEAR WS: a blank as its sixth character
constexpr int kClearNameBlank = 6;
constexpr char kContinueName[] = "continue";
// A name the front end gives CONTINUE in place of its own fits the
// header's name field with room to spare, and so does its numbered form.
constexpr size_t kLongestContinueName = 64;
// The names a save at an ending tries, CONTINUE to CONTINUE_999.
constexpr int kMostContinueNames = 999;

// The first line ⍎⎕LX: the loaded workspace's latent expression runs
// before the next input line.
const std::string kLatentExpressionLine = {char(ch::kExecute), char(ch::kQuad), 'l', 'x'};

Key WithMarker(Key key, bool set) {
  if (set)
    key[kWorkspaceKeyBytes - 1] |= kKeyMarkerBit;
  else
    key[kWorkspaceKeyBytes - 1] &= uint8_t(~kKeyMarkerBit);
  return key;
}

// The lock check every command makes: the key with the marker bit set,
// then, when the lock differs, with it clear.  `agreed` is the form the
// lock agreed with.
ProbeResult CheckLock(Workspace& ws, const std::string& path, const Key& key, Key& agreed) {
  agreed = WithMarker(key, true);
  const ProbeResult first = ProbeWorkspaceHeader(ws, path, agreed);
  if (first != ProbeResult::kLockDiffers && first != ProbeResult::kDamaged) return first;
  agreed = WithMarker(key, false);
  return ProbeWorkspaceHeader(ws, path, agreed);
}

int Refuse(Workspace& ws, const char* text) {
  ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
  PrintCommandMessage(ws, text);
  return command::kRefused;
}

// A failure whose message has been printed.
int Failed(Workspace& ws) {
  ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
  return command::kRefused;
}

void WriteAscii(Workspace& ws, const char* ascii) {
  OutputChars(ws, reinterpret_cast<const uint8_t*>(ascii), uint32_t(std::strlen(ascii)));
}

// A wait for the record of server-made files (another process holds its
// lock) that an attention stopped, as the attention count or the record's
// answer `error` (EINTR) tells: INTERRUPT, also for a command typed at the
// prompt, where an attention otherwise ends the pass without a word.  The
// caller has left nothing half done.  Returns when the wait was not
// stopped.
void InterruptIfRecordWaitStopped(Workspace& ws, int error) {
  if (ws.u16(host::kAttentionCount) == 0 && error != EINTR) return;
  if (ws.u16(hdr::kExecFlags) & exec::kLineExecuting) {
    ActOnMarkedAttention(ws);
    RaiseInterrupt(ws, ws.u16(hdr::kExecFlags));
  }
  ws.setU16(host::kAttentionCount, 0);
  ws.clearU16(hdr::kExecFlags, exec::kAttentionPending);
  ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
  PrintMessage(ws, errc::kInterrupt);
  ErrorExit(ws, xstate::kStop);
}

// Notes a save's file in the record of server-made files as `server`'s
// just before it takes its name, and takes the note back when it did not.
class ServersSaveNote final : public WholeFileWatch {
 public:
  ServersSaveNote(std::string record, std::string server) : record_(std::move(record)), server_(std::move(server)) {}
  bool Watches(const std::string&) const override { return true; }
  int BeforePlacing(const std::string& target, int fd) override {
    const std::optional<MadeFileIdentity> identity = MadeFileIdentityOfDescriptor(fd);
    if (!identity) return errno != 0 ? errno : EIO;
    int error = 0;
    if (!NoteServerMadeFile(record_, target, *identity, server_, MadeFileKind::kMade, &error))
      return error != 0 ? error : EIO;
    noted_ = identity;
    return 0;
  }
  void NotPlaced(const std::string& target) override {
    if (noted_) (void)ForgetServerMadeFile(record_, target, *noted_);
    noted_.reset();
  }

 private:
  std::string record_, server_;
  std::optional<MadeFileIdentity> noted_;
};

// A server as the record names it, shown: anything but printable ASCII as "?".
std::string ShownServer(std::string server) {
  for (char& c : server)
    if (c < 0x20 || c > 0x7E) c = '?';
  return server;
}

// A line about the workspace's latent expression: ⎕ and the text (host
// text), with the server shown after it when one is given.
void TellLatentExpression(Workspace& ws, const std::string& text, const std::string& server = {}) {
  const std::string line = HostTextToInternal(text + (server.empty() ? std::string() : ShownServer(server)));
  OutputChar(ws, ch::kQuad);
  OutputChars(ws, reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()));
  OutputChar(ws, ch::kNewline);
}

// The library number (when not 0), a blank and the full name.
std::string WorkspaceNameText(Workspace& ws) {
  std::string text;
  const int32_t library = ws.i32(hdr::kLibraryNumber);
  if (library != 0) {
    IntegerToText(ws, library);
    const uint16_t n = ws.u16(hdr::kNumberTextLength);
    text.assign(reinterpret_cast<const char*>(ws.at(hdr::kNumberText, n)), n);
    text += char(ch::kBlank);
  }
  const uint8_t length = ws.u8(hdr::kWorkspaceName);
  text.append(reinterpret_cast<const char*>(ws.at(hdr::kWorkspaceName + 1, length)), length);
  return text;
}

int RefuseThisWorkspace(Workspace& ws) {
  ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
  PrintMessageText(ws, std::string("not saved, this ws is ") + WorkspaceNameText(ws));
  return command::kRefused;
}

// The arguments that name the active workspace's own file.
CommandArguments OwnFile(Workspace& ws, uint16_t flags) {
  CommandArguments own;
  own.flags = flags;
  own.library = ws.i32(hdr::kLibraryNumber);
  const uint8_t length = ws.u8(hdr::kWorkspaceName);
  own.path.assign(ws.at(hdr::kWorkspaceName + 1, length), ws.at(hdr::kWorkspaceName + 1, length) + length);
  for (uint8_t c : own.path)
    if (c == ch::kColon || c == ch::kBackslash || c == ch::kSlash) own.flags |= cmdflag::kPathGiven;
  std::memcpy(own.key.data(), ws.at(hdr::kLock, kWorkspaceKeyBytes), kWorkspaceKeyBytes);
  return own;
}

bool IsClearWorkspaceName(const Workspace& ws) {
  return ws.u8(hdr::kWorkspaceName) == kClearNameLength &&
         ws.u8(hdr::kWorkspaceName + kClearNameBlank) == ch::kBlank;
}

// A name ending in a path separator names a folder and leaves the
// workspace no short name: a file saved under it holds a header no load,
// copy or drop accepts, so it is never written.
bool NamesNoWorkspaceFile(const uint8_t* name, size_t length) {
  if (length == 0) return true;
  const uint8_t last = name[length - 1];
  return last == ch::kColon || last == ch::kBackslash || last == ch::kSlash;
}

bool FilePathOrRefuse(Workspace& ws, const CommandArguments& a, std::string& path) {
  if (CommandFilePath(ws, a, path)) return true;
  Refuse(ws, "ws not found");
  return false;
}

// A save given to execute (⍎, ⎕EA, ⎕EC) runs in the middle of a line,
// where the workspace could never be loaded.  What it saves is a copy
// brought to rest as an error in that execute would leave it: the execute
// levels closed, a function that ran them suspended at its line.  The
// active workspace goes on with the line.  Null when the copy cannot
// rest.
std::unique_ptr<Workspace> RestingCopy(Workspace& ws) {
  // No memory for the copy is WS FULL of the save: the active workspace
  // goes on as it was.
  std::unique_ptr<Workspace> copy = std::make_unique<Workspace>(ws.blockBytes(), ws.vocabulary());
  const uint32_t heapTop = ws.u32(hdr::kHeapTop);
  const uint32_t stackPointer = ws.u32(hdr::kStackPointer);
  const uint32_t stackEnd = ws.u32(hdr::kWorkspaceSize);
  std::memcpy(copy->at(host::kStart, host::kBlockBytes), ws.at(host::kStart, host::kBlockBytes),
              size_t(host::kBlockBytes));
  std::memcpy(copy->at(0, heapTop), ws.at(0, heapTop), heapTop);
  std::memcpy(copy->at(stackPointer, stackEnd - stackPointer),
              ws.at(stackPointer, stackEnd - stackPointer), stackEnd - stackPointer);
  try {
    if (!StopAtRunningExecute(*copy)) return nullptr;
  } catch (const std::bad_alloc&) {
    // Memory the system refused is WS FULL of the command.
    throw;
  } catch (...) {
    // Whatever the engine's exits meet in the copy refuses the save; the
    // active workspace never saw it.
    return nullptr;
  }
  return copy;
}

// Stamps the header and writes the workspace to `path`; prints the time
// stamp (and, with `withName`, the name) unless silent.  The lock is what
// the header holds.
// An immediate-execution control structure never outlasts its line; the
// file holds the heap without holes.  False when the image could never be
// loaded (saved in the middle of a line, at a ⎕ prompt, or while a
// definition is open).
bool ReadyImage(Workspace& image) {
  if (image.u8(hdr::kImmediateFrame) == localentry::kControlSlot)
    ReleaseFrameObject(image, uint32_t(hdr::kImmediateFrame));
  ForceCompaction(image);
  return CheckWorkspaceToSave(image).passed();
}

void StampFormat(Workspace& ws) {
  ws.setU16(hdr::kFormatNumber, kFormatNumber);
  ws.setU16(hdr::kFormatMark, kFormatMark);
  ws.setU16(hdr::kFormatVersion, kFormatVersion);
}

int SaveWorkspace(Workspace& ws, const std::string& path, bool withName, uint16_t flags,
                  SavePlace* place = nullptr) {
  std::unique_ptr<Workspace> copy;
  if (ws.u16(hdr::kExecFlags) & exec::kExecuteInProgress) {
    copy = RestingCopy(ws);
    if (!copy) return Refuse(ws, "not saved, ws invalid");
  }
  Workspace& image = copy ? *copy : ws;
  if (!ReadyImage(image)) return Refuse(ws, "not saved, ws invalid");
  // A workspace loaded from a file a server session made is saved as that
  // server's, whatever its name: the file is in the record of such files
  // just before it takes its name, and only when it does, or the save is
  // refused.
  TaskWorkspaceFiles& files = WorkspaceFilesOf(ws);
  const std::string server = files.serverMadeFiles.empty() ? std::string() : files.madeByServer;
  if (!server.empty()) {
    int error = 0;
    if (!ServerMadeFilesWritable(files.serverMadeFiles, &error)) {
      InterruptIfRecordWaitStopped(ws, error);
      return Refuse(ws, "not saved, the record of files made by sessions on servers cannot be written");
    }
  }
  SaveBeforeRename noteAsServers;
  if (!server.empty()) noteAsServers = std::make_shared<ServersSaveNote>(files.serverMadeFiles, server);
  StampWorkspaceTime(ws);
  StampFormat(ws);
  ws.orU8(hdr::kStatusFlags, status::kFileOperation);
  if (copy) {
    // The copy is the active workspace as stamped.
    constexpr int64_t kStampedFields[] = {hdr::kSaveTime, hdr::kSaveDate};
    for (int64_t field : kStampedFields) copy->setU32(field, ws.u32(field));
    StampFormat(*copy);
    copy->orU8(hdr::kStatusFlags, status::kFileOperation);
  }
  const int written = WriteWorkspaceImage(ws, image, path, noteAsServers, place);
  ws.clearU8(hdr::kStatusFlags, status::kFileOperation);
  // The note just before the rename waited for the record and was stopped:
  // the file did not take its name, and the old one stays as it was.
  if (written == kWriteStoppedByAttention) InterruptIfRecordWaitStopped(ws, EINTR);
  if (written != 0) return command::kRefused;
  files.lastWorkspacePath = path;
  if (!(flags & cmdflag::kSilent)) {
    PrintTimeStamp(ws);
    if (withName) {
      OutputChar(ws, ch::kBlank);
      const std::string name = WorkspaceNameText(ws);
      OutputChars(ws, reinterpret_cast<const uint8_t*>(name.data()), uint32_t(name.size()));
    }
    OutputChar(ws, ch::kNewline);
  }
  // Told even of a silent save: the user learns why its latent expression
  // will wait for him.
  if (!server.empty()) TellLatentExpression(ws, "LX stays unrun: made by a session on the server at ", server);
  return command::kRan;
}

// The workspace's library number, full and short name and lock, kept so
// that a failed save can give them back.
class WorkspaceIdentity {
 public:
  explicit WorkspaceIdentity(const Workspace& ws) {
    std::memcpy(bytes_, ws.at(hdr::kShortName, kIdentityBytes), kIdentityBytes);
    std::memcpy(name_, ws.at(hdr::kWorkspaceName, sizeof name_), sizeof name_);
    library_ = ws.i32(hdr::kLibraryNumber);
  }
  void Restore(Workspace& ws) const {
    std::memcpy(ws.at(hdr::kShortName, kIdentityBytes), bytes_, kIdentityBytes);
    std::memcpy(ws.at(hdr::kWorkspaceName, sizeof name_), name_, sizeof name_);
    ws.setI32(hdr::kLibraryNumber, library_);
  }

 private:
  // The short name (6 to 17) and the lock (18 to 25) lie together.
  static constexpr int64_t kIdentityBytes = hdr::kLock + kWorkspaceKeyBytes - hdr::kShortName;
  uint8_t bytes_[kIdentityBytes];
  uint8_t name_[256];
  int32_t library_;
};

// Saves under the name and library of `a` with the lock `lock`, which the
// workspace takes; a failed save gives the workspace its old identity back.
int SaveRenamed(Workspace& ws, CommandArguments a, const Key& lock, const std::string& path,
                bool withName) {
  const WorkspaceIdentity old(ws);
  a.key = lock;
  SetWorkspaceId(ws, a);
  auto restore = [&] {
    old.Restore(ws);
    if (!(a.flags & cmdflag::kSilent)) HostWorkspaceRenamed(ws);
  };
  int saved;
  try {
    saved = SaveWorkspace(ws, path, withName, a.flags);
  } catch (...) {
    // An interrupt of the save's wait for the record.
    restore();
    throw;
  }
  if (saved != command::kRan) restore();
  return saved;
}

}  // namespace

bool ReadyWorkspaceImage(Workspace& ws) {
  if (!ReadyImage(ws)) return false;
  StampWorkspaceTime(ws);
  StampFormat(ws);
  return true;
}

std::optional<std::string> ExistingUnlockedFile(Workspace& ws, const CommandArguments& a) {
  std::string path;
  if (!FilePathOrRefuse(ws, a, path)) return std::nullopt;
  Key agreed;
  switch (CheckLock(ws, path, a.key, agreed)) {
    case ProbeResult::kFailed:
      Failed(ws);
      return std::nullopt;
    case ProbeResult::kNoFile:
      Refuse(ws, "ws not found");
      return std::nullopt;
    case ProbeResult::kLockDiffers:
      Refuse(ws, "ws locked");
      return std::nullopt;
    case ProbeResult::kDamaged:
      Refuse(ws, "ws invalid");
      return std::nullopt;
    case ProbeResult::kLockAgrees:
      break;
  }
  return path;
}

bool WorkspaceFileOpens(Workspace& ws, const std::string& argument) {
  CommandArguments a;
  const uint16_t flags = cmdflag::kFileName | cmdflag::kSilent;
  if (ReadCommandArguments(flags, reinterpret_cast<const uint8_t*>(argument.data()),
                           uint32_t(argument.size()), a) == CommandForm::kMalformed)
    return false;
  std::string path;
  int32_t osError = 0;
  return CommandFilePath(ws, a, path) &&
         WorkspaceFileSize(WorkspaceFilesOf(ws).calls(), path, osError) >= 0;
}

void TearDownWorkspace(Workspace& ws) {
  // The statement that tears the workspace down goes with it.
  ws.workspaceReplaced = true;
  // The levels go first: their local ⎕PW and ⎕PR give the session back the
  // width and prompt replacement they had, which a clear workspace takes.
  ClearStateIndicator(ws);
  const uint32_t count = ws.u16(hdr::kUserRecordCount);
  for (uint32_t r = 0; r < count; ++r) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * int64_t(r);
    if (ws.u8(record + symrec::kNameLength) == 0 ||
        (ws.u8(record + symrec::kKind) & symrec::kKindMask) != symkind::kSystemClassVariable)
      continue;
    const uint32_t object = ws.u32(record + symrec::kValue);
    if (object != 0)
      RetractSharedVariable(ws, ws.u32(object + shareobj::kProcessor),
                            ws.u32(object + shareobj::kHandle));
  }
  if (ws.services) ws.services->EndOutputCapture();
}

int SaveCurrentWorkspace(Workspace& ws, const CommandArguments& a) {
  WorkspaceFilesOf(ws).confirmedReplacement.clear();
  if (IsClearWorkspaceName(ws) ||
      NamesNoWorkspaceFile(ws.at(hdr::kWorkspaceName + 1, ws.u8(hdr::kWorkspaceName)),
                           ws.u8(hdr::kWorkspaceName)))
    return RefuseThisWorkspace(ws);
  const CommandArguments own = OwnFile(ws, a.flags);
  std::string path;
  if (!FilePathOrRefuse(ws, own, path)) return command::kRefused;
  Key agreed;
  const ProbeResult lock = CheckLock(ws, path, own.key, agreed);
  if (lock == ProbeResult::kFailed) return Failed(ws);
  if (lock == ProbeResult::kLockDiffers) return Refuse(ws, "not saved, ws locked");
  if (lock == ProbeResult::kDamaged) return Refuse(ws, "not saved, ws invalid");
  // The workspace is written with its own lock in the marked form.
  const Key marked = WithMarker(own.key, true);
  std::memcpy(ws.at(hdr::kLock, kWorkspaceKeyBytes), marked.data(), kWorkspaceKeyBytes);
  return SaveWorkspace(ws, path, true, a.flags);
}

int SaveNamedWorkspace(Workspace& ws, const CommandArguments& a) {
  const std::string confirmed = std::exchange(WorkspaceFilesOf(ws).confirmedReplacement, std::string());
  if (NamesNoWorkspaceFile(a.path.data(), a.path.size())) return RefuseCommand(ws);
  std::string path;
  if (!FilePathOrRefuse(ws, a, path)) return command::kRefused;
  const uint8_t length = ws.u8(hdr::kWorkspaceName);
  const bool sameName = a.path.size() == length && a.library == ws.i32(hdr::kLibraryNumber) &&
                        std::memcmp(a.path.data(), ws.at(hdr::kWorkspaceName + 1, length), length) == 0;
  Key agreed;
  if (sameName) {
    // The key typed becomes the lock, and the file's lock must agree.
    SetWorkspaceId(ws, a);
    const ProbeResult lock = CheckLock(ws, path, a.key, agreed);
    if (lock == ProbeResult::kFailed) return Failed(ws);
    if (lock == ProbeResult::kLockDiffers) return Refuse(ws, "not saved, ws locked");
    if (lock == ProbeResult::kDamaged) return Refuse(ws, "not saved, ws invalid");
    return SaveWorkspace(ws, path, false, a.flags);
  }
  // Another name: never written over an existing file, unless the user
  // has confirmed replacing that very file.
  switch (CheckLock(ws, path, a.key, agreed)) {
    case ProbeResult::kFailed:
      return Failed(ws);
    case ProbeResult::kLockAgrees:
      if (!confirmed.empty() && confirmed == path) break;
      return RefuseThisWorkspace(ws);
    case ProbeResult::kLockDiffers:
      return Refuse(ws, "not saved, ws locked");
    case ProbeResult::kDamaged:
      return Refuse(ws, "not saved, ws invalid");
    case ProbeResult::kNoFile:
      break;
  }
  return SaveRenamed(ws, a, agreed, path, false);
}

// Why the latent expression of the workspace file at `path` waits for the
// user, and whose the file is.
struct LatentExpressionOrigin {
  // A session on an interpreter server made the file on this machine, as
  // the task's record of such files names it, or that record cannot be
  // read (so that it is not known).  Empty for any other file.
  std::string why;
  // The server the record names (empty when it names none).
  std::string server;
};

LatentExpressionOrigin OriginOfWorkspaceFile(Workspace& ws, const std::string& path) {
  const std::optional<std::string> server = ServerThatMadeWorkspaceFile(ws, path);
  if (!server) return {"the record of files made by sessions on servers cannot be read", {}};
  if (server->empty()) return {};
  return {"made by a session on the server at " + ShownServer(*server), *server};
}

int LoadWorkspace(Workspace& ws, const CommandArguments& a) {
  const std::optional<std::string> path = ExistingUnlockedFile(ws, a);
  if (!path) return command::kRefused;
  // Looked at before the read and after it: a file renamed into the place
  // between the two is caught by one of them.  Both looks come before the
  // active workspace is replaced, so that an interrupt of a wait for the
  // record (another process holds it) leaves it whole.
  LatentExpressionOrigin origin = OriginOfWorkspaceFile(ws, *path);
  WorkspaceFileCalls& calls = WorkspaceFilesOf(ws).calls();
  const std::optional<FileIdentity> before = calls.IdentityOf(*path);
  LoadedImage image = ReadWorkspaceImage(ws, *path, a.library);
  if (!image.memory) return Failed(ws);
  // The same file before the read and after it is the file read.
  const std::optional<FileIdentity> read = before == calls.IdentityOf(*path) ? before : std::nullopt;
  if (origin.why.empty()) origin = OriginOfWorkspaceFile(ws, *path);
  // An ending that came once the file was read and checked still finds
  // the active workspace as it was: that is what it saves.
  if (SessionEnding(ws)) {
    PrintMessageText(ws, kLoadStoppedByEnding);
    return Failed(ws);
  }
  const bool inExecute = (ws.u16(hdr::kExecFlags) & exec::kExecuteInProgress) != 0;

  // The file has proved sound: from here the active workspace is replaced.
  TearDownWorkspace(ws);
  AdoptLoadedImage(ws, image);
  WorkspaceFilesOf(ws).lastWorkspacePath = *path;
  WorkspaceFilesOf(ws).NoteOwnFile(read);
  // What a session on an interpreter server left here does not run as the
  // user without his knowing: its latent expression waits for him, and the
  // workspace stays the server's through its saves.
  WorkspaceFilesOf(ws).madeByServer = origin.server;
  ForgetSharedVariables(ws);
  // The print width is the session's, as the image took it when it was read;
  // the teardown may have given the session back its own since (a suspended
  // level's local ⎕PW).
  ws.setU16(sysvalue::kPrintWidth, ws.u16(host::kPrintWidth));
  const uint16_t attentionMode = ws.u16(hdr::kAttentionMode);
  SetInterruptMode(ws, int16_t(attentionMode));
  SetHostPromptReplacement(ws, ws.u16(sysvalue::kPromptReplacement));
  const bool silent = (a.flags & cmdflag::kSilent) != 0;
  if (!silent) {
    WriteAscii(ws, "saved  ");
    PrintTimeStamp(ws);
    OutputChar(ws, ch::kNewline);
  }
  const size_t length = a.path.size();
  ws.setU8(hdr::kWorkspaceName, uint8_t(length));
  std::memcpy(ws.at(hdr::kWorkspaceName + 1, int64_t(length)), a.path.data(), length);
  SetWorkspaceNames(ws);
  if (!silent) HostWorkspaceRenamed(ws);

  if (inExecute) throw RestartInterpreterLoop{};
  bool latent = !(a.flags & cmdflag::kNoLatentExpression) || attentionMode == 0;
  if (latent && !origin.why.empty() && HasLatentExpression(ws)) {
    TellLatentExpression(ws, "LX not run: " + origin.why);
    latent = false;
  }
  throw RestartInterpreterLoop{latent ? kLatentExpressionLine : std::string()};
}

int DropWorkspace(Workspace& ws, const CommandArguments& a) {
  const std::optional<std::string> path = ExistingUnlockedFile(ws, a);
  if (!path) return command::kRefused;
  int32_t osError = 0;
  const int dropped = DeleteWorkspaceFile(WorkspaceFilesOf(ws).calls(), *path, osError);
  if (dropped != wsfile::kDone && dropped != wsfile::kNotFound) {
    ReportFileError(ws, osError);
    return Failed(ws);
  }
  if (!(a.flags & cmdflag::kSilent)) StampAndPrintTime(ws);
  return command::kRan;
}

int ClearCommand(Workspace& ws, const CommandArguments& /*a*/) {
  TearDownWorkspace(ws);
  ClearWorkspace(ws);
}

int ClearWithSize(Workspace& ws, const CommandArguments& a) {
  if (a.size == 0) return ClearCommand(ws, a);
  const uint64_t blockBytes = (uint64_t(a.size) & ~uint64_t(3)) + uint64_t(host::kBlockBytes);
  if (blockBytes < Workspace::kSmallestBlockBytes || blockBytes > Workspace::kLargestBlockBytes)
    return RefuseCommand(ws);
  // The new block is had before the old one goes.
  std::unique_ptr<Workspace> resized;
  try {
    resized = ws.services ? ws.services->MakeWorkspaceBlock(size_t(blockBytes), ws.vocabulary())
                          : std::make_unique<Workspace>(size_t(blockBytes), ws.vocabulary());
  } catch (const std::exception&) {
    resized.reset();
  }
  if (!resized) {
    // The workspace stays as it is, at its old size.
    PrintMessage(ws, errc::kWsFull);
    return command::kRefused;
  }
  TearDownWorkspace(ws);
  ws.ExchangeMemory(*resized);
  resized.reset();
  ws.setU32(host::kWorkspaceSize, ws.size());
  if (ws.services) ws.services->WorkspaceResized(ws.size());
  ClearWorkspace(ws);
}

int OffCommand(Workspace& ws, const CommandArguments& /*a*/) {
  TearDownWorkspace(ws);
  RequestEndSession(ws);
  throw EndSession{0};
}

int ContinueCommand(Workspace& ws, const CommandArguments& a) {
  TaskWorkspaceFiles& files = WorkspaceFilesOf(ws);
  std::vector<uint8_t> base;
  const std::string& givenName = files.continueName;
  if (givenName.empty() || givenName.size() > kLongestContinueName) {
    base.assign(kContinueName, kContinueName + sizeof kContinueName - 1);
  } else {
    base.assign(givenName.begin(), givenName.end());
  }
  // At an ending the save takes a name where no file is, or where the
  // file is still one this workspace came from: never the place of a file
  // another process saved at the same ending, nor one of the user's.  A
  // name taken goes to the next one (CONTINUE_2, CONTINUE_3 ...), and the
  // front end tells which it took.  A CONTINUE typed replaces CONTINUE.
  const bool ending = SessionEnding(ws);
  // The full name and library change; the short name and lock stay.
  const WorkspaceIdentity old(ws);
  for (int number = 1; number <= kMostContinueNames; ++number) {
    CommandArguments continued;
    continued.flags = uint16_t(a.flags | cmdflag::kSilent);  // the front end hears of no rename
    continued.path = base;
    if (number > 1) {
      const std::string suffix = HostTextToInternal("_" + std::to_string(number));
      continued.path.insert(continued.path.end(), suffix.begin(), suffix.end());
    }
    std::string path;
    const std::string& folder = files.continueFolder;
    if (!folder.empty()) {
      // A folder the front end chose instead of the library: the name goes
      // there as it stands.
      std::string name;
      if (!InternalToHostText(continued.path.data(), continued.path.size(), name)) return RefuseCommand(ws);
      path = folder + name;
    } else if (!CommandFilePath(ws, continued, path)) {
      return command::kRefused;
    }
    SavePlace place;
    place.newOrOwn = ending;
    place.own = files.ownFiles;
    // A name that holds another's file now is passed over unwritten.
    if (ending && number < kMostContinueNames && files.calls().NameHolds(path)) {
      const std::optional<FileIdentity> there = files.calls().IdentityOf(path);
      if (!there || std::find(place.own.begin(), place.own.end(), *there) == place.own.end()) continue;
    }
    ws.setI32(hdr::kLibraryNumber, 0);
    ws.setU8(hdr::kWorkspaceName, uint8_t(continued.path.size()));
    std::memcpy(ws.at(hdr::kWorkspaceName + 1, int64_t(continued.path.size())), continued.path.data(),
                continued.path.size());
    int saved;
    try {
      saved = SaveWorkspace(ws, path, true, a.flags, ending ? &place : nullptr);
    } catch (...) {
      // An interrupt of the save's wait for the record: the session goes on.
      old.Restore(ws);
      throw;
    }
    if (saved == command::kRan) {
      *files.continueSavedAs = path;
      return OffCommand(ws, a);
    }
    // The session goes on with the workspace as it was; a name another
    // process took at the last moment goes to the next.
    old.Restore(ws);
    if (!place.nameTaken) return command::kRefused;
  }
  // Every name taken: nothing replaced, and the reason told.
  ReportFileError(ws, EEXIST);
  return Failed(ws);
}

int ListLibraryCommand(Workspace& ws, const CommandArguments& a) {
  char letter = 0;
  std::string folder;
  const bool oneLetter = a.path.size() == 1 && !(a.flags & cmdflag::kPathGiven);
  if (!a.path.empty() && !oneLetter) {
    if (!InternalToHostText(a.path.data(), a.path.size(), folder)) return RefuseCommand(ws);
  } else {
    if (oneLetter) {
      std::string text;
      if (!InternalToHostText(a.path.data(), 1, text) || text.size() != 1) return RefuseCommand(ws);
      letter = text[0];
    }
    CommandArguments library = a;
    library.path = {ch::kFullStop};
    library.flags &= uint16_t(~cmdflag::kPathGiven);
    if (!CommandFilePath(ws, library, folder)) return RefuseCommand(ws);
    folder.pop_back();  // the "." that stood for a name
  }
  TaskWorkspaceFiles& files = WorkspaceFilesOf(ws);
  const std::string text = ListLibraryText(ListWorkspaceNames(files.calls(), folder, letter),
                                           ws.i16(sysvalue::kPrintWidth));
  size_t start = 0;
  for (size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    const std::string line = HostTextToInternal(std::string_view(text).substr(start, end - start));
    OutputChars(ws, reinterpret_cast<const uint8_t*>(line.data()), uint32_t(line.size()));
    OutputChar(ws, ch::kNewline);
    start = end + 1;
  }
  return command::kRan;
}

std::optional<std::string> ServerThatMadeWorkspaceFile(Workspace& ws, const std::string& path) {
  std::optional<std::string> server = ServerThatMadeFile(WorkspaceFilesOf(ws).serverMadeFiles, path);
  if (!server) InterruptIfRecordWaitStopped(ws, 0);
  return server;
}

void MarkCopiedFromServerFile(Workspace& ws, const std::string& path, const std::optional<std::string>& known) {
  TaskWorkspaceFiles& files = WorkspaceFilesOf(ws);
  if (files.serverMadeFiles.empty()) return;
  const std::optional<std::string> server =
      known && !known->empty() ? known : ServerThatMadeWorkspaceFile(ws, path);
  if (!server || server->empty()) return;
  files.madeByServer = *server;
  TellLatentExpression(ws, "LX stays unrun: copied from a session on the server at ",
                       *server);
}

int WriteWorkspaceFileMarked(Workspace& ws, const std::string& path, const std::vector<uint8_t>& bytes) {
  TaskWorkspaceFiles& files = WorkspaceFilesOf(ws);
  const std::string server = files.serverMadeFiles.empty() ? std::string() : files.madeByServer;
  int32_t error = 0;
  // Through the task's files: a server session's are its client's, as its
  // client allows.
  if (server.empty()) return files.calls().WriteWhole(path, bytes, error) == wsfile::kDone ? 0 : (error != 0 ? error : EIO);
  if (int error = 0; !ServerMadeFilesWritable(files.serverMadeFiles, &error)) {
    InterruptIfRecordWaitStopped(ws, error);
    PrintCommandMessage(ws, "not saved, the record of files made by sessions on servers cannot be written");
    return -1;
  }
  // Noted as the server's just before it takes its name, and only when it
  // does.
  WholeFileWriter writer(path);
  writer.Watch(std::make_shared<ServersSaveNote>(files.serverMadeFiles, server));
  if (writer.Begin() == 0) writer.Write(bytes);
  if (const int failed = writer.Commit(); failed != 0) {
    // The note's wait for the record was stopped: nothing took the name.
    if (failed == EINTR) InterruptIfRecordWaitStopped(ws, EINTR);
    return failed;
  }
  TellLatentExpression(ws, "LX stays unrun: made by a session on the server at ", server);
  return 0;
}

}  // namespace zelk
