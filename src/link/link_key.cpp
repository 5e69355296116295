#include "link/link_key.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/random.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

namespace zelk {

namespace {

bool ParseKey(const std::string& text, LinkKey& key) {
  size_t used = 0;
  for (size_t i = 0; i < key.size(); ++i) {
    int byte = 0;
    for (int half = 0; half < 2; ++half) {
      if (used >= text.size()) return false;
      const char c = text[used++];
      int v;
      if (c >= '0' && c <= '9') v = c - '0';
      else if (c >= 'a' && c <= 'f') v = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') v = c - 'A' + 10;
      else return false;
      byte = byte * 16 + v;
    }
    key[i] = uint8_t(byte);
  }
  while (used < text.size() && (text[used] == '\n' || text[used] == '\r' || text[used] == ' '))
    ++used;
  return used == text.size();
}

}  // namespace

std::string LinkKeyText(const LinkKey& key) {
  static const char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t b : key) {
    text += kDigits[b >> 4];
    text += kDigits[b & 15];
  }
  return text + "\n";
}

bool LoadLinkKey(const std::string& path, LinkKey& key, std::string& error) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (fd < 0) {
    error = "cannot read the key file " + path + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0 ||
      st.st_uid != geteuid()) {
    close(fd);
    error = "the key file " + path + " must be a file of yours that only you may read (mode 0600)";
    return false;
  }
  char buffer[256];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  close(fd);
  if (n < 0 || !ParseKey(std::string(buffer, size_t(n)), key)) {
    error = "the key file " + path + " does not hold a key (64 hexadecimal digits)";
    return false;
  }
  return true;
}

bool LoadOrMakeLinkKey(const std::string& path, LinkKey& key, std::string& error) {
  if (access(path.c_str(), F_OK) == 0) return LoadLinkKey(path, key, error);
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    // The folder and those above it, as the user's own.
    for (size_t at = path.find('/', 1); at != std::string::npos && at <= slash;
         at = path.find('/', at + 1))
      mkdir(path.substr(0, at).c_str(), 0700);
  }
  if (getrandom(key.data(), key.size(), 0) != ssize_t(key.size())) {
    error = "no random bytes for a new key";
    return false;
  }
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    // Made by another process meanwhile: read that one.
    if (errno == EEXIST) return LoadLinkKey(path, key, error);
    error = "cannot make the key file " + path + ": " + std::strerror(errno);
    return false;
  }
  const std::string text = LinkKeyText(key);
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  if (!written) {
    unlink(path.c_str());
    error = "cannot write the key file " + path;
    return false;
  }
  return true;
}

LinkConnector::LinkConnector(const std::string& host, int port) {
  if (port <= 0 || port > 65535) {
    error_ = "a port outside 1 to 65535";
    return;
  }
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  const std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found_) != 0 || found_ == nullptr) {
    found_ = nullptr;
    error_ = "unknown host " + host;
    return;
  }
  next_ = found_;
}

LinkConnector::~LinkConnector() {
  if (fd_ >= 0) close(fd_);
  if (found_ != nullptr) freeaddrinfo(found_);
}

void LinkConnector::Fail(int error) {
  error_ = std::strerror(error);
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

// Starts the connection to the next address: false when none is left.
bool LinkConnector::StartNext() {
  while (next_ != nullptr) {
    addrinfo* a = next_;
    next_ = a->ai_next;
    fd_ = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd_ < 0) {
      error_ = std::strerror(errno);
      continue;
    }
    if (connect(fd_, a->ai_addr, a->ai_addrlen) == 0) {
      connected_ = true;
      return true;
    }
    if (errno == EINPROGRESS) return true;
    Fail(errno);
  }
  return false;
}

LinkConnector::Status LinkConnector::Step(int sliceMs) {
  if (connected_) return Status::kConnected;
  for (;;) {
    if (fd_ < 0 && !StartNext()) return Status::kFailed;
    if (connected_) return Status::kConnected;
    pollfd p{fd_, POLLOUT, 0};
    const int r = poll(&p, 1, sliceMs);
    if (r == 0) return Status::kWaiting;
    if (r < 0) {
      if (errno == EINTR) return Status::kWaiting;
      Fail(errno);
      continue;
    }
    int soError = 0;
    socklen_t len = sizeof soError;
    if (getsockopt(fd_, SOL_SOCKET, SO_ERROR, &soError, &len) != 0) soError = errno;
    if (soError == 0) {
      connected_ = true;
      return Status::kConnected;
    }
    // This address refused: the next one is tried at once.
    Fail(soError);
  }
}

int LinkConnector::TakeSocket() {
  if (!connected_ || fd_ < 0) return -1;
  const int fd = fd_;
  fd_ = -1;
  connected_ = false;
  const int flags = fcntl(fd, F_GETFL);
  fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  const int one = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  return fd;
}

bool WaitReadable(int fd, int timeoutMs) {
  pollfd p{fd, POLLIN, 0};
  int r;
  do r = poll(&p, 1, timeoutMs);
  while (r < 0 && errno == EINTR);
  // An error on the descriptor counts as ready: the read that follows
  // reports it.
  return r != 0;
}

int ConnectLinkSocket(const std::string& host, int port, int timeoutMs, std::string& error) {
  LinkConnector connector(host, port);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                            std::chrono::steady_clock::now());
    const LinkConnector::Status status = connector.Step(int(std::max<int64_t>(left.count(), 0)));
    if (status == LinkConnector::Status::kConnected) return connector.TakeSocket();
    if (status == LinkConnector::Status::kFailed) {
      error = connector.Error();
      return -1;
    }
    if (left.count() <= 0) {
      error = std::strerror(ETIMEDOUT);
      return -1;
    }
  }
}

int ListenLinkSocket(const std::string& address, int port, int& boundPort, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  if (getaddrinfo(address.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    error = "unknown address " + address;
    return -1;
  }
  const int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  if (fd < 0) {
    error = std::strerror(errno);
    freeaddrinfo(found);
    return -1;
  }
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  if (bind(fd, found->ai_addr, found->ai_addrlen) != 0 || listen(fd, 128) != 0) {
    error = std::strerror(errno);
    close(fd);
    freeaddrinfo(found);
    return -1;
  }
  freeaddrinfo(found);
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len);
  boundPort = bound.ss_family == AF_INET6
                  ? ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port)
                  : ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  return fd;
}

}  // namespace zelk
