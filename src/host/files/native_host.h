// What the native files need of the host: a thin layer over the POSIX file
// calls on descriptors and paths, the path of a file name, the host's texts
// of error numbers and the one-byte host character set.  PosixNativeHost
// implements it over the real system; tests put a layer in front that fails
// on purpose.  Below it, the operations the native tie table and the task
// link's file services share.
//
// Every file call answers as its POSIX counterpart does (-1 on failure) and
// leaves the error number of a failure in `error` (0 when the failure set
// none).  Nothing here raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace zelk {

// How a file is opened: the access (mode AND 3 of ⎕NTIE: 0 read only, 1
// write only, 2 and 3 read and write).
namespace nativeaccess {
constexpr int kRead = 0;
constexpr int kWrite = 1;
constexpr int kReadWrite = 2;
}  // namespace nativeaccess

// Origins of a seek.
namespace nativeseek {
constexpr int kStart = 0;
constexpr int kCurrent = 1;
constexpr int kEnd = 2;
}  // namespace nativeseek

// A file's type and creator: four host characters each.
struct FileTypeCreator {
  uint8_t type[4];
  uint8_t creator[4];
};

class NativeHost {
 public:
  virtual ~NativeHost() = default;

  // --- files ------------------------------------------------------------------
  // Whether the path names something that exists (stat).
  virtual bool PathExists(const std::string& path, int32_t& error) = 0;
  // Opens an existing file with the access given: a descriptor or -1.
  virtual int OpenExisting(const std::string& path, int access, int32_t& error) = 0;
  // Opens for reading and writing, creating the file or emptying it, with the
  // permission bits given when it is made: a descriptor or -1.
  virtual int CreateTruncate(const std::string& path, uint32_t permissions, int32_t& error) = 0;
  virtual int Close(int descriptor, int32_t& error) = 0;
  // The new position, or -1.
  virtual int64_t Seek(int descriptor, int64_t offset, int origin, int32_t& error) = 0;
  // Bytes moved (fewer than asked at the end of a file), or -1.
  virtual int64_t Read(int descriptor, void* buffer, uint64_t count, int32_t& error) = 0;
  virtual int64_t Write(int descriptor, const void* buffer, uint64_t count, int32_t& error) = 0;
  virtual int Truncate(int descriptor, int64_t length, int32_t& error) = 0;
  virtual int Rename(const std::string& from, const std::string& to, int32_t& error) = 0;
  virtual int Remove(const std::string& path, int32_t& error) = 0;
  // Type and creator of a file.  Where the file system keeps none, reading
  // gives four blanks each and setting is ignored; either answers -1 only
  // when the file itself cannot be reached.  A null type or creator keeps
  // what the file has.
  virtual int GetTypeCreator(const std::string& path, FileTypeCreator& out, int32_t& error) = 0;
  virtual int SetTypeCreator(const std::string& path, const uint8_t* type, const uint8_t* creator,
                             int32_t& error) = 0;

  // --- names and texts -----------------------------------------------------------
  // The host path of a file name in internal characters (a leading library
  // number selects that library's folder; no extension is added); false
  // when the name makes no path.
  virtual bool NameToPath(const uint8_t* name, size_t length, std::string& path) = 0;
  // A host path in internal characters.
  virtual std::string PathToInternal(const std::string& path) = 0;
  // What ⎕NNAMES shows of a file tied by `name` (internal characters) at
  // `path`: the host path.  A host whose files are another machine's
  // shows the name as the program gave it: where that machine keeps its
  // folders is none of the program's business.
  virtual std::string NameShown(const std::string& path, const uint8_t* /*name*/, size_t /*length*/) {
    return PathToInternal(path);
  }
  // The host's text of an error number in internal characters: 0 gives a
  // text for no error, negative numbers the Mac file-system errors.
  virtual std::string ErrorText(int32_t number) = 0;
  // A message of the native files' own (host text) in internal characters.
  virtual std::string MessageToInternal(const std::string& message) = 0;
  // One character of the one-byte host set, in each direction.
  virtual uint8_t InternalToHostChar(uint8_t c) = 0;
  virtual uint8_t HostToInternalChar(uint8_t c) = 0;

  // --- operations made of the calls above -------------------------------------------
  // By default each is built from the single calls; a host whose files lie
  // on another machine serves each as one step there.  They answer as the
  // functions below (ResizeOpenFile, GetTypeCreatorOfPath,
  // SetTypeCreatorOfPath) say.
  virtual int ResizeOpen(int descriptor, int64_t size, int64_t length, int32_t& error);
  virtual int GetTypeCreatorInternal(const std::string& path, uint8_t type[4], uint8_t creator[4],
                                     int32_t& error);
  virtual int SetTypeCreatorInternal(const std::string& path, const uint8_t* type,
                                     size_t typeLength, const uint8_t* creator,
                                     size_t creatorLength, int32_t& error);
  // Locks part of an open file (the four numbers of ⎕NLOCK after its tie
  // number): 0, or an APL error code with the reason in `message` (host
  // text; empty when `error` holds the error number).  No host here takes
  // locks: 24 (NONCE ERROR) and why.
  virtual int Lock(int descriptor, const int32_t arguments[4], std::string& message,
                   int32_t& error);
};

// The error number that stands for a message of the native files' own.
constexpr int32_t kOwnMessageNumber = -1;
// Why ⎕NLOCK and the task link's lock request take no lock.
constexpr const char* kNoLockingMessage = "File locking not supported under Mac OS";
// Grows an open file of `size` bytes to `length` with zero bytes at its
// end, or shortens it; the position is kept, or moved back to the new end
// when it lay beyond it.  0, or -1 with the error number.
int ResizeOpenFile(NativeHost& host, int descriptor, int64_t size, int64_t length,
                   int32_t& error);

// Type and creator of the file at a host path, in internal characters.
// Setting: each of length 4, or 0 to keep what the file has; any other
// length answers 20 (LENGTH ERROR).  0, or -1 with the error number.
int GetTypeCreatorOfPath(NativeHost& host, const std::string& path, uint8_t type[4],
                         uint8_t creator[4], int32_t& error);
int SetTypeCreatorOfPath(NativeHost& host, const std::string& path, const uint8_t* type,
                         size_t typeLength, const uint8_t* creator, size_t creatorLength,
                         int32_t& error);

}  // namespace zelk
