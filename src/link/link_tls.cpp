#include "link/link_tls.h"

#include <fcntl.h>
#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <stdexcept>
#include <utility>

namespace zelk {

namespace {

// The name both ends give the key: there is one key per installation.
constexpr unsigned char kKeyIdentity[] = "zelk task link";
constexpr size_t kKeyIdentityBytes = sizeof kKeyIdentity - 1;
// TLS_AES_128_GCM_SHA256, the one suite both ends offer; the key's session
// names it.
constexpr unsigned char kSuiteId[2] = {0x13, 0x01};
constexpr const char* kSuiteName = "TLS_AES_128_GCM_SHA256";

// --- the socket under TLS ---------------------------------------------------------
// OpenSSL's own socket reader writes with write(), which raises SIGPIPE on a
// connection the peer has dropped; the window application must not die of
// it, and must not ignore SIGPIPE for the programs it starts.  These read
// and write the socket as the link always has.

int SocketOf(BIO* bio) { return int(reinterpret_cast<intptr_t>(BIO_get_data(bio))); }

int SocketWrite(BIO* bio, const char* data, int bytes) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t w = send(SocketOf(bio), data, size_t(bytes), MSG_NOSIGNAL);
    if (w >= 0) return int(w);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_write(bio);
    return -1;
  }
}

int SocketRead(BIO* bio, char* data, int bytes) {
  BIO_clear_retry_flags(bio);
  for (;;) {
    const ssize_t r = recv(SocketOf(bio), data, size_t(bytes), 0);
    if (r >= 0) return int(r);
    if (errno == EINTR) continue;
    if (errno == EAGAIN || errno == EWOULDBLOCK) BIO_set_retry_read(bio);
    return -1;
  }
}

long SocketControl(BIO*, int command, long, void*) {
  // Writes go straight to the socket: there is nothing to flush.
  return command == BIO_CTRL_FLUSH ? 1 : 0;
}

int SocketCreate(BIO* bio) {
  BIO_set_init(bio, 1);
  return 1;
}

BIO_METHOD* SocketMethod() {
  // Made once and never changed: every link shares it.
  static BIO_METHOD* const method = [] {
    BIO_METHOD* m = BIO_meth_new(BIO_get_new_index() | BIO_TYPE_SOURCE_SINK, "zelk link socket");
    if (m != nullptr) {
      BIO_meth_set_write(m, SocketWrite);
      BIO_meth_set_read(m, SocketRead);
      BIO_meth_set_ctrl(m, SocketControl);
      BIO_meth_set_create(m, SocketCreate);
    }
    return m;
  }();
  return method;
}

// --- the key as a pre-shared key ------------------------------------------------

const LinkKey* KeyOf(SSL* tls) {
  return static_cast<const LinkKey*>(SSL_CTX_get_app_data(SSL_get_SSL_CTX(tls)));
}

// A session that holds the key for the one suite: what OpenSSL takes as an
// external pre-shared key.
SSL_SESSION* KeySession(SSL* tls, const SSL_CIPHER* suite) {
  const LinkKey* key = KeyOf(tls);
  if (key == nullptr || suite == nullptr) return nullptr;
  SSL_SESSION* session = SSL_SESSION_new();
  if (session == nullptr) return nullptr;
  if (SSL_SESSION_set1_master_key(session, key->data(), key->size()) != 1 ||
      SSL_SESSION_set_cipher(session, suite) != 1 ||
      SSL_SESSION_set_protocol_version(session, TLS1_3_VERSION) != 1) {
    SSL_SESSION_free(session);
    return nullptr;
  }
  return session;
}

// The client offers the key (OpenSSL asks again with the suite's hash once
// the server has chosen: the key goes only with the suite it was made for).
int OfferKey(SSL* tls, const EVP_MD* hash, const unsigned char** identity, size_t* identityBytes,
             SSL_SESSION** session) {
  *session = nullptr;
  const SSL_CIPHER* suite = SSL_CIPHER_find(tls, kSuiteId);
  if (suite == nullptr) return 0;
  if (hash != nullptr && hash != SSL_CIPHER_get_handshake_digest(suite)) return 1;
  *session = KeySession(tls, suite);
  if (*session == nullptr) return 0;
  *identity = kKeyIdentity;
  *identityBytes = kKeyIdentityBytes;
  return 1;
}

// The server finds the key by its name; any other name ends the handshake.
int FindKey(SSL* tls, const unsigned char* identity, size_t identityBytes, SSL_SESSION** session) {
  *session = nullptr;
  if (identityBytes != kKeyIdentityBytes || std::memcmp(identity, kKeyIdentity, identityBytes) != 0)
    return 0;
  *session = KeySession(tls, SSL_CIPHER_find(tls, kSuiteId));
  return *session != nullptr ? 1 : 0;
}

