// The HTTPClient object against a real HTTP server started on the loopback
// interface (tests/wi/http_test_server.py) and ended by its process id:
// plain, binary and untyped pages, HEAD and POST, redirects, the Basic
// retry, cookies, chunked replies and texts in their charsets, the members,
// URL splitting and base64, and hostile servers that must end in a status
// rather than a hang or a body beyond the limit.
#include <cerrno>

#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "wi/loopback_server.h"
#include "wi/net/http_message.h"
#include "wi/net/mail_base64.h"
#include "wi/net/net_connection.h"
#include "wi/net/qwi_http_client.h"
#include "wi/net/web_text.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

using namespace std::string_literals;

constexpr int kStyle = 13, kLimit = 26, kStatus = 169, kUser = 230, kPassword = 231, kTimeout = 232,
              kHeader = 244, kServerReply = 248, kProxy = 253, kReferrer = 254, kCookie = 255,
              kUrl = 256, kGet = 347, kPost = 348, kHead = 349, kPlainLogin = 353;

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

// The standard's examples of references resolved against one base, normal
// and abnormal, with the fragment left off (it is never sent); a reference
// of another scheme, or one that names no host, is refused.
TEST(HttpUrlSplit, AReferenceIsResolvedAgainstTheBase) {
  const std::string base = "http://a/b/c/d;p?q";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"g", "http://a/b/c/g"},          {"./g", "http://a/b/c/g"},       {"g/", "http://a/b/c/g/"},
      {"/g", "http://a/g"},             {"//g", "http://g"},             {"?y", "http://a/b/c/d;p?y"},
      {"g?y", "http://a/b/c/g?y"},      {"#s", "http://a/b/c/d;p?q"},    {"g#s", "http://a/b/c/g"},
      {"g?y#s", "http://a/b/c/g?y"},    {";x", "http://a/b/c/;x"},       {"g;x", "http://a/b/c/g;x"},
      {"", "http://a/b/c/d;p?q"},       {".", "http://a/b/c/"},          {"./", "http://a/b/c/"},
      {"..", "http://a/b/"},            {"../", "http://a/b/"},          {"../g", "http://a/b/g"},
      {"../..", "http://a/"},           {"../../", "http://a/"},         {"../../g", "http://a/g"},
      {"../../../g", "http://a/g"},     {"../../../../g", "http://a/g"}, {"/./g", "http://a/g"},
      {"/../g", "http://a/g"},          {"g.", "http://a/b/c/g."},       {".g", "http://a/b/c/.g"},
      {"g..", "http://a/b/c/g.."},      {"..g", "http://a/b/c/..g"},     {"./../g", "http://a/b/g"},
      {"./g/.", "http://a/b/c/g/"},     {"g/./h", "http://a/b/c/g/h"},   {"g/../h", "http://a/b/c/h"},
      {"g;x=1/./y", "http://a/b/c/g;x=1/y"}, {"g;x=1/../y", "http://a/b/c/y"},
      {"g?y/./x", "http://a/b/c/g?y/./x"},   {"g?y/../x", "http://a/b/c/g?y/../x"},
      {"HTTPS://A:8443/x/../y", "https://A:8443/y"}, {"Http://e/", "http://e/"},
      {"plainpage", "http://a/b/c/plainpage"},
      // Refused.
      {"g:h", ""}, {"http:g", ""}, {"ftp://a/b", ""}, {"mailto:ann@example.org", ""}, {"https:///p", ""},
  };
  for (const auto& [reference, resolved] : cases) {
    std::string got = "(untouched)", why;
    EXPECT_EQ(ResolveHttpReference(base, reference, got, &why), !resolved.empty()) << reference << " " << got;
    if (!resolved.empty()) EXPECT_EQ(got, resolved) << reference;
    else EXPECT_NE(why, "") << reference;
  }
  // Against a base without a path.
  std::string got;
  ASSERT_TRUE(ResolveHttpReference("https://h:8443", "page", got));
  EXPECT_EQ(got, "https://h:8443/page");
}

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
      // The scheme in any case.
      {"HTTP://h/", "", 0, true, "h", 80, "/", "http://h:80/"},
      {"h:0/", "", 0, false},
      {"h:65536/", "", 0, false},
      {"h:80x/", "", 0, false},
      {"h:/", "", 0, false},
      {"http:///p", "", 0, false},
      {"h/a\r\nX: y", "", 0, false},
      {"h/a b", "", 0, false},
      {"h/p", "px", 0, false},
      {"https://h", "", 0, true, "h", 443, "/", "https://h:443/"},
      {"https://h:8443/a", "", 0, true, "h", 8443, "/a", "https://h:8443/a"},
      // Through a proxy a secure request keeps its own path: it tunnels.
      {"https://h/p", "px", 3128, true, "px", 3128, "/p", "https://h:443/p"},
      {"HTTPS://h:8443/", "", 0, true, "h", 8443, "/", "https://h:8443/"},
      {"hTtPs://h/", "px", 3128, true, "px", 3128, "/", "https://h:443/"},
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

