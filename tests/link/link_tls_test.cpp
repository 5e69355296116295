// The task link's TLS: both ends prove the key in the handshake or neither
// goes on, a peer that is not a link end (one holding another key, an
// earlier protocol's greeting, a certificate, silence) is not believed, and
// what goes through the connection is not the link's plain bytes.
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "link/apl_link.h"
#include "link/link_tls.h"
#include "support/secured_link_pair.h"

namespace zelk {
namespace {

using Status = LinkHandshake::Status;
using Failure = LinkHandshake::Failure;

LinkKey KeyOf(uint8_t fill) {
  LinkKey key;
  key.fill(fill);
  return key;
}

// OpenSSL's own socket writer raises SIGPIPE on a connection the link end
// has dropped: the plain TLS peers below keep it from their thread.
void BlockBrokenPipeInThisThread() {
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe, nullptr);
}

struct Outcome {
  Status server = Status::kWaiting, client = Status::kWaiting;
  Failure serverWhy = Failure::kNone, clientWhy = Failure::kNone;
};

// Both handshakes on a socket pair, each end with its own key.
Outcome Handshakes(const LinkKey& serverKey, const LinkKey& clientKey, LinkStream* server = nullptr,
                   LinkStream* client = nullptr) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  const LinkTls serverTls(LinkTls::Role::kServer, serverKey), clientTls(LinkTls::Role::kClient, clientKey);
  LinkHandshake serving(serverTls, fds[0]), connecting(clientTls, fds[1]);
  Outcome o;
  for (int round = 0; round < 50; ++round) {
    o.client = connecting.Advance();
    o.server = serving.Advance();
    if (o.client != Status::kWaiting && o.server != Status::kWaiting) break;
    pollfd waits[2] = {{fds[0], serving.Wanted(), 0}, {fds[1], connecting.Wanted(), 0}};
    poll(waits, 2, 1000);
  }
  o.serverWhy = serving.Why();
  o.clientWhy = connecting.Why();
  if (server) *server = serving.Take();
  if (client) *client = connecting.Take();
  return o;
}

TEST(LinkTls, BothEndsProveTheKeyOrNeitherGoesOn) {
  {
    SCOPED_TRACE("the same key");
    LinkStream s, c;
    const Outcome o = Handshakes(KeyOf(7), KeyOf(7), &s, &c);
    ASSERT_EQ(o.server, Status::kDone);
    ASSERT_EQ(o.client, Status::kDone);
    APLLink server(std::move(s)), client(std::move(c));
    client.StartRequest(link_code::kGetState);
    client.AddString("through TLS");
    client.Send();
    EXPECT_STREQ(server.Receive(2000).code == link_code::kGetState ? server.GetString(0) : "", "through TLS");
    server.StartReply();
    server.AddInt(42);
    server.Send();
    EXPECT_EQ(client.Receive(2000).code, link_code::kReply);
    EXPECT_EQ(client.GetInt(0), 42);
  }
  // Keys that differ in one bit: the server finds the client's proof
  // wrong and says so; the client hears the refusal.  Neither connection
  // is handed out.
  LinkKey other = KeyOf(7);
  other[31] ^= 1;
  for (const auto& [serverKey, clientKey] : {std::pair{KeyOf(7), other}, std::pair{other, KeyOf(7)}}) {
    LinkStream s, c;
    const Outcome o = Handshakes(serverKey, clientKey, &s, &c);
    EXPECT_EQ(o.server, Status::kFailed);
    EXPECT_EQ(o.serverWhy, Failure::kNotProven);
    EXPECT_EQ(o.client, Status::kFailed);
    EXPECT_EQ(o.clientWhy, Failure::kRefused);
    EXPECT_FALSE(s.IsOpen());
    EXPECT_FALSE(c.IsOpen());
  }
}

// A self-signed certificate and its key, for a server that offers a
// certificate instead of the key.
struct Certificate {
  EVP_PKEY* key = nullptr;
  X509* certificate = nullptr;
  Certificate() {
    key = EVP_EC_gen("P-256");
    certificate = X509_new();
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), 1);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_set_pubkey(certificate, key);
    X509_NAME* name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("127.0.0.1"), -1,
                               -1, 0);
    X509_set_issuer_name(certificate, name);
    X509_sign(certificate, key, EVP_sha256());
  }
  ~Certificate() {
    X509_free(certificate);
    EVP_PKEY_free(key);
  }
};

// The client's handshake against a peer played by `peer` on the other end
// of a socket pair (given its socket), within a short time.
Failure ClientAgainst(const std::function<void(int)>& peer) {
  int fds[2];
  EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::thread other([&] {
    peer(fds[0]);
    close(fds[0]);
  });
  const LinkTls tls(LinkTls::Role::kClient, KeyOf(9));
  Failure why = Failure::kNone;
  const LinkStream got = SecureLinkSocket(tls, fds[1], 500, &why);
  EXPECT_FALSE(got.IsOpen());
  other.join();
  return why;
}

