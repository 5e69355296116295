// An outgoing TCP connection with sliced waits, in the clear or over TLS.
#include "wi/net/net_connection.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "wi/model/qwi_object.h"

namespace zelk {
namespace {

constexpr int kLongestSlice = 5;    // milliseconds of one poll
constexpr uint32_t kSlicePause = 10;

uint64_t NowMs() {
  return uint64_t(std::chrono::duration_cast<std::chrono::milliseconds>(
                      std::chrono::steady_clock::now().time_since_epoch())
                      .count());
}

bool IsAddress(const std::string& name) {
  in6_addr v6;
  in_addr v4;
  return inet_pton(AF_INET, name.c_str(), &v4) == 1 || inet_pton(AF_INET6, name.c_str(), &v6) == 1;
}

// The reason OpenSSL gave for the last failure on this thread.
std::string OpenSslReason() {
  const unsigned long code = ERR_peek_last_error();
  ERR_clear_error();
  if (code == 0) return {};
  const char* reason = ERR_reason_error_string(code);
  return reason != nullptr ? reason : "error " + std::to_string(code);
}

sigset_t PipeSignal() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  return pipe;
}

}  // namespace

NoPipeSignal::NoPipeSignal() {
  const sigset_t pipe = PipeSignal();
  sigset_t pending;
  sigpending(&pending);
  wasPending_ = sigismember(&pending, SIGPIPE) == 1;
  pthread_sigmask(SIG_BLOCK, &pipe, &previous_);
}

