// The HTTPClient object against a real HTTP server started on the loopback
// interface (tests/wi/http_test_server.py) and ended by its process id:
// plain, binary and untyped pages, HEAD and POST, redirects, the Basic
// retry, cookies, the members, URL splitting and base64, and hostile
// servers that must end in a status rather than a hang.
#include <cerrno>

#include "loopback_server.h"
#include "qwi_test_support.h"
#include "wi/http_message.h"
#include "wi/mail_base64.h"
#include "wi/qwi_http_client.h"

namespace zelk::qwi_test {
namespace {

constexpr int kStyle = 13, kStatus = 169, kUser = 230, kPassword = 231, kTimeout = 232,
              kHeader = 244, kServerReply = 248, kProxy = 253, kReferrer = 254, kCookie = 255,
              kUrl = 256, kGet = 347, kPost = 348, kHead = 349;

struct Reply {
  int32_t code = 0;
  std::string contentType;
  std::string body;
};

class QwiHttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server.Start("http_test_server.py");
    port = server.port;
    ASSERT_GT(port, 0) << "the test server did not start";
  }
  static void TearDownTestSuite() { server.Stop(); }

  QwiHttpClientTest() : system(&site), buffer(1 << 16) {
    site.system = &system;
    EXPECT_EQ(QwiCreateObject(&system, Internal("H"), {}, Arg(Text(Internal("HTTPClient")))), 0);
    client = dynamic_cast<QwiHTTPClient*>(QwiFindObject(&site, Internal("H"), {}));
  }
  ~QwiHttpClientTest() override { system.Destroy(); }

  static std::string Url(const std::string& path) {
    return "http://127.0.0.1:" + std::to_string(port) + path;
  }
  Reply Call(int member, const std::string& url) {
    Reply reply;
    const int code = client->Set(member, Arg(Text(Internal(url))));
    if (code != 0) {
      reply.code = -1000 - code;
      return reply;
    }
    const uint8_t* r = system.pendingLargeResult->data();
    EXPECT_EQ(Word(r + 12), 3u);
    reply.code = Int32(r + Word(r + 16) + 12);
    reply.contentType = TextOf(r + Word(r + 20));
    reply.body = TextOf(r + Word(r + 24));
    return reply;
  }
  std::string Text_(int member) {
    EXPECT_EQ(client->Get(member, buffer.data(), int64_t(buffer.size())), 0);
    return TextOf(buffer.data());
  }
  std::pair<int32_t, int32_t> Status() {
    EXPECT_EQ(client->Get(kStatus, buffer.data(), int64_t(buffer.size())), 0);
    return {Int32(buffer.data() + 16), Int32(buffer.data() + 20)};
  }
  int SetText(int member, const std::string& text) {
    return client->Set(member, Arg(Text(Internal(text))));
  }

  static inline LoopbackServer server;
  static inline int port = 0;
  FakeSite site;
  QwiSystem system;
  std::vector<uint8_t> buffer;
  QwiHTTPClient* client = nullptr;
};

TEST(HttpUrlSplit, SplitsAsARequestNeeds) {
  struct Case {
    const char* url;
    const char* proxy;
    int32_t proxyPort;
    bool ok;
    const char* host;
    int32_t port;
    const char* path;
    const char* normal;
  };
  const Case cases[] = {
      {"http://h", "", 0, true, "h", 80, "/", "http://h:80/"},
      {"h:8080/a/b", "", 0, true, "h", 8080, "/a/b", "http://h:8080/a/b"},
      {"host/a:b", "", 0, true, "host", 80, "/a:b", "http://host:80/a:b"},
      {"http://h/p?q=1", "px", 3128, true, "px", 3128, "http://h:80/p?q=1", "http://h:80/p?q=1"},
      {"ftp://x/y", "", 0, false},
      {"HTTP://h/", "", 0, false},
      {"h:0/", "", 0, false},
      {"h:65536/", "", 0, false},
      {"h:80x/", "", 0, false},
      {"h:/", "", 0, false},
      {"http:///p", "", 0, false},
      {"h/a\r\nX: y", "", 0, false},
      {"h/a b", "", 0, false},
      {"h/p", "px", 0, false},
  };
  for (const Case& c : cases) {
    HttpTarget t;
    ASSERT_EQ(SplitHttpUrl(c.url, c.proxy, c.proxyPort, t), c.ok) << c.url;
    if (!c.ok) continue;
    EXPECT_EQ(t.host, c.host) << c.url;
    EXPECT_EQ(t.port, c.port) << c.url;
    EXPECT_EQ(t.path, c.path) << c.url;
    EXPECT_EQ(t.url, c.normal) << c.url;
  }
  HttpTarget t;
  EXPECT_FALSE(SplitHttpUrl("h/" + std::string(255, 'p'), "", 0, t));
  EXPECT_TRUE(SplitHttpUrl("h/" + std::string(254, 'p'), "", 0, t));
  EXPECT_FALSE(SplitHttpUrl(std::string(256, 'h') + "/", "", 0, t));
}

