// An outgoing TCP connection with sliced waits.
#include "wi/net_connection.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "wi/qwi_object.h"

namespace zelk {
namespace {

constexpr int kLongestSlice = 5;    // milliseconds of one poll
constexpr uint32_t kSlicePause = 10;

uint64_t NowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

}  // namespace

NetConnection::NetConnection(QwiTaskSite* task, int32_t timeoutMs, int64_t totalMs)
    : task_(task), timeoutMs_(std::max<int32_t>(timeoutMs, 0)),
      deadline_(NowMs() + uint64_t(std::max<int64_t>(totalMs, 0))) {}

NetConnection::~NetConnection() { Close(); }

void NetConnection::Close() {
  if (descriptor_ >= 0) close(descriptor_);
  descriptor_ = -1;
}

int NetConnection::Wait(short events) {
  const uint64_t start = NowMs();
  for (;;) {
    const uint64_t now = NowMs();
    if (now >= deadline_ || now - start >= uint64_t(timeoutMs_)) return ETIMEDOUT;
    pollfd entry{descriptor_, events, 0};
    const int ready = poll(&entry, 1, kLongestSlice);
    if (ready > 0) return 0;
    if (ready < 0 && errno != EINTR) return errno;
    if (task_ != nullptr) {
      if (task_->PollInterrupt()) {
        task_->TakeInterrupt();
        return net_error::kInterrupted;
      }
      task_->PauseTask(kSlicePause);
    }
  }
}

int NetConnection::Connect(const std::string& host, int32_t port) {
  Close();
  if (port < 1 || port > 65535) return EINVAL;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const std::string service = std::to_string(port);
  const int lookup = getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
  if (lookup != 0) return lookup < 0 ? lookup : -lookup;
  int failure = ECONNREFUSED;
  for (addrinfo* a = found; a != nullptr; a = a->ai_next) {
    descriptor_ = socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK,
                         a->ai_protocol);
    if (descriptor_ < 0) {
      failure = errno;
      continue;
    }
    failure = 0;
    if (connect(descriptor_, a->ai_addr, a->ai_addrlen) != 0) {
      failure = errno;
      if (failure == EINPROGRESS) {
        failure = Wait(POLLOUT);
        if (failure == 0) {
          socklen_t size = sizeof failure;
          if (getsockopt(descriptor_, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
        }
      }
    }
    if (failure == 0 || failure == net_error::kInterrupted) break;
    Close();
  }
  freeaddrinfo(found);
  if (failure != 0) Close();
  return failure;
}

void NetConnection::SendNoWait(std::string_view bytes) {
  if (descriptor_ >= 0) send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

int NetConnection::SendAll(std::string_view bytes) {
  if (descriptor_ < 0) return EBADF;
  size_t sent = 0;
  while (sent < bytes.size()) {
    const ssize_t n = send(descriptor_, bytes.data() + sent, bytes.size() - sent,
                           MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (int failure = Wait(POLLOUT); failure != 0) return failure;
      continue;
    }
    return n < 0 ? errno : EPIPE;
  }
  return 0;
}

int NetConnection::Receive(std::string& into, size_t most, bool& ended) {
  ended = false;
  if (descriptor_ < 0) return EBADF;
  if (int failure = Wait(POLLIN); failure != 0) return failure;
  const size_t before = into.size();
  into.resize(before + most);
  ssize_t n;
  do {
    n = recv(descriptor_, into.data() + before, most, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  into.resize(before + size_t(std::max<ssize_t>(n, 0)));
  if (n < 0) return (errno == EAGAIN || errno == EWOULDBLOCK) ? 0 : errno;
  ended = n == 0;
  return 0;
}

}  // namespace zelk
