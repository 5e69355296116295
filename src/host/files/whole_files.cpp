// Whole-file reading and replacing writes over POSIX calls.
#include "host/files/whole_files.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace zelk {

int ReadWholeFile(const std::string& path, uint64_t limit, std::vector<uint8_t>* bytes) {
  bytes->clear();
  // Without waiting: a named pipe would hold the open until a writer came;
  // opened at once, it is refused below as no regular file.
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return errno;
  struct stat info {};
  if (fstat(fd, &info) != 0) {
    const int error = errno;
    close(fd);
    return error;
  }
  if (!S_ISREG(info.st_mode)) {
    close(fd);
    return S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
  }
  if (uint64_t(info.st_size) > limit) {
    close(fd);
    return EFBIG;
  }
  bytes->resize(size_t(info.st_size));
  size_t done = 0;
  while (done < bytes->size()) {
    const ssize_t n = read(fd, bytes->data() + done, bytes->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += size_t(n);
  }
  bytes->resize(done);
  close(fd);
  return 0;
}

int ReadFileOfSize(const std::string& path, uint64_t size, std::vector<uint8_t>* bytes) {
  const int error = ReadWholeFile(path, size, bytes);
  if (error != 0) return error;
  // A file that shrank while it was read is as short as one that was.
  if (bytes->size() != size) {
    bytes->clear();
    return EINVAL;
  }
  return 0;
}

int WriteWholeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes,
                            const std::function<int(const std::string& temporary)>& beforeRename) {
  std::string temporary = path + ".XXXXXX";
  const int fd = mkstemp(temporary.data());
  if (fd < 0) return errno;
  int error = 0;
  size_t done = 0;
  while (done < bytes.size() && error == 0) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) error = n < 0 ? errno : EIO;
    else done += size_t(n);
  }
  // The file keeps the permissions of the one it replaces; a new one may
  // be read by others, as transfer files are made to be exchanged.
  struct stat old {};
  const mode_t mode = stat(path.c_str(), &old) == 0 ? (old.st_mode & 07777) : 0644;
  if (error == 0 && fchmod(fd, mode) != 0) error = errno;
  if (error == 0 && fsync(fd) != 0) error = errno;
  if (close(fd) != 0 && error == 0) error = errno;
  if (error == 0 && beforeRename) error = beforeRename(temporary);
  if (error == 0 && std::rename(temporary.c_str(), path.c_str()) != 0) error = errno;
  if (error != 0) unlink(temporary.c_str());
  return error;
}

}  // namespace zelk