TEST(MailBase64, EncodesAndDecodesAsMailAndHeadersNeed) {
  EXPECT_EQ(Base64Encode("", false), "\r\n");
  EXPECT_EQ(Base64Encode("abc", true), "YWJj\r\n");
  EXPECT_EQ(Base64Encode("abc", false), "YWJj\r\n");
  EXPECT_EQ(Base64Encode("a", false), "YQ==\r\n");
  EXPECT_EQ(Base64Encode("ab", false, false), "YWI=");
  const std::string wrapped = Base64Encode(std::string(96, '\xfb'), true);
  EXPECT_EQ(wrapped.size(), 128u + 4);
  EXPECT_EQ(wrapped.substr(128), "\r\n\r\n");
  const std::string long_ = Base64Encode(std::string(200, 'x'), true);
  EXPECT_EQ(long_.find("\r\n"), 128u);
  EXPECT_EQ(Base64Encode(std::string(200, 'x'), false).find("\r\n"), long_.size() - 4 - 2);
  std::string all;
  for (int k = 0; k < 256; ++k) all += char(k);
  for (size_t n = 0; n < 7; ++n) {
    const std::string part = all.substr(100, n);
    EXPECT_EQ(Base64Decode(Base64Encode(part, true)), part);
  }
  EXPECT_EQ(Base64Decode(Base64Encode(all, true)), all);
  EXPECT_EQ(Base64Decode("YQ=Zm9v"), "a");
  EXPECT_EQ(Base64Decode(" Y W\r\nJj "), "abc");
  EXPECT_EQ(Base64Decode("YWJjZ"), "abc");  // a last incomplete byte is dropped
}

TEST_F(QwiHttpClientTest, MembersKeepTheirSettingsAndTheirSecrets) {
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->classNumber, 58);
  EXPECT_EQ(client->Get(kStyle, buffer.data(), 4096), 0);
  EXPECT_EQ(Int32(buffer.data() + 12), 3);
  EXPECT_EQ(client->Get(kTimeout, buffer.data(), 4096), 0);
  EXPECT_EQ(Int32(buffer.data() + 12), 10000);
  ASSERT_EQ(client->Set(kTimeout, Arg(Int(1500))), 0);
  EXPECT_EQ(client->Get(kTimeout, buffer.data(), 4096), 0);
  EXPECT_EQ(Int32(buffer.data() + 12), 2000);
  EXPECT_EQ(Status(), std::make_pair(0, 0));

  // The password is written, never read back.
  ASSERT_EQ(SetText(kPassword, "s3cret"), 0);
  EXPECT_EQ(Text_(kPassword), "");
  EXPECT_EQ(client->engine.password, "s3cret");
  ASSERT_EQ(SetText(kUser, "ann"), 0);
  EXPECT_EQ(Text_(kUser), Internal("ann"));
  // No line end may reach a header line.
  for (int member : {kUser, kPassword, kReferrer}) {
    EXPECT_EQ(SetText(member, "x\r\nX-Injected: 1"), 12) << member;
    EXPECT_EQ(SetText(member, "x\nX"), 12) << member;
  }
  EXPECT_EQ(client->engine.user, "ann");
  EXPECT_EQ(SetText(kUser, std::string(2000, 'u')), 20);
  for (int member : {kStatus, kCookie, kUrl, kHeader, kServerReply})
    EXPECT_EQ(SetText(member, "x"), 12) << member;
  for (int member : {kGet, kPost, kHead}) EXPECT_EQ(client->Get(member, buffer.data(), 4096), 12);

  // The proxy: a pair, cleared by an empty vector.
  ASSERT_EQ(client->Set(kProxy, Arg(Nested({Text(Internal("proxy")), Int(3128)}))), 0);
  EXPECT_EQ(client->engine.proxyHost, "proxy");
  EXPECT_EQ(client->engine.proxyPort, 3128);
  EXPECT_EQ(client->Set(kProxy, Arg(Nested({Text(Internal("p"))}))), 20);
  EXPECT_EQ(client->Set(kProxy, Arg(Text("x"))), 12);
  ASSERT_EQ(client->Set(kProxy, Arg(Ints({}))), 0);
  ASSERT_EQ(client->Get(kProxy, buffer.data(), 4096), 0);
  EXPECT_EQ(TextsOf(buffer.data()).at(0), "");
  EXPECT_EQ(Int32(buffer.data() + Word(buffer.data() + 20) + 12), 0);

  ASSERT_EQ(client->Set(kStyle, Arg(Int(2))), 0);
  EXPECT_FALSE(client->engine.keepCookies);
  EXPECT_TRUE(client->engine.followRedirects);
}