NoPipeSignal::~NoPipeSignal() {
  // The failed call's errno is what its caller reads next.
  const int saved = errno;
  const sigset_t pipe = PipeSignal();
  sigset_t pending;
  sigpending(&pending);
  if (!wasPending_ && sigismember(&pending, SIGPIPE) == 1) {
    // The signal a failed write raised goes, unseen.
    const timespec now{0, 0};
    sigtimedwait(&pipe, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
  errno = saved;
}

NetConnection::NetConnection(QwiTaskSite* task, int32_t timeoutMs, int64_t totalMs)
    : task_(task), timeoutMs_(std::max<int32_t>(timeoutMs, 0)),
      deadline_(NowMs() + uint64_t(std::max<int64_t>(totalMs, 0))) {}

NetConnection::~NetConnection() { Close(); }

void NetConnection::DropTls() {
  if (tls_ != nullptr) SSL_free(tls_);
  if (context_ != nullptr) SSL_CTX_free(context_);
  tls_ = nullptr;
  context_ = nullptr;
}

void NetConnection::Close() {
  if (tls_ != nullptr && descriptor_ >= 0) {
    // The farewell goes if the connection takes it at once; nobody waits
    // for the answer.
    NoPipeSignal quiet;
    ERR_clear_error();
    SSL_shutdown(tls_);
    ERR_clear_error();
  }
  DropTls();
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
  host_ = host;
  port_ = port;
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

int NetConnection::WaitForTls(int result) {
  const int error = SSL_get_error(tls_, result);
  if (error == SSL_ERROR_WANT_READ) return Wait(POLLIN);
  if (error == SSL_ERROR_WANT_WRITE) return Wait(POLLOUT);
  const int saved = errno;
  tlsCause_ = OpenSslReason();
  if (tlsCause_.empty())
    tlsCause_ = error == SSL_ERROR_SYSCALL && saved != 0 ? std::strerror(saved)
                                                          : "the server ended the connection";
  return net_error::kTlsFailed;
}

int NetConnection::StartTls(const std::string& serverName) {
  if (descriptor_ < 0) return EBADF;
  if (tls_ != nullptr) return 0;
  ERR_clear_error();
  tlsCause_.clear();
  context_ = SSL_CTX_new(TLS_client_method());
  if (context_ == nullptr || SSL_CTX_set_min_proto_version(context_, TLS1_2_VERSION) != 1) {
    tlsCause_ = OpenSslReason();
    DropTls();
    return net_error::kTlsFailed;
  }
  // The system's certificate store (SSL_CERT_FILE and SSL_CERT_DIR name
  // others), and no connection to a server that does not prove its name.
  SSL_CTX_set_default_verify_paths(context_);
  SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  // A server that closes without TLS's farewell ends the stream as any
  // close does: a reply cut short is told by its own length.
  SSL_CTX_set_options(context_, SSL_OP_IGNORE_UNEXPECTED_EOF);
  tls_ = SSL_new(context_);
  if (tls_ == nullptr || SSL_set_fd(tls_, descriptor_) != 1) {
    tlsCause_ = OpenSslReason();
    DropTls();
    return net_error::kTlsFailed;
  }
  bool named;
  if (IsAddress(serverName)) {
    named = X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(tls_), serverName.c_str()) == 1;
  } else {
    named = SSL_set_tlsext_host_name(tls_, serverName.c_str()) == 1 &&
            SSL_set1_host(tls_, serverName.c_str()) == 1;
  }
  if (!named) {
    tlsCause_ = "the name " + serverName + " cannot be checked";
    DropTls();
    return net_error::kTlsFailed;
  }
  for (;;) {
    ERR_clear_error();
    int result;
    {
      NoPipeSignal quiet;
      result = SSL_connect(tls_);
    }
    if (result == 1) return 0;
    const long verified = SSL_get_verify_result(tls_);
    if (verified != X509_V_OK) {
      tlsCause_ = X509_verify_cert_error_string(verified);
      ERR_clear_error();
      DropTls();
      return net_error::kUntrustedCertificate;
    }
    if (int failure = WaitForTls(result); failure != 0) {
      DropTls();
      return failure;
    }
  }
}

void NetConnection::SendNoWait(std::string_view bytes) {
  if (descriptor_ < 0) return;
  if (tls_ != nullptr) {
    size_t written = 0;
    NoPipeSignal quiet;
    ERR_clear_error();
    SSL_write_ex(tls_, bytes.data(), bytes.size(), &written);
    ERR_clear_error();
    return;
  }
  send(descriptor_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

int NetConnection::SendAll(std::string_view bytes) {
  if (descriptor_ < 0) return EBADF;
  size_t sent = 0;
  while (sent < bytes.size()) {
    if (tls_ != nullptr) {
      size_t written = 0;
      ERR_clear_error();
      int result;
      {
        NoPipeSignal quiet;
        result = SSL_write_ex(tls_, bytes.data() + sent, bytes.size() - sent, &written);
      }
      if (result == 1) {
        sent += written;
      } else if (int failure = WaitForTls(result); failure != 0) {
        return failure;
      }
      continue;
    }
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
  const size_t before = into.size();
  if (tls_ != nullptr) {
    // What TLS already holds is read before anything is waited for.
    for (;;) {
      into.resize(before + most);
      size_t got = 0;
      ERR_clear_error();
      int result;
      {
        // Reading may write too (an alert, a key update).
        NoPipeSignal quiet;
        result = SSL_read_ex(tls_, into.data() + before, most, &got);
      }
      into.resize(before + (result == 1 ? got : 0));
      if (result == 1) return 0;
      if (SSL_get_error(tls_, result) == SSL_ERROR_ZERO_RETURN) {
        ended = true;
        return 0;
      }
      if (int failure = WaitForTls(result); failure != 0) return failure;
    }
  }
  if (int failure = Wait(POLLIN); failure != 0) return failure;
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

bool NetConnection::PeerIsLoopback() const {
  if (descriptor_ < 0) return false;
  sockaddr_storage peer{};
  socklen_t size = sizeof peer;
  if (getpeername(descriptor_, reinterpret_cast<sockaddr*>(&peer), &size) != 0) return false;
  if (peer.ss_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(&peer);
    return (ntohl(v4->sin_addr.s_addr) >> 24) == 127;
  }
  if (peer.ss_family == AF_INET6) {
    const in6_addr& a = reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_addr;
    if (IN6_IS_ADDR_LOOPBACK(&a)) return true;
    return IN6_IS_ADDR_V4MAPPED(&a) && a.s6_addr[12] == 127;
  }
  return false;
}

std::string NetConnection::Describe(int failure) const {
  const std::string where = host_ + ":" + std::to_string(port_);
  switch (failure) {
    case net_error::kOk: return {};
    case net_error::kInterrupted: return "The exchange with " + where + " was interrupted.";
    case net_error::kTlsFailed:
      return "No secure connection with " + where + ": " +
             (tlsCause_.empty() ? std::string("the TLS handshake failed") : tlsCause_) + ".";
    case net_error::kUntrustedCertificate:
      return "The certificate of " + where + " was not accepted: " + tlsCause_ + ".";
    case net_error::kPlainLogin:
      return "The login to " + where +
             " was refused: the connection is not encrypted (plainlogin allows it).";
    case net_error::kNoLogin:
      return "No login to " + where + ": the server offers none (AUTH PLAIN or LOGIN), and a user is given.";
    case ETIMEDOUT: return where + " did not answer in time.";
    default: break;
  }
  if (failure < 0 && failure > -1000) return host_ + ": " + gai_strerror(failure) + ".";
  if (failure > 0) return where + ": " + std::strerror(failure) + ".";
  return "The exchange with " + where + " failed (" + std::to_string(failure) + ").";
}

}  // namespace zelk
