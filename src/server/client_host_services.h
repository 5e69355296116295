// The server task's host services: the files, workspaces, library listings
// and native files of a server session live on the client's machine, and
// each operation here is one request (or a short run of them) to the
// client, which serves it inside its own folders.  The workspace files and
// the native files of the session are both built on these operations, so
// that every request is made and every reply read in one place.
//
// Replies are read with care: an item of the wrong kind, a missing item,
// a block longer than was asked for or a count that cannot be true is a
// failure of the operation (error number EPROTO), never a guess.  Nothing
// more is copied than the caller made room for.
//
// After a failure the client reported, ErrorNumber() is kClientError (the
// native lock's refusal: kOwnMessageError) and GetClientErrorText() asks
// the client for its text.  An attention on a reply makes the interrupt
// pending; it stops a transfer of a buffered file with status 3 and error
// number 0.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zelk {

class APLLink;
class ServerTask;

class ClientHostServices {
 public:
  // The error number of a failure the client reported.
  static constexpr int32_t kClientError = -2;
  // The error number of the native lock's refusal, whose text came with it.
  static constexpr int32_t kOwnMessageError = -1;
  // The largest piece of a buffered file one request carries.
  static constexpr uint32_t kLargestPiece = 0x101000;
  // Statuses of the buffered-file requests.
  static constexpr int kDone = 0, kNotFound = 1, kFailed = 3, kEndOfFile = 5;

  explicit ClientHostServices(ServerTask& task) : task_(task) {}

  // The error number of the last failure: kClientError, kOwnMessageError,
  // 0 after an attention, or a system error number of this side's own.
  int32_t ErrorNumber() const { return errorNumber_; }
  // Whether the last reply carried an attention.
  bool Attention() const { return attention_; }

  // --- buffered files (statuses 0, 1, 3, 5) ---
  int OpenClientFile(const std::string& path, const char* mode, int32_t& handle);
  // In pieces of at most kLargestPiece; 5 when the file ended first (the
  // bytes that came are copied, `got` says how many).
  int ReadClientFile(int32_t handle, uint64_t count, uint8_t* buffer, uint64_t& got);
  int WriteClientFile(int32_t handle, uint64_t count, const uint8_t* data);
  int SetClientFilePosition(int32_t handle, int64_t position);
  int CloseClientFile(int32_t handle);
  int DeleteClientFile(const std::string& path);
  // 0, or -1 (error number set).
  int32_t RenameClientFile(const std::string& from, const std::string& to);

  // --- workspace files ---
  // The first `count` bytes of a workspace: 0 (also when the file held
  // fewer: `got` says how many came), or the failing status.
  int LoadClientWorkspace(const std::string& name, uint64_t count, uint8_t* buffer,
                          uint64_t& got);
  // Written to the client's temporary file, which then takes the
  // workspace's name; a failed write leaves the old workspace as it was.
  int SaveClientWorkspace(const std::string& name,
                          std::span<const std::span<const uint8_t>> pieces);
  // The size in bytes, or -1.
  int64_t ClientWorkspaceSize(const std::string& name);
  int DeleteClientWorkspace(const std::string& name);
  int BeginClientLibraryListing(const std::string& folder);
  // The length of the next name (0 at the end, or when the answer is not
  // one), the name in `name`.
  int32_t NextClientLibraryEntry(char filter, std::string& name);
  void EndClientLibraryListing();
  // The client's text of its last failure, without a CR or LF at its end
  // (two at most); empty when the client gives none.
  std::string GetClientErrorText();
  // The folder's listing as a character matrix (exchange array) in
  // `buffer`: 0, or the client's code; DOMAIN ERROR for an answer
  // that is not one.
  int ListClientFolder(const std::string& folder, bool namesOnly, uint8_t* buffer, uint64_t size);

  // --- native files (descriptors are the client's) ---
  int32_t ClientNativeCreate(const std::string& path, uint32_t permissions);
  int32_t ClientNativeOpen(const std::string& path, int32_t access);
  int32_t ClientNativeClose(int32_t descriptor);
  int32_t ClientNativeErase(const std::string& path);
  // The new position, or -1; an offset that does not fit in 31 bits fails
  // without a request.
  int64_t ClientNativePosition(int32_t descriptor, int64_t offset, int32_t origin);
  // One request each, at most kLargestPiece bytes: bytes moved, or -1.
  int32_t ClientNativeRead(int32_t descriptor, uint8_t* buffer, uint32_t count);
  int32_t ClientNativeWrite(int32_t descriptor, const uint8_t* data, uint32_t count);
  // Any count, in pieces of one request each, stopping at the first piece
  // moved short (the file's end, a full disc); `done` is what was moved.
  // False when a piece failed, with the error number set.
  bool ClientNativeReadAll(int32_t descriptor, uint8_t* buffer, uint64_t count, uint64_t& done);
  bool ClientNativeWriteAll(int32_t descriptor, const uint8_t* data, uint64_t count,
                            uint64_t& done);
  // 0, an APL error code (68 FILE I/O ERROR with the error number set, 104
  // SYSTEM LIMIT for sizes beyond 31 bits, sent to no one).
  int ClientNativeResize(int32_t descriptor, int64_t size, int64_t length);
  // Type and creator in internal characters, each 0 or 4 long (20 LENGTH
  // ERROR without a request otherwise): 0 or 68.
  int SetClientFileTypeCreator(const std::string& path, const uint8_t* type, size_t typeLength,
                               const uint8_t* creator, size_t creatorLength);
  // Type, NUL, creator, NUL into `buffer` (4 WS FULL without a request
  // when `size` is below 100): 0 or 68.
  int GetClientFileTypeCreator(const std::string& path, uint8_t* buffer, size_t size,
                               int32_t& typeLength, int32_t& creatorLength);
  // The client's answer to a lock (24 NONCE ERROR when it takes none);
  // `text` the reason it gave.
  int ClientNativeLock(int32_t descriptor, const int32_t arguments[4], std::string& text);

  // --- the locks of component ties (link/link_file_locks.h): one attempt
  // each, answering the request's status (0 done, 1 no such file, 2 held
  // through another tie, 3 failed: the error number says the client's) ---
  int ClientComponentOpen(const std::string& path, bool exclusive, int32_t& descriptor);
  int ClientComponentLock(int32_t descriptor, bool take, bool hold = false);

  // The client's path separator, and whether it runs on this machine (as
  // the server judged from its address).
  char GetClientPathSeparator();
  bool IsClientLocal() const;

 private:
  // One request; the reply's items are read through Link().  False when
  // the client answered with an error reply.  `attention` tells whether
  // the reply carried one.
  template <typename Items>
  bool Ask(uint16_t code, bool tick, Items items, bool* attention = nullptr);
  // The same, and the reply's first item as an int: false when either
  // fails.
  template <typename Items>
  bool AskInt(uint16_t code, bool tick, Items items, int32_t& value);
  // A request answered by a status alone: the status, a client failure
  // setting the error number, or a protocol error when the reply has none.
  template <typename Items>
  int AskStatus(uint16_t code, bool tick, Items items);
  APLLink& Link();
  // The reply's item as an int / string, or false when it is missing or
  // of another kind.
  bool Int(uint32_t index, int32_t& value);
  bool String(uint32_t index, std::string& value);
  // A status that reports a client failure sets the error number.
  int Status(int status);
  // A failure the client reported: the error number says so; -1.
  int32_t ClientFailed();
  // A reply that does not answer as it must: a protocol error.
  int Malformed(int result);

  ServerTask& task_;
  int32_t errorNumber_ = 0;
  bool attention_ = false;
};

}  // namespace zelk