// A reply fed in pieces of every size from 1 byte up to the whole: the
// status and body must not depend on where the reply is cut.
struct Fed {
  HttpResponseReader::Status status;
  std::string body;
};
Fed FeedInPieces(const std::string& reply, size_t piece, uint64_t limit, bool thenEnd) {
  HttpResponseReader reader(false, limit);
  HttpResponseReader::Status status = HttpResponseReader::Status::kMore;
  for (size_t at = 0; at < reply.size() && status == HttpResponseReader::Status::kMore; at += piece)
    status = reader.Take(std::string_view(reply).substr(at, piece));
  if (status == HttpResponseReader::Status::kMore && thenEnd) status = reader.End();
  return {status, reader.body};
}

TEST(HttpResponses, BodiesEndWhereTheirFramingSaysWhereverTheyAreCut) {
  using S = HttpResponseReader::Status;
  const std::string chunkedHead = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
  struct Case {
    const char* name;
    std::string reply;
    S status;
    std::string body;
  };
  const Case cases[] = {
      {"chunks", chunkedHead + "5\r\nHello\r\n6\r\n World\r\n0\r\n\r\n", S::kDone, "Hello World"},
      {"extensions, capitals, trailer, bare line feeds",
       chunkedHead + "A;x=\"y\"\r\n0123456789\r\n1a \t;q\n" + std::string(26, 'z') +
           "\n0\r\nX-Sum: 1\r\nX-Two: 2\r\n\r\n",
       S::kDone, "0123456789" + std::string(26, 'z')},
      {"chunk bytes of any value", chunkedHead + "3\r\n\0\r\n\r\n0\r\n\r\n"s, S::kDone,
       "\0\r\n"s},
      {"chunked overrules a length",
       "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nTransfer-Encoding: gzip, Chunked\r\n\r\n"
       "4\r\nabcd\r\n0\r\n\r\n",
       S::kDone, "abcd"},
      {"a coding that is not chunked reads to the close",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: gzip\r\nContent-Length: 2\r\n\r\n5\r\nabcd", S::kDone,
       "5\r\nabcd"},
      {"nothing after the last chunk is read", chunkedHead + "1\r\na\r\n0\r\n\r\nHTTP/1.1 200",
       S::kDone, "a"},
      {"the length ends the body", "HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nabcdef", S::kDone,
       "abc"},
      {"an empty length", "HTTP/1.0 200 OK\r\nContent-Length: 0\r\n\r\n", S::kDone, ""},
      {"no size", chunkedHead + "\r\nHello\r\n0\r\n\r\n", S::kGarbage, ""},
      {"a size that is no number", chunkedHead + "5x\r\nHello\r\n0\r\n\r\n", S::kGarbage, ""},
      {"a chunk longer than its size", chunkedHead + "5\r\nHelloX\r\n0\r\n\r\n", S::kGarbage, ""},
      {"a size of sixteen digits", chunkedHead + "0000000000000001\r\na\r\n0\r\n\r\n", S::kGarbage,
       ""},
      {"a size line without end", chunkedHead + "5;" + std::string(5000, 'e'), S::kGarbage, ""},
      {"endless trailer lines",
       chunkedHead + "0\r\n" + std::string(70000, 'T') + "\r\n\r\n", S::kHeaderTooLong, ""},
      {"cut in a chunk", chunkedHead + "5\r\nHel", S::kCutShort, ""},
      {"cut before the last chunk", chunkedHead + "5\r\nHello\r\n", S::kCutShort, ""},
      {"cut before the length", "HTTP/1.0 200 OK\r\nContent-Length: 9\r\n\r\nabc", S::kCutShort,
       ""},
  };
  for (const Case& c : cases) {
    for (size_t piece : {size_t(1), size_t(2), size_t(7), c.reply.size()}) {
      const Fed fed = FeedInPieces(c.reply, piece, HttpResponseReader::kDefaultBodyLimit, true);
      EXPECT_EQ(fed.status, c.status) << c.name << ", pieces of " << piece;
      if (c.status == S::kDone) EXPECT_EQ(fed.body, c.body) << c.name << ", pieces of " << piece;
    }
  }
}