std::string FirstError() {
  const unsigned long code = ERR_peek_error();
  std::string text;
  if (code != 0) {
    char buffer[256];
    ERR_error_string_n(code, buffer, sizeof buffer);
    text = buffer;
  }
  ERR_clear_error();
  return text;
}

bool WaitForSocket(int socket, short events, int timeoutMs) {
  pollfd p{socket, events, 0};
  for (;;) {
    const int r = poll(&p, 1, timeoutMs);
    if (r >= 0) return r > 0;
    if (errno != EINTR) return true;  // the next step reports the error
  }
}

}  // namespace

// What OpenSSL calls back during one handshake: it finds the handshake
// through the session's application data.
struct HandshakeCallbacks {
  static LinkHandshake* Of(const SSL* tls) { return static_cast<LinkHandshake*>(SSL_get_app_data(tls)); }

  // Notes an alert the peer sent during the handshake: its refusal.
  static void NoteAlert(const SSL* tls, int where, int) {
    // The alert bit is shared with the alerts this end sends.
    if ((where & SSL_CB_READ_ALERT) != SSL_CB_READ_ALERT) return;
    if (LinkHandshake* shake = Of(tls)) shake->alertReceived_ = true;
  }

  // A server's first look at a hello, before anything of it is answered:
  // one the server has answered before is a copy, and is refused.
  static int CheckHello(SSL* tls, int* alert, void*) {
    LinkHandshake* shake = Of(tls);
    const unsigned char* random = nullptr;
    if (shake == nullptr || SSL_client_hello_get0_random(tls, &random) != shake->helloRandom_.size())
      return SSL_CLIENT_HELLO_SUCCESS;
    std::memcpy(shake->helloRandom_.data(), random, shake->helloRandom_.size());
    shake->helloSeen_ = true;
    if (shake->hellos_ == nullptr || !shake->hellos_->Holds(shake->helloRandom_)) return SSL_CLIENT_HELLO_SUCCESS;
    shake->replayed_ = true;
    *alert = SSL_AD_HANDSHAKE_FAILURE;
    return SSL_CLIENT_HELLO_ERROR;
  }
};

// --- AnsweredHellos -----------------------------------------------------------------

void AnsweredHellos::Add(const Random& random) {
  if (!held_.insert(random).second) return;
  order_.push_back(random);
  if (order_.size() > kRememberedHellos) {
    held_.erase(order_.front());
    order_.pop_front();
  }
}

// --- LinkStream -----------------------------------------------------------------------

LinkStream::LinkStream(LinkStream&& other) noexcept
    : socket_(std::exchange(other.socket_, -1)), tls_(std::exchange(other.tls_, nullptr)),
      wanted_(other.wanted_), end_(other.end_), endDetail_(std::move(other.endDetail_)) {}

LinkStream& LinkStream::operator=(LinkStream&& other) noexcept {
  if (this != &other) {
    Close();
    socket_ = std::exchange(other.socket_, -1);
    tls_ = std::exchange(other.tls_, nullptr);
    wanted_ = other.wanted_;
    end_ = other.end_;
    endDetail_ = std::move(other.endDetail_);
  }
  return *this;
}

ptrdiff_t LinkStream::Read(void* into, size_t bytes) {
  if (tls_ == nullptr) return kEnded;
  ERR_clear_error();
  errno = 0;
  size_t got = 0;
  // The call first: the count is what it wrote into `got`.
  const int r = SSL_read_ex(tls_, into, bytes, &got);
  return Outcome(r, got);
}

ptrdiff_t LinkStream::Write(const void* from, size_t bytes) {
  if (tls_ == nullptr) return kEnded;
  ERR_clear_error();
  errno = 0;
  size_t written = 0;
  const int r = SSL_write_ex(tls_, from, bytes, &written);
  return Outcome(r, written);
}

