// The native files' host over POSIX: descriptors from open, positions from
// 64-bit lseek, type and creator in the extended attributes user.zelk.type
// and user.zelk.creator, paths by the workspace rules from the task's
// library folders, and the one-byte host set of a translation pair.
#pragma once

#include <functional>

#include "host/exchange/char_translation.h"
#include "host/files/native_host.h"
#include "host/files/workspace_paths.h"

namespace zelk {

// Extended attributes that carry a file's Mac type and creator.
constexpr const char* kTypeAttribute = "user.zelk.type";
constexpr const char* kCreatorAttribute = "user.zelk.creator";

class PosixNativeHost : public NativeHost {
 public:
  // `folders` is asked at every name: the library rows may change as the
  // task runs.
  explicit PosixNativeHost(LibraryFoldersSource folders,
                           int translationPair = kDefaultTranslationPair);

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

  // From now on a path whose last part is a symbolic link is not opened
  // (ELOOP), and its type and creator are the link's own: for the host of a server session's files, whose paths are
  // checked where they really lie before they are opened, so that what is
  // opened is what was checked.
  void OpenNoLastLink();

  bool NameToPath(const uint8_t* name, size_t length, std::string& path) override;
  std::string PathToInternal(const std::string& path) override;
  std::string ErrorText(int32_t number) override;
  std::string MessageToInternal(const std::string& message) override;
  uint8_t InternalToHostChar(uint8_t c) override;
  uint8_t HostToInternalChar(uint8_t c) override;

 private:
  LibraryFoldersSource folders_;
  int pair_;
  // Added to the flags of every open; whether a last link is followed to
  // the attributes of what it names.
  int openFlags_ = 0;
  bool followLastLink_ = true;
};

}  // namespace zelk
