// A file descriptor or a folder listing closed when its holder goes,
// however the code that opened it ends: memory refused to a name, a path
// or a buffer while it is open leaves by an exception, and the session
// goes on (WS FULL of the statement), so nothing it opened may stay open.
#pragma once

#include <dirent.h>
#include <unistd.h>

#include <memory>
#include <utility>

namespace zelk {

class OwnedDescriptor {
 public:
  OwnedDescriptor() = default;
  explicit OwnedDescriptor(int fd) : fd_(fd) {}
  OwnedDescriptor(const OwnedDescriptor&) = delete;
  OwnedDescriptor& operator=(const OwnedDescriptor&) = delete;
  OwnedDescriptor(OwnedDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  OwnedDescriptor& operator=(OwnedDescriptor&& other) noexcept {
    if (this != &other) {
      Close();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  ~OwnedDescriptor() { Close(); }

  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // The descriptor handed on: its new holder closes it.
  int release() { return std::exchange(fd_, -1); }
  // Closes it now: close's answer (0 when none was held).
  int Close() { return fd_ >= 0 ? ::close(std::exchange(fd_, -1)) : 0; }

 private:
  int fd_ = -1;
};

// A folder listing closed however its reading ends.
using OwnedListing = std::unique_ptr<DIR, int (*)(DIR*)>;
inline OwnedListing OpenListing(const char* folder) { return {opendir(folder), &closedir}; }

}  // namespace zelk