ptrdiff_t LinkStream::Outcome(int r, size_t moved) {
  if (r == 1) return ptrdiff_t(moved);
  // Either way may wait on either direction: TLS reads may need to write
  // (a key update) and writes may need to read.
  const int error = SSL_get_error(tls_, r);
  switch (error) {
    case SSL_ERROR_WANT_READ:
      wanted_ = POLLIN;
      return kWait;
    case SSL_ERROR_WANT_WRITE:
      wanted_ = POLLOUT;
      return kWait;
    case SSL_ERROR_ZERO_RETURN:
      end_ = End::kClosed;
      break;
    case SSL_ERROR_SYSCALL:
      // The socket's own error (none: the stream just ended).
      end_ = errno == 0 ? End::kClosed : End::kBroken;
      if (end_ == End::kBroken) endDetail_ = std::strerror(errno);
      break;
    default: {
      const unsigned long code = ERR_peek_error();
      const int reason = ERR_GET_REASON(code);
      endDetail_ = FirstError();
      if (reason == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        end_ = End::kClosed;
      else if (reason >= SSL_AD_REASON_OFFSET)
        end_ = End::kAlerted;
      else if (error == SSL_ERROR_SSL)
        end_ = End::kTampered;
      else
        end_ = End::kBroken;
      break;
    }
  }
  ERR_clear_error();
  return kEnded;
}

std::string LinkStream::EndText() const {
  const std::string detail = endDetail_.empty() ? std::string() : " (" + endDetail_ + ")";
  switch (end_) {
    case End::kOpen: return "the connection is open";
    case End::kClosed: return "the peer closed the connection";
    case End::kBroken: return "the connection broke" + detail;
    case End::kAlerted: return "the peer ended the connection with an alert" + detail;
    case End::kTampered:
      return "a record did not verify: the connection was changed on the way, or written by someone "
             "without the key" + detail;
  }
  return {};
}

bool LinkStream::Pending() const { return tls_ != nullptr && SSL_has_pending(tls_) == 1; }

void LinkStream::Close() {
  if (tls_ != nullptr) {
    // The close notice goes when the socket takes it at once; a peer that
    // is gone gets nothing.
    ERR_clear_error();
    SSL_shutdown(tls_);
    SSL_free(tls_);
    ERR_clear_error();
    tls_ = nullptr;
  }
  if (socket_ >= 0) {
    shutdown(socket_, SHUT_RDWR);
    close(socket_);
  }
  socket_ = -1;
}

void LinkStream::Abandon() {
  // No shutdown: it would end the connection for the process that now
  // serves it as well.
  if (tls_ != nullptr) SSL_free(tls_);
  if (socket_ >= 0) close(socket_);
  tls_ = nullptr;
  socket_ = -1;
}

// --- LinkTls --------------------------------------------------------------------------

LinkTls::LinkTls(Role role, const LinkKey& key) : role_(role), key_(key) {
  context_ = SSL_CTX_new(TLS_method());
  if (context_ == nullptr) throw std::runtime_error("no TLS context: " + FirstError());
  bool made = SSL_CTX_set_min_proto_version(context_, TLS1_3_VERSION) == 1 &&
              SSL_CTX_set_max_proto_version(context_, TLS1_3_VERSION) == 1 &&
              SSL_CTX_set_ciphersuites(context_, kSuiteName) == 1;
  // Every connection proves the key anew: nothing is kept to resume with.
  SSL_CTX_set_session_cache_mode(context_, SSL_SESS_CACHE_OFF);
  SSL_CTX_set_options(context_, SSL_OP_NO_TICKET);
  SSL_CTX_clear_options(context_, SSL_OP_ENABLE_MIDDLEBOX_COMPAT);
  made = made && SSL_CTX_set_num_tickets(context_, 0) == 1;
  // A write may end part way, as a socket's does, and is taken up again
  // from where it stopped.
  SSL_CTX_set_mode(context_, SSL_MODE_ENABLE_PARTIAL_WRITE | SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
  // What has arrived is read in one go, several records at once.
  SSL_CTX_set_read_ahead(context_, 1);
  SSL_CTX_set_app_data(context_, &key_);
  if (role == Role::kClient) {
    SSL_CTX_set_psk_use_session_callback(context_, OfferKey);
    // A server that answers with a certificate instead of the key is
    // refused: no certificate is trusted.
    SSL_CTX_set_verify(context_, SSL_VERIFY_PEER, nullptr);
  } else {
    SSL_CTX_set_psk_find_session_callback(context_, FindKey);
    answered_ = std::make_unique<AnsweredHellos>();
    SSL_CTX_set_client_hello_cb(context_, HandshakeCallbacks::CheckHello, nullptr);
  }
  if (!made || SocketMethod() == nullptr) {
    const std::string why = FirstError();
    SSL_CTX_free(context_);
    throw std::runtime_error("no TLS context: " + why);
  }
}

LinkTls::~LinkTls() {
  // A connection made with these settings may outlive them: it no longer
  // finds the key.
  SSL_CTX_set_app_data(context_, nullptr);
  SSL_CTX_free(context_);
  key_.fill(0);
}

// --- LinkHandshake --------------------------------------------------------------------

LinkHandshake::LinkHandshake(const LinkTls& tls, int socket)
    : socket_(socket), client_(tls.GetRole() == LinkTls::Role::kClient), hellos_(tls.answered_.get()) {
  // The client speaks first; the server waits for its hello.
  wanted_ = client_ ? POLLOUT : POLLIN;
  fcntl(socket_, F_SETFL, fcntl(socket_, F_GETFL) | O_NONBLOCK);
  ERR_clear_error();
  tls_ = SSL_new(tls.context_);
  BIO* bio = tls_ != nullptr ? BIO_new(SocketMethod()) : nullptr;
  if (bio == nullptr) {
    Fail(Failure::kLocal);
    return;
  }
  BIO_set_data(bio, reinterpret_cast<void*>(intptr_t(socket_)));
  SSL_set_bio(tls_, bio, bio);
  if (client_)
    SSL_set_connect_state(tls_);
  else
    SSL_set_accept_state(tls_);
  // The callbacks reach this handshake through the session's application
  // data.
  SSL_set_info_callback(tls_, HandshakeCallbacks::NoteAlert);
  SSL_set_app_data(tls_, this);
}

LinkHandshake::~LinkHandshake() {
  if (tls_ != nullptr) SSL_free(tls_);
  if (socket_ >= 0) close(socket_);
  ERR_clear_error();
}

LinkHandshake::Status LinkHandshake::Fail(Failure why) {
  failure_ = why;
  status_ = Status::kFailed;
  if (detail_.empty()) detail_ = FirstError();
  ERR_clear_error();
  return status_;
}

void LinkHandshake::NoteAnswer() {
  // Answered: the server has sent its part, which it does only for a hello
  // whose binder proved the key.
  if (client_ || answered_ || !helloSeen_ || BytesSent() == 0 || SSL_session_reused(tls_) != 1) return;
  answered_ = true;
  if (hellos_ != nullptr) hellos_->Add(helloRandom_);
}

LinkHandshake::Status LinkHandshake::Advance() {
  if (status_ != Status::kWaiting) return status_;
  ERR_clear_error();
  const int r = SSL_do_handshake(tls_);
  NoteAnswer();
  if (replayed_) return Fail(Failure::kReplayed);
  if (r == 1) {
    // Done: the peer proved the key only if the key was what the
    // handshake used (a server that tried a certificate failed already).
    if (SSL_session_reused(tls_) != 1) return Fail(Failure::kNotProven);
    status_ = Status::kDone;
    return status_;
  }
  switch (SSL_get_error(tls_, r)) {
    case SSL_ERROR_WANT_READ:
      wanted_ = POLLIN;
      return status_;
    case SSL_ERROR_WANT_WRITE:
      wanted_ = POLLOUT;
      return status_;
    case SSL_ERROR_ZERO_RETURN:
    case SSL_ERROR_SYSCALL:
      return Fail(alertReceived_ ? Failure::kRefused : Failure::kClosed);
    default:
      if (alertReceived_) return Fail(Failure::kRefused);
      // The peer closed before its part came: not a proof that failed.
      if (ERR_GET_REASON(ERR_peek_error()) == SSL_R_UNEXPECTED_EOF_WHILE_READING)
        return Fail(Failure::kClosed);
      return Fail(Failure::kNotProven);
  }
}

LinkHandshake::Status LinkHandshake::Step(int sliceMs) {
  if (Advance() != Status::kWaiting) return status_;
  if (!WaitForSocket(socket_, wanted_, sliceMs)) return status_;
  return Advance();
}

uint64_t LinkHandshake::BytesReceived() const {
  BIO* bio = tls_ != nullptr ? SSL_get_rbio(tls_) : nullptr;
  return bio != nullptr ? BIO_number_read(bio) : 0;
}

uint64_t LinkHandshake::BytesSent() const {
  BIO* bio = tls_ != nullptr ? SSL_get_wbio(tls_) : nullptr;
  return bio != nullptr ? BIO_number_written(bio) : 0;
}

LinkStream LinkHandshake::Take() {
  if (status_ != Status::kDone || tls_ == nullptr) return LinkStream();
  SSL_set_info_callback(tls_, nullptr);
  SSL_set_app_data(tls_, nullptr);
  return LinkStream(std::exchange(socket_, -1), std::exchange(tls_, nullptr));
}

LinkStream SecureLinkSocket(const LinkTls& tls, int socket, int timeoutMs, LinkHandshake::Failure* why) {
  using Clock = std::chrono::steady_clock;
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  LinkHandshake handshake(tls, socket);
  for (;;) {
    const int64_t left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    const LinkHandshake::Status status = handshake.Step(int(std::max<int64_t>(left, 0)));
    if (status == LinkHandshake::Status::kDone) return handshake.Take();
    if (status == LinkHandshake::Status::kFailed || left <= 0) {
      if (why != nullptr)
        *why = status == LinkHandshake::Status::kFailed ? handshake.Why() : LinkHandshake::Failure::kTimedOut;
      return LinkStream();
    }
  }
}

}  // namespace zelk