TEST(HttpResponses, ABodyBeyondTheLimitIsRefusedBeforeItIsKept) {
  using S = HttpResponseReader::Status;
  const uint64_t limit = 10;
  const struct {
    const char* name;
    std::string reply;
    S status;
  } cases[] = {
      {"a length over the limit", "HTTP/1.0 200 OK\r\nContent-Length: 11\r\n\r\n", S::kBodyTooLong},
      {"a length at the limit", "HTTP/1.0 200 OK\r\nContent-Length: 10\r\n\r\n0123456789",
       S::kDone},
      {"a chunk over the limit", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nB\r\n",
       S::kBodyTooLong},
      {"chunks adding up over the limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n5\r\n", S::kBodyTooLong},
      {"chunks at the limit",
       "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n6\r\nabcdef\r\n4\r\nghij\r\n0\r\n\r\n",
       S::kDone},
      {"a huge chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nFFFFFFFFFFFFFFF\r\n",
       S::kBodyTooLong},
      {"to the close, over the limit", "HTTP/1.0 200 OK\r\n\r\n" + std::string(11, 'x'),
       S::kBodyTooLong},
  };
  for (const auto& c : cases) {
    for (size_t piece : {size_t(1), size_t(4), c.reply.size()}) {
      HttpResponseReader reader(false, limit);
      S status = S::kMore;
      for (size_t at = 0; at < c.reply.size() && status == S::kMore; at += piece)
        status = reader.Take(std::string_view(c.reply).substr(at, piece));
      if (status == S::kMore) status = reader.End();
      EXPECT_EQ(status, c.status) << c.name << ", pieces of " << piece;
      EXPECT_LE(reader.body.size(), limit) << c.name;
    }
  }
  // HEAD reads no body, whatever length it announces.
  HttpResponseReader head(true, limit);
  EXPECT_EQ(head.Take("HTTP/1.0 200 OK\r\nContent-Length: 99999\r\n\r\n"), S::kDone);
}

TEST(WebText, TextIsReadInItsCharset) {
  // What a text should read as, given in UTF-8 ("?" for the substitute).
  ASSERT_NE(HostTextToInternal("\xC3\xA9"), HostTextToInternal("?"));
  const struct {
    const char* name;
    std::string bytes;
    std::string charset;
    std::string expected;
  } cases[] = {
      {"UTF-8 declared", "caf\xC3\xA9", "utf-8", "caf\xC3\xA9"},
      {"UTF-8 in capitals", "caf\xC3\xA9", "UTF-8", "caf\xC3\xA9"},
      {"UTF-8 undeclared", "caf\xC3\xA9", "", "caf\xC3\xA9"},
      {"UTF-8 with its byte order mark", "\xEF\xBB\xBF" "caf\xC3\xA9", "utf-8", "caf\xC3\xA9"},
      {"Latin-1 declared", "caf\xE9", "iso-8859-1", "caf\xC3\xA9"},
      {"Latin-1 undeclared (no UTF-8)", "caf\xE9", "", "caf\xC3\xA9"},
      {"an unknown label", "caf\xE9", "x-no-such-charset", "caf\xC3\xA9"},
      {"Windows-1252's euro", "\x80", "iso-8859-1", "\xE2\x82\xAC"},
      {"a byte Windows-1252 has no character for", "a\x81", "windows-1252", "a?"},
      {"UTF-16 through the converter", std::string("\xFF\xFE" "c\0a\0f\0\xE9\0", 10), "utf-16",
       "caf\xC3\xA9"},
      {"ISO-8859-15 through the converter", "\xA4", "iso-8859-15", "\xE2\x82\xAC"},
      {"no internal code", "\xE4\xB8\xAD", "utf-8", "?"},
      {"malformed UTF-8 declared", "a\xC3(", "utf-8", "a?("},
      {"NUL and line ends stay", "a\0b\r\nc"s, "utf-8", "a\0b\r\nc"s},
  };
  for (const auto& c : cases)
    EXPECT_EQ(WebTextToInternal(c.bytes, c.charset), HostTextToInternal(c.expected)) << c.name;
  EXPECT_EQ(CrLfToCr(std::string("a\r\nb\r\r\nc\n", 9)), std::string("a\rb\r\rc\n"));

  const struct {
    const char* type;
    const char* charset;
  } types[] = {
      {"text/html; charset=UTF-8", "utf-8"},      {"text/html;charset=\"ISO-8859-1\"", "iso-8859-1"},
      {"text/plain; format=flowed; Charset = x", "x"}, {"text/plain", ""},
      {"text/plain; charset", ""},                {"text/plain; name=\"a;b\"; charset=koi8-r", "koi8-r"},
  };
  for (const auto& t : types) EXPECT_EQ(ContentTypeCharset(t.type), t.charset) << t.type;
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

  // Logins in the clear to another machine are refused until allowed.
  EXPECT_EQ(client->Get(kPlainLogin, buffer.data(), 4096), 0);
  EXPECT_EQ(Word(buffer.data() + 12), 0u);
  ASSERT_EQ(client->Set(kPlainLogin, Arg(Int(1))), 0);
  EXPECT_TRUE(client->engine.plainLogin);
  EXPECT_EQ(client->Set(kPlainLogin, Arg(Int(2))), 12);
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
                                 "agent=Mozilla/3.0 (compatible; ZELK)\r"})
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