TEST_F(QwiHttpClientTest, GetHeadAndPostFromTheServer) {
  ASSERT_EQ(SetText(kReferrer, "http://from/here"), 0);
  Reply r = Call(kGet, Url("/hello"));
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.contentType, Internal("text/html"));
  EXPECT_EQ(r.body, Internal("line one\rline two"));
  EXPECT_EQ(Text_(kUrl), Internal(Url("/hello")));
  EXPECT_EQ(Text_(kServerReply), Internal("HTTP/1.0 200 OK"));
  EXPECT_EQ(Status(), std::make_pair(0, 0));

  // Any other type comes byte for byte; no type at all counts as text.
  r = Call(kGet, Url("/bytes"));
  EXPECT_EQ(r.contentType, Internal("image/png"));
  std::string all;
  for (int k = 0; k < 256; ++k) all += char(k);
  EXPECT_EQ(r.body, all);
  r = Call(kGet, Url("/notype"));
  EXPECT_EQ(r.contentType, "");
  EXPECT_EQ(r.body, Internal("a\rb"));

  // What the request carried.
  r = Call(kGet, Url("/echo"));
  const std::string echoed = r.body;
  for (const std::string line : {"method=GET", "path=/echo", "referer=http://from/here", "auth=",
                                 "agent=ZELK/"})
    EXPECT_NE(echoed.find(Internal(line)), std::string::npos) << line << "\n" << echoed;
  EXPECT_NE(echoed.find(Internal("host=127.0.0.1:" + std::to_string(port))), std::string::npos);

  // HEAD answers the header as its body.
  r = Call(kHead, Url("/hello"));
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.body.substr(0, 16), Internal("HTTP/1.0 200 OK\r"));
  EXPECT_NE(r.body.find(Internal("Content-Type: text/html\r")), std::string::npos);
  EXPECT_EQ(Text_(kHeader), r.body);

  r = Call(kPost, Url("/echo?a=1&b=2"));
  EXPECT_EQ(r.code, 200);
  for (const std::string line : {"method=POST", "path=/echo\r", "body=a=1&b=2"})
    EXPECT_NE(r.body.find(Internal(line)), std::string::npos) << line << "\n" << r.body;

  r = Call(kGet, Url("/missing"));
  EXPECT_EQ(r.code, 404);
  EXPECT_EQ(r.body, Internal("no such page"));
  EXPECT_EQ(Status(), std::make_pair(0, 0));
}

