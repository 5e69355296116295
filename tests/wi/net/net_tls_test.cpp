// The internet objects' transport security against real servers started on
// this machine for the test (tests/wi/*_test_server.py with a certificate
// the test makes, ended by their process ids): HTTPS, also through a
// proxy's tunnel; SMTP with STARTTLS and from the first byte; POP3 with
// STLS and from the first byte; certificates that are not accepted (another
// name, expired, signed by nobody trusted), each a status and a sentence
// naming the server and the cause; and logins refused on a connection in
// the clear to another machine until the program allows them, and mail
// with a user not sent to a server that offers no login.
#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <pthread.h>
#include <signal.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <list>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "host/exchange/host_text.h"
#include "support/temporary_folder.h"
#include "wi/loopback_server.h"
#include "wi/net/mail_base64.h"
#include "wi/net/net_connection.h"
#include "wi/net/qwi_getmail.h"
#include "wi/net/qwi_http_client.h"
#include "wi/net/qwi_sendmail.h"
#include "wi/qwi_test_support.h"
#include "wi/test_certificates.h"

namespace zelk::qwi_test {
namespace {

// The statuses programs are told, by number.
static_assert(net_error::kTlsFailed == -2001 && net_error::kUntrustedCertificate == -2002 &&
              net_error::kPlainLogin == -2003 && net_error::kNoLogin == -2004);

constexpr int kStatus = 169, kHost = 229, kUser = 230, kPassword = 231, kTimeout = 232,
              kBody = 236, kFrom = 238, kTo = 239, kServerReply = 248, kOpen = 271,
              kSendMessage = 342, kGet = 347, kProxy = 253, kUrl = 256, kPlainLogin = 353;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// An address of this machine that is not a loopback address (the servers
// that must look like another machine listen there); none when it has no
// such interface.
std::optional<std::string> OutwardAddress() {
  ifaddrs* all = nullptr;
  if (getifaddrs(&all) != 0) return std::nullopt;
  std::optional<std::string> found;
  for (ifaddrs* a = all; a != nullptr && !found; a = a->ifa_next) {
    if (a->ifa_addr == nullptr || a->ifa_addr->sa_family != AF_INET) continue;
    const in_addr address = reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr;
    if ((ntohl(address.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    if (inet_ntop(AF_INET, &address, text, sizeof text)) found = text;
  }
  freeifaddrs(all);
  return found;
}

// One network object of the task, its members read and written as a
// program would.
class NetObject {
 public:
  NetObject(const char* className) : system_(&site_), buffer_(1 << 16) {
    site_.system = &system_;
    EXPECT_EQ(QwiCreateObject(&system_, Internal("N"), {}, Arg(Text(Internal(className)))), 0);
    object_ = QwiFindObject(&site_, Internal("N"), {});
  }
  ~NetObject() { system_.Destroy(); }
  template <typename T>
  T* As() { return dynamic_cast<T*>(object_); }
  int Set(int member, const std::string& text) {
    return object_->Set(member, Arg(Text(Internal(text))));
  }
  int SetInt(int member, int32_t n) { return object_->Set(member, Arg(Int(n))); }
  int32_t Method(int member) {
    const int code = object_->Get(member, buffer_.data(), int64_t(buffer_.size()));
    return code != 0 ? -1000 - code : Int32(buffer_.data() + 12);
  }
  std::string Read(int member) {
    EXPECT_EQ(object_->Get(member, buffer_.data(), int64_t(buffer_.size())), 0);
    return TextOf(buffer_.data());
  }
  int32_t Status() {
    EXPECT_EQ(object_->Get(kStatus, buffer_.data(), int64_t(buffer_.size())), 0);
    return Int32(buffer_.data() + 20);
  }
  // An HTTP GET: the code, and the body as internal text.
  std::pair<int32_t, std::string> Fetch(const std::string& url) {
    const int code = object_->Set(kGet, Arg(Text(Internal(url))));
    if (code != 0) return {-1000 - code, {}};
    const uint8_t* r = system_.pendingLargeResult->data();
    return {Int32(r + Word(r + 16) + 12), TextOf(r + Word(r + 24))};
  }

 private:
  FakeSite site_;
  QwiSystem system_;
  std::vector<uint8_t> buffer_;
  QwiObj* object_ = nullptr;
};

class NetTlsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    folder = new test::TemporaryFolder;
    certificates = new TestCertificates(folder->path());
  }
  static void TearDownTestSuite() {
    delete certificates;
    delete folder;
  }
  // Only the test's authority is trusted (and whatever the system's
  // certificate folder holds).
  void SetUp() override {
    if (const char* before = std::getenv("SSL_CERT_FILE")) previous_ = before;
    setenv("SSL_CERT_FILE", certificates->Path("ca.pem").c_str(), 1);
  }
  void TearDown() override {
    for (LoopbackServer& s : servers_) s.Stop();
    if (previous_) setenv("SSL_CERT_FILE", previous_->c_str(), 1);
    else unsetenv("SSL_CERT_FILE");
  }
  // Starts a server script; its port.
  int Serve(const std::string& script, std::vector<std::string> arguments) {
    servers_.emplace_back();
    servers_.back().Start(script, arguments);
    EXPECT_GT(servers_.back().port, 0) << script;
    return servers_.back().port;
  }
  std::vector<std::string> Tls(const std::string& certificate) const {
    return {"--tls", certificates->Path(certificate), certificates->Path("key.pem")};
  }
  // A folder of its own for a mail server.
  std::filesystem::path Box(const std::string& name) const {
    const auto box = std::filesystem::path(folder->path()) / name;
    std::filesystem::create_directories(box);
    return box;
  }
  static std::string Here(int port) { return "127.0.0.1:" + std::to_string(port); }

  static inline test::TemporaryFolder* folder = nullptr;
  static inline TestCertificates* certificates = nullptr;
  std::list<LoopbackServer> servers_;
  std::optional<std::string> previous_;
};

TEST_F(NetTlsTest, HttpsFetchesOverAVerifiedConnectionAlsoThroughAProxy) {
  std::vector<std::string> args = Tls("good.pem");
  const int port = Serve("http_test_server.py", args);
  NetObject client("HTTPClient");
  auto [code, body] = client.Fetch("https://127.0.0.1:" + std::to_string(port) + "/utf8");
  EXPECT_EQ(code, 200);
  EXPECT_EQ(body, HostTextToInternal("caf\xC3\xA9 \xC3\xA0 la cr\xC3\xA8me ?"));
  EXPECT_EQ(client.Read(kUrl), Internal("https://127.0.0.1:" + std::to_string(port) + "/utf8"));
  // By name; a redirect on the same server stays encrypted.
  std::tie(code, body) = client.Fetch("https://localhost:" + std::to_string(port) + "/hop/2");
  EXPECT_EQ(code, 200);
  EXPECT_EQ(body, Internal("arrived"));
  EXPECT_EQ(client.Read(kUrl), Internal("https://localhost:" + std::to_string(port) + "/hop/0"));

  // Through a proxy: a tunnel, and the certificate is still the server's.
  const int proxy = Serve("http_test_server.py", {});
  ASSERT_EQ(client.As<QwiHTTPClient>()->Set(
                kProxy, Arg(Nested({Text(Internal("127.0.0.1")), Int(proxy)}))),
            0);
  std::tie(code, body) = client.Fetch("https://127.0.0.1:" + std::to_string(port) + "/echo");
  EXPECT_EQ(code, 200);
  EXPECT_NE(body.find(Internal("path=/echo\r")), std::string::npos) << body;
  const int other = Serve("http_test_server.py", Tls("other.pem"));
  EXPECT_EQ(client.Fetch("https://127.0.0.1:" + std::to_string(other) + "/echo").first, -1);
  EXPECT_EQ(client.Status(), net_error::kUntrustedCertificate);
}

// The user and password are the program's for the origin it named
// (scheme, host and port): a redirect to any other origin, in the clear or
// encrypted, on another host name or port, carries none of them, also when
// the server there asks for them; at the origin named they go, after any
// redirect that leads back there.  The server's /challenge echoes the
// credentials it got, and asks for them when it got none.
TEST_F(NetTlsTest, CredentialsGoOnlyToTheOriginTheProgramNamed) {
  const int secure = Serve("http_test_server.py", Tls("good.pem"));
  const int other = Serve("http_test_server.py", Tls("good.pem"));
  const int plain = Serve("http_test_server.py", {});
  const auto at = [](const std::string& origin, int port, const std::string& path) {
    return origin + ":" + std::to_string(port) + path;
  };
  const std::string named = "https://localhost", byAddress = "https://127.0.0.1", clear = "http://127.0.0.1";
  struct Case {
    std::string what, url;
    bool credentialsSent;
  };
  const std::vector<Case> cases = {
      {"https to http on this machine", at(named, secure, "/to?" + at(clear, plain, "/challenge")), false},
      {"to another host name, same port", at(named, secure, "/to?" + at(byAddress, secure, "/challenge")), false},
      {"to another port, same host name", at(named, secure, "/to?" + at(named, other, "/challenge")), false},
      {"http to https", at(clear, plain, "/to?" + at(named, secure, "/challenge")), false},
      {"through another origin and on", at(named, secure, "/to?" + at(clear, plain, "/to?" + at(byAddress, other, "/challenge"))), false},
      {"on the origin named, by its path", at(named, secure, "/to?/challenge"), true},
      {"on the origin named, in full", at(named, secure, "/to?" + at(named, secure, "/challenge")), true},
      {"back to the origin named", at(named, secure, "/to?" + at(clear, plain, "/to?" + at(named, secure, "/challenge"))), true},
      {"named directly", at(named, secure, "/challenge"), true},
      {"on the origin named, by a path beside the request's", at(named, secure, "/to?challenge"), true},
      {"on the origin named, by a path with dot segments", at(named, secure, "/a/to?../challenge"), true},
      {"on the origin named, in capitals", at(named, secure, "/to?" + at("HTTPS://LOCALHOST", secure, "/challenge")), true},
      {"to another host name by its authority", at(named, secure, "/to?" + at("//127.0.0.1", secure, "/challenge")), false},
      {"to another port by its authority", at(named, secure, "/to?" + at("//localhost", other, "/challenge")), false},
      {"to http by a scheme in capitals", at(named, secure, "/to?" + at("HTTP://127.0.0.1", plain, "/challenge")), false},
  };
  NetObject client("HTTPClient");
  ASSERT_EQ(client.Set(kUser, "ann"), 0);
  ASSERT_EQ(client.Set(kPassword, "s3cret"), 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.url);
    const auto [code, body] = client.Fetch(c.url);
    if (c.credentialsSent) {
      EXPECT_EQ(code, 200) << body;
      EXPECT_NE(body.find(Internal("auth=Basic " + Base64Encode("ann:s3cret", false, false))), std::string::npos) << body;
    } else {
      // Asked again and again, it got none.
      EXPECT_EQ(code, 401) << body;
      EXPECT_EQ(body.find(Internal("auth=")), std::string::npos) << body;
    }
  }
}

TEST_F(NetTlsTest, ACertificateThatIsNotAcceptedEndsTheRequestWithItsCause) {
  const struct {
    const char* certificate;
    const char* host;
    bool trustTheAuthority;
    int32_t status;
    const char* cause;
  } cases[] = {
      {"other.pem", "127.0.0.1", true, net_error::kUntrustedCertificate, "mismatch"},
      {"good.pem", "127.0.0.1", true, 0, ""},
      {"good.pem", "localhost", true, 0, ""},
      {"expired.pem", "127.0.0.1", true, net_error::kUntrustedCertificate, "expired"},
      {"self.pem", "127.0.0.1", true, net_error::kUntrustedCertificate, "self"},
      {"good.pem", "127.0.0.1", false, net_error::kUntrustedCertificate, "local issuer"},
  };
  for (const auto& c : cases) {
    const int port = Serve("http_test_server.py", Tls(c.certificate));
    if (!c.trustTheAuthority) setenv("SSL_CERT_FILE", certificates->Path("key.pem").c_str(), 1);
    NetObject client("HTTPClient");
    const std::string where = std::string(c.host) + ":" + std::to_string(port);
    const auto [code, body] = client.Fetch("https://" + where + "/hello");
    EXPECT_EQ(code, c.status == 0 ? 200 : -1) << c.certificate << " " << c.host;
    EXPECT_EQ(client.Status(), c.status) << c.certificate << " " << c.host;
    if (c.status != 0) {
      const std::string said = client.Read(kServerReply);
      EXPECT_NE(said.find(Internal(where)), std::string::npos) << said;
      EXPECT_NE(said.find(Internal(c.cause)), std::string::npos) << said;
      EXPECT_EQ(body, "");
    }
    setenv("SSL_CERT_FILE", certificates->Path("ca.pem").c_str(), 1);
  }
  // A server that speaks no TLS.
  const int plain = Serve("http_test_server.py", {});
  NetObject client("HTTPClient");
  ASSERT_EQ(client.SetInt(kTimeout, 2000), 0);
  EXPECT_EQ(client.Fetch("https://" + Here(plain) + "/hello").first, -1);
  EXPECT_EQ(client.Status(), net_error::kTlsFailed);
  EXPECT_NE(client.Read(kServerReply).find(Internal("No secure connection with " + Here(plain))),
            std::string::npos);
}

TEST_F(NetTlsTest, MailIsSentEncryptedByStartTlsAndFromTheFirstByte) {
  const auto box = Box("starttls");
  std::vector<std::string> args{box.string(), "--auth", "ann:s3cret"};
  for (const std::string& a : Tls("good.pem")) args.push_back(a);
  const int port = Serve("smtp_test_server.py", args);
  auto implicitArgs = args;
  const auto implicitBox = Box("implicit");
  implicitArgs[0] = implicitBox.string();
  implicitArgs.push_back("--implicit");
  const int implicitPort = Serve("smtp_test_server.py", implicitArgs);

  for (const auto& [to, where] : {std::pair{port, box}, std::pair{implicitPort, implicitBox}}) {
    NetObject mail("Sendmail");
    // The port whose connections are encrypted from the first byte (465
    // for a program).
    mail.As<QwiSendMail>()->engine.implicitTlsPort = implicitPort;
    ASSERT_EQ(mail.Set(kHost, Here(to)), 0);
    ASSERT_EQ(mail.Set(kUser, "ann"), 0);
    ASSERT_EQ(mail.Set(kPassword, "s3cret"), 0);
    ASSERT_EQ(mail.Set(kFrom, "ann@example.org"), 0);
    ASSERT_EQ(mail.Set(kTo, "bob@example.org"), 0);
    ASSERT_EQ(mail.Set(kBody, "secret figures"), 0);
    EXPECT_EQ(mail.Method(kSendMessage), 0) << mail.Read(kServerReply);
    EXPECT_EQ(mail.Status(), 0);
    const std::string stored = ReadFile(where / "1.eml");
    EXPECT_NE(stored.find("AUTH:ann\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("TLS: yes\n"), std::string::npos) << stored;
    EXPECT_NE(stored.find("secret figures"), std::string::npos) << stored;
  }
  // STARTTLS came before the login.
  const std::string said = ReadFile(box / "commands.log");
  EXPECT_LT(said.find("STARTTLS"), said.find("AUTH PLAIN")) << said;
}

TEST_F(NetTlsTest, MailIsReadEncryptedByStlsAndFromTheFirstByte) {
  const auto box = Box("pop3");
  std::ofstream(box / "1.eml", std::ios::binary) << "From: a@b\r\nSubject: One\r\n\r\nHello\r\n";
  const std::string log = (std::filesystem::path(folder->path()) / "pop3.log").string();
  std::vector<std::string> args{box.string(), "--log", log};
  for (const std::string& a : Tls("good.pem")) args.push_back(a);
  const int port = Serve("pop3_test_server.py", args);
  args.push_back("--implicit");
  const int implicitPort = Serve("pop3_test_server.py", args);
  for (int to : {port, implicitPort}) {
    std::remove(log.c_str());
    NetObject mail("Getmail");
    mail.As<QwiGetMail>()->engine.implicitTlsPort = implicitPort;
    ASSERT_EQ(mail.Set(kHost, Here(to)), 0);
    ASSERT_EQ(mail.Set(kUser, "ann"), 0);
    ASSERT_EQ(mail.Set(kPassword, "pw"), 0);
    EXPECT_EQ(mail.Method(kOpen), 0) << mail.Read(kServerReply);
    EXPECT_EQ(mail.Method(42), 1);  // count
    const std::string said = ReadFile(log);
    EXPECT_NE(said.find("PASS pw (tls)\n"), std::string::npos) << said;
    EXPECT_EQ(said.find("PASS pw\n"), std::string::npos) << said;
  }
}

TEST_F(NetTlsTest, MailServersWhoseCertificatesAreNotAcceptedGetNoLogin) {
  const auto box = Box("refused");
  std::vector<std::string> args{box.string(), "--auth", "ann:s3cret"};
  for (const std::string& a : Tls("expired.pem")) args.push_back(a);
  const int smtp = Serve("smtp_test_server.py", args);
  NetObject send("Sendmail");
  ASSERT_EQ(send.Set(kHost, Here(smtp)), 0);
  ASSERT_EQ(send.Set(kUser, "ann"), 0);
  ASSERT_EQ(send.Set(kPassword, "s3cret"), 0);
  EXPECT_EQ(send.Method(kOpen), 3);
  EXPECT_EQ(send.Status(), net_error::kUntrustedCertificate);
  const std::string reply = send.Read(kServerReply);
  EXPECT_NE(reply.find(Internal("The certificate of " + Here(smtp))), std::string::npos) << reply;
  EXPECT_NE(reply.find(Internal("expired")), std::string::npos) << reply;
  EXPECT_EQ(ReadFile(box / "commands.log").find("AUTH"), std::string::npos);

  const auto mailbox = Box("refused-pop3");
  const std::string log = (std::filesystem::path(folder->path()) / "refused.log").string();
  std::vector<std::string> pop3{mailbox.string(), "--log", log};
  for (const std::string& a : Tls("other.pem")) pop3.push_back(a);
  const int port = Serve("pop3_test_server.py", pop3);
  NetObject read("Getmail");
  ASSERT_EQ(read.Set(kHost, Here(port)), 0);
  ASSERT_EQ(read.Set(kUser, "ann"), 0);
  ASSERT_EQ(read.Set(kPassword, "pw"), 0);
  EXPECT_EQ(read.Method(kOpen), 3);
  EXPECT_EQ(read.Status(), net_error::kUntrustedCertificate);
  EXPECT_NE(read.Read(kServerReply).find(Internal(Here(port))), std::string::npos);
  EXPECT_EQ(ReadFile(log).find("USER"), std::string::npos);
}

TEST_F(NetTlsTest, ALoginInTheClearToAnotherMachineIsRefusedUntilAllowed) {
  const std::optional<std::string> outward = OutwardAddress();
  if (!outward) GTEST_SKIP() << "this machine has no address but loopback";
  const auto where = [&](int port) { return *outward + ":" + std::to_string(port); };

  // POP3 without STLS.
  const auto mailbox = Box("plain-pop3");
  const std::string log = (std::filesystem::path(folder->path()) / "plain.log").string();
  const int pop3 = Serve("pop3_test_server.py", {mailbox.string(), "--bind", *outward, "--log", log});
  NetObject read("Getmail");
  ASSERT_EQ(read.Set(kHost, where(pop3)), 0);
  ASSERT_EQ(read.Set(kUser, "ann"), 0);
  ASSERT_EQ(read.Set(kPassword, "pw"), 0);
  EXPECT_EQ(read.Method(kOpen), 3);
  EXPECT_EQ(read.Status(), net_error::kPlainLogin);
  EXPECT_NE(read.Read(kServerReply).find(Internal("The login to " + where(pop3) + " was refused")),
            std::string::npos);
  EXPECT_EQ(ReadFile(log).find("USER"), std::string::npos) << ReadFile(log);
  ASSERT_EQ(read.SetInt(kPlainLogin, 1), 0);
  EXPECT_EQ(read.Method(kOpen), 0);
  EXPECT_NE(ReadFile(log).find("PASS pw\n"), std::string::npos);

  // SMTP that asks for a login without STARTTLS.
  const auto box = Box("plain-smtp");
  const int smtp =
      Serve("smtp_test_server.py", {box.string(), "--auth", "ann:s3cret", "--bind", *outward});
  NetObject send("Sendmail");
  ASSERT_EQ(send.Set(kHost, where(smtp)), 0);
  ASSERT_EQ(send.Set(kUser, "ann"), 0);
  ASSERT_EQ(send.Set(kPassword, "s3cret"), 0);
  ASSERT_EQ(send.Set(kFrom, "ann@example.org"), 0);
  ASSERT_EQ(send.Set(kTo, "bob@example.org"), 0);
  ASSERT_EQ(send.Set(kBody, "hello"), 0);
  EXPECT_EQ(send.Method(kSendMessage), 3);
  EXPECT_EQ(send.Status(), net_error::kPlainLogin);
  EXPECT_EQ(ReadFile(box / "commands.log").find("AUTH"), std::string::npos);
  ASSERT_EQ(send.SetInt(kPlainLogin, 1), 0);
  EXPECT_EQ(send.Method(kSendMessage), 0);
  EXPECT_NE(ReadFile(box / "1.eml").find("AUTH:ann\n"), std::string::npos);

  // HTTP's Basic credentials after a challenge.
  const int http = Serve("http_test_server.py", {"--bind", *outward});
  NetObject client("HTTPClient");
  ASSERT_EQ(client.Set(kUser, "ann"), 0);
  ASSERT_EQ(client.Set(kPassword, "s3cret:x"), 0);
  EXPECT_EQ(client.Fetch("http://" + where(http) + "/private").first, -1);
  EXPECT_EQ(client.Status(), net_error::kPlainLogin);
  ASSERT_EQ(client.SetInt(kPlainLogin, 1), 0);
  const auto [code, body] = client.Fetch("http://" + where(http) + "/private");
  EXPECT_EQ(code, 200);
  EXPECT_EQ(body, Internal("welcome"));
}

// A user given is a login asked for: a server that offers none, in the
// clear or encrypted by STARTTLS, gets no mail at all, and the status says
// why; without a user the same servers take the mail.
TEST_F(NetTlsTest, MailWithAUserIsNotSentWhereNoLoginIsOffered) {
  const auto plainBox = Box("no-login");
  const int plain = Serve("smtp_test_server.py", {plainBox.string()});
  const auto tlsBox = Box("no-login-tls");
  std::vector<std::string> args{tlsBox.string()};
  for (const std::string& a : Tls("good.pem")) args.push_back(a);
  const int encrypted = Serve("smtp_test_server.py", args);
  for (const auto& [port, box] : {std::pair{plain, plainBox}, std::pair{encrypted, tlsBox}}) {
    NetObject mail("Sendmail");
    ASSERT_EQ(mail.Set(kHost, Here(port)), 0);
    ASSERT_EQ(mail.Set(kUser, "ann"), 0);
    ASSERT_EQ(mail.Set(kPassword, "s3cret"), 0);
    ASSERT_EQ(mail.Set(kFrom, "ann@example.org"), 0);
    ASSERT_EQ(mail.Set(kTo, "bob@example.org"), 0);
    ASSERT_EQ(mail.Set(kBody, "hello"), 0);
    EXPECT_EQ(mail.Method(kSendMessage), 3);
    EXPECT_EQ(mail.Status(), net_error::kNoLogin);
    EXPECT_NE(mail.Read(kServerReply).find(Internal("No login to " + Here(port))), std::string::npos)
        << mail.Read(kServerReply);
    EXPECT_FALSE(std::filesystem::exists(box / "1.eml"));
    EXPECT_EQ(ReadFile(box / "commands.log").find("MAIL FROM"), std::string::npos);
    ASSERT_EQ(mail.Set(kUser, ""), 0);
    EXPECT_EQ(mail.Method(kSendMessage), 0) << mail.Read(kServerReply);
    EXPECT_TRUE(std::filesystem::exists(box / "1.eml"));
  }
}

// OpenSSL writes to its socket without MSG_NOSIGNAL: a peer that has gone
// must give the writer EPIPE, not a SIGPIPE that ends the whole program.
TEST(NoPipeSignal, AWriteToAGonePeerFailsQuietly) {
  int ends[2];
  ASSERT_EQ(pipe(ends), 0);
  close(ends[0]);
  sigset_t before;
  pthread_sigmask(SIG_SETMASK, nullptr, &before);
  {
    NoPipeSignal quiet;
    errno = 0;
    EXPECT_EQ(write(ends[1], "x", 1), -1);
    EXPECT_EQ(errno, EPIPE);
  }
  close(ends[1]);
  sigset_t after, pending;
  pthread_sigmask(SIG_SETMASK, nullptr, &after);
  EXPECT_EQ(sigismember(&after, SIGPIPE), sigismember(&before, SIGPIPE));
  sigpending(&pending);
  EXPECT_EQ(sigismember(&pending, SIGPIPE), 0);
}

}  // namespace
}  // namespace zelk::qwi_test
