// The native files of a server session, on the client's disc: every file
// call of ⎕NTIE, ⎕NCREATE, ⎕NREAD and the rest becomes a request to the
// client, which serves it inside its own library and Documents folders.
// Names become paths by the client's folders; descriptors are the
// client's and are never used on this machine.  A failure the client
// reports takes the client's own text of it, asked for at once.
//
// Nothing answers "does this path exist" directly: the client's type and
// creator request does (it fails exactly when the path cannot be
// reached), so PathExists asks that.
#pragma once

#include <cstdint>
#include <string>

#include "host/files/native_host.h"
#include "host/files/workspace_paths.h"

namespace zelk {

class ClientHostServices;

class ClientNativeHost final : public NativeHost {
 public:
  // `folders`: the client's library folders; `translationPair` the
  // session's one-byte host characters.
  ClientNativeHost(ClientHostServices& services, LibraryFoldersSource folders,
                   int translationPair);

  // After the session: no request goes to the client any more (its files
  // close with its end); every call fails at once.
  void Detach() { services_ = nullptr; }

  bool PathExists(const std::string& path, int32_t& error) override;
  int OpenExisting(const std::string& path, int access, int32_t& error) override;
  int CreateTruncate(const std::string& path, uint32_t permissions, int32_t& error) override;
  int Close(int descriptor, int32_t& error) override;
  int64_t Seek(int descriptor, int64_t offset, int origin, int32_t& error) override;
  int64_t Read(int descriptor, void* buffer, uint64_t count, int32_t& error) override;
  int64_t Write(int descriptor, const void* buffer, uint64_t count, int32_t& error) override;
  int Truncate(int descriptor, int64_t length, int32_t& error) override;
  int Rename(const std::string& from, const std::string& to, int32_t& error) override;
  int Remove(const std::string& path, int32_t& error) override;
  int GetTypeCreator(const std::string& path, FileTypeCreator& out, int32_t& error) override;
  int SetTypeCreator(const std::string& path, const uint8_t* type, const uint8_t* creator,
                     int32_t& error) override;

  bool NameToPath(const uint8_t* name, size_t length, std::string& path) override;
  std::string PathToInternal(const std::string& path) override;
  // The name the session gave: the client's folders are not the session's
  // to learn.
  std::string NameShown(const std::string& path, const uint8_t* name, size_t length) override;
  std::string ErrorText(int32_t number) override;
  std::string MessageToInternal(const std::string& message) override;
  uint8_t InternalToHostChar(uint8_t c) override;
  uint8_t HostToInternalChar(uint8_t c) override;

  // One request each on the client.
  int ResizeOpen(int descriptor, int64_t size, int64_t length, int32_t& error) override;
  int GetTypeCreatorInternal(const std::string& path, uint8_t type[4], uint8_t creator[4],
                             int32_t& error) override;
  int SetTypeCreatorInternal(const std::string& path, const uint8_t* type, size_t typeLength,
                             const uint8_t* creator, size_t creatorLength,
                             int32_t& error) override;
  int Lock(int descriptor, const int32_t arguments[4], std::string& message,
           int32_t& error) override;

 private:
  // The error number of the failure just reported by the services; a
  // client failure keeps the client's text for ErrorText.
  int32_t Failure();
  bool Detached(int32_t& error);

  ClientHostServices* services_;
  LibraryFoldersSource folders_;
  int pair_;
  std::string clientText_;  // host text of the client's last failure
};

}  // namespace zelk