TEST_F(QwiHttpClientTest, RedirectsCredentialsAndCookies) {
  Reply r = Call(kGet, Url("/hop/5"));
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.body, Internal("arrived"));
  EXPECT_EQ(Text_(kUrl), Internal(Url("/hop/0")));
  r = Call(kGet, Url("/hop/6"));  // the sixth 3xx is the answer
  EXPECT_EQ(r.code, 302);
  EXPECT_EQ(Text_(kUrl), Internal(Url("/hop/1")));
  ASSERT_EQ(client->Set(kStyle, Arg(Int(1))), 0);
  EXPECT_EQ(Call(kGet, Url("/hop/1")).code, 302);
  ASSERT_EQ(client->Set(kStyle, Arg(Int(3))), 0);

  // One retry with the credentials after a Basic challenge.
  EXPECT_EQ(Call(kGet, Url("/private")).code, 401);
  ASSERT_EQ(SetText(kUser, "ann"), 0);
  ASSERT_EQ(SetText(kPassword, "s3cret:x"), 0);
  r = Call(kGet, Url("/private"));
  EXPECT_EQ(r.code, 200);
  EXPECT_EQ(r.body, Internal("welcome"));
  ASSERT_EQ(SetText(kPassword, "wrong"), 0);
  r = Call(kGet, Url("/private"));
  EXPECT_EQ(r.code, 401);
  EXPECT_EQ(r.body, Internal("who?"));
  // A post carries no credentials.
  ASSERT_EQ(SetText(kPassword, "s3cret:x"), 0);
  r = Call(kPost, Url("/private?x"));
  EXPECT_EQ(r.code, 200);
  EXPECT_NE(r.body.find(Internal("auth=\rbody=x")), std::string::npos) << r.body;
  // The credentials do not follow a redirect to another host.
  r = Call(kGet, Url("/private-away"));
  EXPECT_EQ(r.code, 200);
  EXPECT_NE(r.body.find(Internal("host=localhost:")), std::string::npos) << r.body;
  EXPECT_EQ(r.body.substr(r.body.size() - 6), Internal("\rauth=")) << r.body;

  // The first cookie of the reply, unless cookies are not kept.
  EXPECT_EQ(Call(kGet, Url("/cookie")).code, 200);
  EXPECT_EQ(Text_(kCookie), Internal("first=1"));
  ASSERT_EQ(client->Set(kStyle, Arg(Int(2))), 0);
  EXPECT_EQ(Call(kGet, Url("/cookie")).code, 200);
  EXPECT_EQ(Text_(kCookie), "");
}

TEST_F(QwiHttpClientTest, FailuresEndInAStatusNotAHang) {
  ASSERT_EQ(client->Set(kTimeout, Arg(Int(1000))), 0);
  struct Case {
    std::string url;
    int32_t status;
  };
  const Case cases[] = {
      {"ftp://127.0.0.1/x", EINVAL},
      {"127.0.0.1:0/x", EINVAL},
      {"127.0.0.1:99999/x", EINVAL},
      {Url("/hostile/headers"), EMSGSIZE},
      {Url("/hostile/huge"), EMSGSIZE},
      {Url("/hostile/garbage"), EPROTO},
      {Url("/hostile/cut"), ECONNRESET},
      {Url("/hostile/silent"), ETIMEDOUT},
      {Url("/hostile/drip"), ETIMEDOUT},
  };
  for (const Case& c : cases) {
    const Reply r = Call(kGet, c.url);
    EXPECT_EQ(r.code, -1) << c.url;
    EXPECT_EQ(r.contentType, "") << c.url;
    EXPECT_EQ(r.body, "") << c.url;
    EXPECT_EQ(Status(), std::make_pair(0, c.status)) << c.url;
  }
  // The object stays usable.
  EXPECT_EQ(Call(kGet, Url("/hello")).code, 200);
  EXPECT_EQ(Status(), std::make_pair(0, 0));
}

TEST_F(QwiHttpClientTest, AnInterruptEndsARequest) {
  int pauses = 0;
  site.onPause = [&] {
    if (++pauses == 5) site.interrupt = true;
  };
  EXPECT_EQ(client->Set(kGet, Arg(Text(Internal(Url("/hostile/silent"))))), 120);
  EXPECT_FALSE(site.interrupt);
  EXPECT_EQ(Status(), std::make_pair(0, int32_t(EINTR)));
}

TEST_F(QwiHttpClientTest, NoRequestOffTheTasksThread) {
  site.onTaskThread = false;
  for (int member : {kGet, kPost, kHead})
    EXPECT_EQ(client->Set(member, Arg(Text(Internal(Url("/echo"))))), 12) << member;
  EXPECT_EQ(Text_(kUrl), "");  // nothing was asked
}

}  // namespace
}  // namespace zelk::qwi_test
