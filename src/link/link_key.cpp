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

#include "link/apl_link.h"

namespace zelk {

namespace {

constexpr uint8_t kGreeting[6] = {'Z', 'E', 'L', 'K', 1, 0};
constexpr uint8_t kAnswer[3] = {'A', 'P', 'L'};
constexpr uint8_t kAccepted = 'Y', kRefused = 'N';

constexpr uint32_t kRound[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

uint32_t Rotate(uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

void Compress(uint32_t state[8], const uint8_t block[64]) {
  uint32_t w[64];
  for (int i = 0; i < 16; ++i)
    w[i] = uint32_t(block[4 * i]) << 24 | uint32_t(block[4 * i + 1]) << 16 |
           uint32_t(block[4 * i + 2]) << 8 | block[4 * i + 3];
  for (int i = 16; i < 64; ++i) {
    const uint32_t s0 = Rotate(w[i - 15], 7) ^ Rotate(w[i - 15], 18) ^ (w[i - 15] >> 3);
    const uint32_t s1 = Rotate(w[i - 2], 17) ^ Rotate(w[i - 2], 19) ^ (w[i - 2] >> 10);
    w[i] = w[i - 16] + s0 + w[i - 7] + s1;
  }
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3], e = state[4], f = state[5],
           g = state[6], h = state[7];
  for (int i = 0; i < 64; ++i) {
    const uint32_t t1 = h + (Rotate(e, 6) ^ Rotate(e, 11) ^ Rotate(e, 25)) + ((e & f) ^ (~e & g)) +
                        kRound[i] + w[i];
    const uint32_t t2 = (Rotate(a, 2) ^ Rotate(a, 13) ^ Rotate(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
    h = g;
    g = f;
    f = e;
    e = d + t1;
    d = c;
    c = b;
    b = a;
    a = t1 + t2;
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

bool ReadExactly(int fd, uint8_t* p, size_t n, int timeoutMs) {
  while (n > 0) {
    pollfd pfd{fd, POLLIN, 0};
    const int r = poll(&pfd, 1, timeoutMs);
    if (r < 0 && errno == EINTR) continue;
    if (r <= 0) return false;
    const ssize_t got = recv(fd, p, n, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    p += got;
    n -= size_t(got);
  }
  return true;
}

bool WriteExactly(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= size_t(w);
  }
  return true;
}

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

std::array<uint8_t, 32> Proof(const LinkKey& key, const uint8_t* challenge) {
  return HmacSha256(key.data(), key.size(), challenge, 32);
}

}  // namespace

std::array<uint8_t, 32> Sha256(const uint8_t* data, size_t size) {
  uint32_t state[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  size_t whole = size / 64 * 64;
  for (size_t i = 0; i < whole; i += 64) Compress(state, data + i);
  uint8_t tail[128] = {};
  const size_t rest = size - whole;
  if (rest > 0) std::memcpy(tail, data + whole, rest);
  tail[rest] = 0x80;
  const size_t tailBytes = rest + 9 <= 64 ? 64 : 128;
  const uint64_t bits = uint64_t(size) * 8;
  for (int i = 0; i < 8; ++i) tail[tailBytes - 1 - i] = uint8_t(bits >> (8 * i));
  for (size_t i = 0; i < tailBytes; i += 64) Compress(state, tail + i);
  std::array<uint8_t, 32> out;
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(state[i] >> (24 - 8 * j));
  return out;
}

std::array<uint8_t, 32> HmacSha256(const uint8_t* key, size_t keySize, const uint8_t* data,
                                   size_t size) {
  uint8_t block[64] = {};
  if (keySize > 64) {
    const auto hashed = Sha256(key, keySize);
    std::memcpy(block, hashed.data(), hashed.size());
  } else if (keySize > 0) {
    std::memcpy(block, key, keySize);
  }
  std::string inner(64 + size, '\0');
  for (int i = 0; i < 64; ++i) inner[i] = char(block[i] ^ 0x36);
  if (size > 0) std::memcpy(inner.data() + 64, data, size);
  const auto innerHash = Sha256(reinterpret_cast<const uint8_t*>(inner.data()), inner.size());
  uint8_t outer[96];
  for (int i = 0; i < 64; ++i) outer[i] = uint8_t(block[i] ^ 0x5c);
  std::memcpy(outer + 64, innerHash.data(), 32);
  return Sha256(outer, sizeof outer);
}

bool EqualInConstantTime(const uint8_t* a, const uint8_t* b, size_t size) {
  uint8_t difference = 0;
  for (size_t i = 0; i < size; ++i) difference |= uint8_t(a[i] ^ b[i]);
  return difference == 0;
}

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

bool AcceptLinkPeer(int fd, const LinkKey& key, int timeoutMs) {
  uint8_t opening[sizeof kGreeting + 32];
  std::memcpy(opening, kGreeting, sizeof kGreeting);
  uint8_t* challenge = opening + sizeof kGreeting;
  if (getrandom(challenge, 32, 0) != 32) return false;
  if (!WriteExactly(fd, opening, sizeof opening)) return false;
  uint8_t answer[sizeof kAnswer + 32];
  if (!ReadExactly(fd, answer, sizeof answer, timeoutMs)) return false;
  const auto expected = Proof(key, challenge);
  const bool proven = std::memcmp(answer, kAnswer, sizeof kAnswer) == 0 &&
                      EqualInConstantTime(answer + sizeof kAnswer, expected.data(), 32);
  const uint8_t verdict = proven ? kAccepted : kRefused;
  WriteExactly(fd, &verdict, 1);
  return proven;
}

void ProveLinkKey(APLLink& link, const LinkKey& key, int timeoutMs) {
  const int fd = link.Socket();
  uint8_t opening[sizeof kGreeting + 32];
  if (fd < 0 || !ReadExactly(fd, opening, sizeof opening, timeoutMs) ||
      std::memcmp(opening, kGreeting, 4) != 0)
    throw LinkFailure(&link, "The interpreter server did not answer as one");
  const auto proof = Proof(key, opening + sizeof kGreeting);
  uint8_t answer[sizeof kAnswer + 32];
  std::memcpy(answer, kAnswer, sizeof kAnswer);
  std::memcpy(answer + sizeof kAnswer, proof.data(), 32);
  uint8_t verdict = 0;
  if (!WriteExactly(fd, answer, sizeof answer) || !ReadExactly(fd, &verdict, 1, timeoutMs))
    throw LinkFailure(&link, "Connection to the interpreter server was lost");
  if (verdict != kAccepted) throw LinkFailure(&link, "The interpreter server refused the key");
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