TEST(LinkTls, APeerThatIsNotALinkServerIsNotBelieved) {
  const LinkKey key = KeyOf(9);
  // An earlier protocol's greeting and challenge: the client answers no
  // challenge (nothing it sends is a keyed hash of what the peer chose).
  std::vector<uint8_t> heard;
  uint8_t challenge[32];
  std::fill(challenge, challenge + 32, uint8_t(0xc3));
  EXPECT_EQ(ClientAgainst([&](int fd) {
              uint8_t opening[38] = {'Z', 'E', 'L', 'K', 1, 0};
              std::memcpy(opening + 6, challenge, 32);
              EXPECT_EQ(send(fd, opening, sizeof opening, MSG_NOSIGNAL), ssize_t(sizeof opening));
              uint8_t buffer[4096];
              pollfd p{fd, POLLIN, 0};
              while (poll(&p, 1, 1000) == 1) {
                const ssize_t n = read(fd, buffer, sizeof buffer);
                if (n <= 0) break;
                heard.insert(heard.end(), buffer, buffer + n);
              }
            }),
            Failure::kNotProven);
  unsigned char proof[32];
  unsigned int proofBytes = 0;
  HMAC(EVP_sha256(), key.data(), int(key.size()), challenge, 32, proof, &proofBytes);
  ASSERT_FALSE(heard.empty());
  EXPECT_EQ(std::search(heard.begin(), heard.end(), proof, proof + 32), heard.end());

  // A TLS server with a certificate and no key: not believed, however
  // good its certificate.
  const Certificate certificate;
  EXPECT_EQ(ClientAgainst([&](int fd) {
              BlockBrokenPipeInThisThread();
              SSL_CTX* context = SSL_CTX_new(TLS_server_method());
              SSL_CTX_use_certificate(context, certificate.certificate);
              SSL_CTX_use_PrivateKey(context, certificate.key);
              SSL* tls = SSL_new(context);
              SSL_set_fd(tls, fd);
              SSL_accept(tls);
              SSL_free(tls);
              SSL_CTX_free(context);
            }),
            Failure::kNotProven);

  // A peer that closes at once, and one that says nothing.
  EXPECT_EQ(ClientAgainst([](int fd) { shutdown(fd, SHUT_RDWR); }), Failure::kClosed);
  EXPECT_EQ(ClientAgainst([](int fd) {
              pollfd p{fd, POLLRDHUP, 0};
              poll(&p, 1, 2000);
            }),
            Failure::kTimedOut);
}

// A client that offers no key (a plain TLS client) gets nothing from a
// server.
TEST(LinkTls, AClientWithoutTheKeyIsRefused) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
  std::thread plain([&] {
    BlockBrokenPipeInThisThread();
    SSL_CTX* context = SSL_CTX_new(TLS_client_method());
    SSL* tls = SSL_new(context);
    SSL_set_fd(tls, fds[1]);
    EXPECT_NE(SSL_connect(tls), 1);
    SSL_free(tls);
    SSL_CTX_free(context);
    close(fds[1]);
  });
  const LinkTls tls(LinkTls::Role::kServer, KeyOf(9));
  Failure why = Failure::kNone;
  EXPECT_FALSE(SecureLinkSocket(tls, fds[0], 2000, &why).IsOpen());
  EXPECT_EQ(why, Failure::kNotProven);
  plain.join();
}

// What crosses the socket is ciphertext: a text sent through the link is
// not among the bytes, and a byte changed on the way ends the link instead
// of arriving changed.
TEST(LinkTls, TheBytesOnTheWayAreNeitherReadableNorChangeable) {
  for (const bool tamper : {false, true}) {
    SCOPED_TRACE(tamper ? "a byte changed" : "as sent");
    // Client <-> relay <-> server: the relay keeps what passes, and may
    // turn one byte of the first message after the handshake.
    int toClient[2], toServer[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toClient), 0);
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, toServer), 0);
    std::vector<uint8_t> seen;
    // Set once both handshakes are done: what the client sends next is the
    // message.
    std::atomic<bool> handshaken{false};
    std::thread relay([&] {
      pollfd ends[2] = {{toClient[0], POLLIN, 0}, {toServer[0], POLLIN, 0}};
      uint8_t buffer[65536];
      bool tampered = false;
      while (poll(ends, 2, 3000) > 0) {
        const int from = ends[0].revents ? 0 : 1;
        const ssize_t n = read(ends[from].fd, buffer, sizeof buffer);
        if (n <= 0) break;
        if (tamper && from == 0 && handshaken && !tampered) {
          buffer[n - 1] ^= 0x40;
          tampered = true;
        }
        seen.insert(seen.end(), buffer, buffer + n);
        if (send(ends[1 - from].fd, buffer, size_t(n), MSG_NOSIGNAL) != n) break;
      }
      shutdown(toClient[0], SHUT_RDWR);
      shutdown(toServer[0], SHUT_RDWR);
    });
    LinkStream s, c;
    ASSERT_TRUE(test::SecureConnectedPair(toServer[1], toClient[1], s, c));
    handshaken = true;
    APLLink server(std::move(s)), client(std::move(c));
    const std::string text = "the quick brown fox jumps over the lazy dog";
    client.StartRequest(link_code::kInputLine);
    client.AddInt(0);
    client.AddString(text);
    client.Send();
    if (tamper) {
      EXPECT_THROW(server.Receive(2000), LinkFailure);
    } else {
      ASSERT_EQ(server.Receive(2000).code, link_code::kInputLine);
      EXPECT_EQ(std::string(server.GetString(1)), text);
    }
    client.Close();
    server.Close();
    relay.join();
    close(toClient[0]);
    close(toServer[0]);
    EXPECT_EQ(std::search(seen.begin(), seen.end(), text.begin(), text.end()), seen.end());
  }
}

}  // namespace
}  // namespace zelk