// The program's text goes out whole, in UTF-8: a post's body (⍬ and NUL
// among it) with its length and charset=utf-8 in its type, a URL's path
// and the referrer percent-encoded, the credentials in base64 of their
// UTF-8.  A character with no Unicode equivalent is refused with the
// reason, and nothing is sent.
TEST_F(QwiHttpClientTest, TextGoesOutWholeInUtf8) {
  // A post of the internal characters, and the body of the last reply.
  auto post = [&](const std::string& body) {
    return client->Set(kPost, Arg(Text(Internal(Url("/echo?")) + body)));
  };
  auto echoed = [&] {
    const uint8_t* r = system.pendingLargeResult->data();
    return TextOf(r + Word(r + 24));
  };
  struct Case {
    const char* body;  // UTF-8
    size_t bytes;
  };
  const Case cases[] = {{"x=1⍬2&y=3", 11}, {"x=ü&y=2", 8}, {"Grüße ⍬ ⍴ café", 21}};
  for (const Case& c : cases) {
    ASSERT_EQ(post(HostTextToInternal(c.body)), 0) << c.body;
    const std::string r = echoed();
    for (const std::string line : {std::string("type=application/x-www-form-urlencoded; charset=utf-8\r"),
                                   "length=" + std::to_string(c.bytes) + "\r", "body=" + std::string(c.body)})
      EXPECT_NE(r.find(HostTextToInternal(line)), std::string::npos) << line << "\n" << r;
  }

  // Every character of the set: the four with no Unicode equivalent are
  // refused, naming the first, and nothing is sent; without them the rest
  // goes whole, NUL first.
  std::string every;
  for (int k = 0; k < 256; ++k) every += char(k);
  site.failures.clear();
  EXPECT_EQ(post(Internal("x=") + every), qwi_error::kDomain);
  ASSERT_EQ(site.failures.size(), 1u);
  // Its place in the argument, the URL before it counted.
  const std::string place = "character " + std::to_string(Url("/echo?x=").size() + 223) + " (⎕AV[⎕IO+222])";
  EXPECT_NE(site.failures[0].find(place), std::string::npos) << site.failures[0];
  std::string sendable;
  for (char c : every)
    if (uint8_t(c) != 222 && uint8_t(c) != 223 && uint8_t(c) != 224 && uint8_t(c) != 254) sendable += c;
  ASSERT_EQ(post(Internal("x=") + sendable), 0);
  // Each character as its Unicode character, the and as ^.
  std::string utf8;
  for (char c : sendable) AppendUtf8(utf8, uint8_t(c) == ch::kCaret ? '^' : kInternalCharacterSet[uint8_t(c)]);
  const std::string r = echoed();
  EXPECT_NE(r.find(Internal("length=" + std::to_string(2 + utf8.size()) + "\r")), std::string::npos) << r;
  // Read back through the reply's UTF-8 (the controls 128 to 143 come back
  // as 0 to 15, their Unicode characters).
  EXPECT_EQ(r.substr(r.find(Internal("body=")) + 7), WebTextToInternal(utf8, "utf-8"));
  EXPECT_EQ(utf8.substr(0, 3), std::string("\0\x01\x02", 3));

  // The path and the referrer percent-encoded.
  ASSERT_EQ(client->Set(kReferrer, Arg(Text(HostTextToInternal("http://from/⍬")))), 0);
  ASSERT_EQ(client->Set(kGet, Arg(Text(HostTextToInternal(Url("/echo/café⍬"))))), 0);
  Reply got;
  got.body = echoed();
  for (const std::string line : {"path=/echo/caf%C3%A9%E2%8D%AC\r", "referer=http://from/%E2%8D%AC\r"})
    EXPECT_NE(got.body.find(Internal(line)), std::string::npos) << line << "\n" << got.body;
  EXPECT_EQ(Text_(kUrl), HostTextToInternal(Url("/echo/café⍬")));

  // The credentials, asked for, in base64 of their UTF-8.
  ASSERT_EQ(client->Set(kUser, Arg(Text(HostTextToInternal("Jürgen")))), 0);
  ASSERT_EQ(client->Set(kPassword, Arg(Text(HostTextToInternal("⍬∧x")))), 0);
  got = Call(kGet, Url("/challenge"));
  EXPECT_EQ(got.code, 200);
  EXPECT_NE(got.body.find(Internal("auth=Basic " + Base64Encode("Jürgen:⍬^x", false, false))), std::string::npos)
      << got.body;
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

// A redirection's Location is a reference resolved against the URL of the
// request it answers, as a browser resolves it: a path without a leading
// slash beside the request's own, dot segments taken away, a query kept,
// another server by its authority alone, a scheme in any case.  One with a
// scheme the client does not speak ends the request with EINVAL and says
// why.  (The server's "…/to?REF" answers 302 with Location REF.)
TEST_F(QwiHttpClientTest, ALocationIsResolvedAgainstTheRequestsUrl) {
  const std::string here = "127.0.0.1:" + std::to_string(port), named = "localhost:" + std::to_string(port);
  struct Case {
    std::string what, path;
    std::string host, landed;  // as the echo reports them; none when refused
  };
  const std::vector<Case> cases = {
      {"a path beside the request's", "/echo/a/b/to?plainpage", here, "/echo/a/b/plainpage"},
      {"a path and its query", "/echo/a/to?page?x=1", here, "/echo/a/page?x=1"},
      {"this folder", "/echo/a/to?./here", here, "/echo/a/here"},
      {"the folder above", "/echo/a/b/to?../up", here, "/echo/a/up"},
      {"above the root", "/echo/to?../../../echo/top", here, "/echo/top"},
      {"a path from the root", "/echo/a/to?/echo/root", here, "/echo/root"},
      {"another server by its authority", "/echo/a/to?//" + named + "/echo/far", named, "/echo/far"},
      {"the scheme in capitals", "/to?HTTP://" + named + "/echo/caps", named, "/echo/caps"},
      {"the scheme in mixed case", "/to?hTtP://" + named + "/echo/mixed", named, "/echo/mixed"},
      {"a scheme it does not speak", "/to?mailto:ann@example.org", "", ""},
      {"another scheme with an authority", "/to?ftp://" + here + "/echo/x", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what + ": " + c.path);
    const Reply r = Call(kGet, Url(c.path));
    if (c.landed.empty()) {
      EXPECT_EQ(r.code, -1) << r.body;
      EXPECT_EQ(Status().second, EINVAL);
      EXPECT_NE(Text_(kServerReply).find(Internal(c.path.substr(4, c.path.find(':') - 4))), std::string::npos)
          << Text_(kServerReply);
      continue;
    }
    EXPECT_EQ(r.code, 200) << r.body;
    EXPECT_NE(r.body.find(Internal("path=" + c.landed + "\r")), std::string::npos) << r.body;
    EXPECT_NE(r.body.find(Internal("host=" + c.host + "\r")), std::string::npos) << r.body;
    EXPECT_EQ(Text_(kUrl), Internal("http://" + c.host + c.landed));
  }
}

// Through a proxy a plain request goes on from the proxy to the URL's
// host: the credentials cross the network in the clear unless that host is
// this machine too, and so they are refused as a plain login to another
// machine is, until the program allows it.  (The test's server answers as
// a proxy the path of the URL it is sent.)
TEST_F(QwiHttpClientTest, CredentialsThroughAProxyStayOnThisMachineOrAreRefused) {
  ASSERT_EQ(SetText(kUser, "ann"), 0);
  ASSERT_EQ(SetText(kPassword, "s3cret:x"), 0);
  ASSERT_EQ(client->Set(kProxy, Arg(Nested({Text(Internal("127.0.0.1")), Int(port)}))), 0);
  for (const std::string host : {"localhost", "127.0.0.1", "127.9.8.7"}) {
    SCOPED_TRACE(host);
    const Reply here = Call(kGet, "http://" + host + "/private");
    EXPECT_EQ(here.code, 200) << here.body;
  }
  for (const std::string host : {"example.org", "10.1.2.3", "128.0.0.1", "localhost.example.org"}) {
    SCOPED_TRACE(host);
    EXPECT_EQ(Call(kGet, "http://" + host + "/private").code, -1);
    EXPECT_EQ(Status().second, net_error::kPlainLogin);
  }
  ASSERT_EQ(client->Set(kPlainLogin, Arg(Int(1))), 0);
  EXPECT_EQ(Call(kGet, "http://example.org/private").code, 200);
}

TEST_F(QwiHttpClientTest, TextArrivesWholeAndInItsCharset) {
  const struct {
    const char* path;
    const char* contentType;
    std::string body;  // UTF-8, as the result should read
  } cases[] = {
      {"/chunked", "text/plain", "Hello World"},
      {"/chunked-odd", "text/plain", "0123456789" + std::string(26, 'z')},
      {"/nul", "text/plain", "before\0after"s},
      {"/utf8", "text/plain; charset=UTF-8", "caf\xC3\xA9 \xC3\xA0 la cr\xC3\xA8me ?"},
      {"/utf8-undeclared", "text/html", "caf\xC3\xA9"},
      {"/latin1", "text/plain; charset=\"ISO-8859-1\"", "caf\xC3\xA9\rna\xC3\xAFve"},
      {"/latin1-undeclared", "text/plain", "caf\xC3\xA9"},
      {"/utf16", "text/plain; charset=utf-16", "caf\xC3\xA9"},
  };
  for (const auto& c : cases) {
    const Reply r = Call(kGet, Url(c.path));
    EXPECT_EQ(r.code, 200) << c.path;
    EXPECT_EQ(r.contentType, Internal(c.contentType)) << c.path;
    EXPECT_EQ(r.body, HostTextToInternal(c.body)) << c.path;
  }
  // A chunked body of another type comes byte for byte.
  const Reply r = Call(kGet, Url("/chunked-bytes"));
  std::string all;
  for (int k = 0; k < 256; ++k) all += char(k);
  EXPECT_EQ(r.body, all);
}

TEST_F(QwiHttpClientTest, ABodyBeyondTheLimitEndsTheRequest) {
  EXPECT_EQ(client->Get(kLimit, buffer.data(), 4096), 0);
  EXPECT_EQ(Int32(buffer.data() + 12), 32 << 20);
  for (int32_t bad : {-1}) EXPECT_EQ(client->Set(kLimit, Arg(Int(bad))), 12);
  EXPECT_EQ(client->Set(kLimit, Arg(Text("x"))), 12);
  ASSERT_EQ(client->Set(kLimit, Arg(Int(100000))), 0);
  ASSERT_EQ(client->Set(kTimeout, Arg(Int(5000))), 0);
  for (const char* path : {"/hostile/endless", "/hostile/endless-chunks", "/hostile/huge-chunk"}) {
    const Reply r = Call(kGet, Url(path));
    EXPECT_EQ(r.code, -1) << path;
    EXPECT_EQ(r.body, "") << path;
    EXPECT_EQ(Status(), std::make_pair(0, int32_t(EMSGSIZE))) << path;
    const std::string said = Text_(kServerReply);
    EXPECT_NE(said.find(Internal("127.0.0.1:" + std::to_string(port))), std::string::npos) << said;
    EXPECT_NE(said.find(Internal("limit of 100000 bytes")), std::string::npos) << said;
  }
  // A body within the limit comes whole.
  ASSERT_EQ(client->Set(kLimit, Arg(Int(11))), 0);
  EXPECT_EQ(Call(kGet, Url("/chunked")).body, Internal("Hello World"));
  EXPECT_EQ(Call(kGet, Url("/hostile/bad-chunk")).code, -1);
  EXPECT_EQ(Status(), std::make_pair(0, int32_t(EPROTO)));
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
