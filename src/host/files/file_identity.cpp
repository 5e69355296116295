// Files told apart by what the system says of them.
#include "host/files/file_identity.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "host/exchange/host_error_text.h"

namespace zelk {

namespace {

// The file's size and times from `info`, which file it is from `file`.
std::optional<FileIdentity> IdentityOfStatus(const struct stat& info, const std::optional<MadeFileIdentity>& file) {
  if (!S_ISREG(info.st_mode) || !file) return std::nullopt;
  FileIdentity identity;
  identity.file = *file;
  identity.size = int64_t(info.st_size);
  identity.modifiedSeconds = int64_t(info.st_mtim.tv_sec);
  identity.modifiedNanoseconds = int64_t(info.st_mtim.tv_nsec);
  return identity;
}

}  // namespace

std::optional<FileIdentity> IdentityOfOpenFile(int fd) {
  struct stat info {};
  if (fstat(fd, &info) != 0) return std::nullopt;
  return IdentityOfStatus(info, MadeFileIdentityOfDescriptor(fd));
}

std::optional<FileIdentity> IdentityOfName(const std::string& path) {
  struct stat info {};
  if (lstat(path.c_str(), &info) != 0) return std::nullopt;
  return IdentityOfStatus(info, MadeFileIdentityAt(path, false));
}

int NotAFileError(uint32_t mode) {
  if (S_ISREG(mode)) return 0;
  if (S_ISDIR(mode)) return EISDIR;
  if (S_ISFIFO(mode)) return own_error::kIsANamedPipe;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return own_error::kIsADevice;
  if (S_ISSOCK(mode)) return own_error::kIsASocket;
  return own_error::kNotARegularFile;
}

int NotAFileErrorOfOpen(int fd) {
  struct stat info {};
  return fstat(fd, &info) == 0 ? NotAFileError(info.st_mode) : 0;
}

int NameTakenError(const std::string& path, int error) {
  struct stat there {};
  if (error == EEXIST && lstat(path.c_str(), &there) == 0 && !S_ISLNK(there.st_mode))
    if (const int noFile = NotAFileError(there.st_mode); noFile != 0) return noFile;
  return error;
}

int NoFileToReadAt(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0) return errno != 0 ? errno : ENOENT;
  if (!S_ISREG(info.st_mode)) return NotAFileError(info.st_mode);
  if (access(path.c_str(), R_OK) != 0) return errno != 0 ? errno : EACCES;
  return 0;
}

}  // namespace zelk
