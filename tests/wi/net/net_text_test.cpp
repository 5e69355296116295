// Every text member of the network objects keeps the program's text whole:
// APL characters (⍬ among them), characters beyond ASCII, and a NUL where
// the text may hold one; a text that cannot go whole is refused with DOMAIN
// ERROR and the reason, and the member keeps what it had.  No server is
// needed: nothing here is sent (what goes on the wire is tested with each
// object's server).
#include <string>
#include <vector>

#include "host/exchange/host_text.h"
#include "wi/net/http_message.h"
#include "wi/net/net_text.h"
#include "wi/net/qwi_http_client.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

enum class TextKind {
  kLine,  // one line of a header or command: no control character
  kAny,   // any text, NUL and line ends too
  kPath,  // a file or folder name: no NUL
};
enum class TextReadBack {
  kSame,      // the text as given
  kNothing,   // a password: never shown
  kColon,     // a folder, in colon form
  kOneOfList  // the only name of a list
};

struct TextMember {
  const char* className;
  int number;
  const char* name;
  TextKind kind;
  TextReadBack read;
};

constexpr TextMember kTextMembers[] = {
    {"Sendmail", 229, "host", TextKind::kLine, TextReadBack::kSame},
    {"Sendmail", 230, "user", TextKind::kLine, TextReadBack::kSame},
    {"Sendmail", 231, "password", TextKind::kLine, TextReadBack::kNothing},
    {"Sendmail", 235, "attachments", TextKind::kPath, TextReadBack::kOneOfList},
    {"Sendmail", 236, "body", TextKind::kAny, TextReadBack::kSame},
    {"Sendmail", 238, "from", TextKind::kLine, TextReadBack::kSame},
    {"Sendmail", 239, "to", TextKind::kLine, TextReadBack::kSame},
    {"Sendmail", 240, "cc", TextKind::kLine, TextReadBack::kSame},
    {"Sendmail", 241, "bcc", TextKind::kLine, TextReadBack::kSame},
    {"Sendmail", 242, "replyto", TextKind::kLine, TextReadBack::kSame},
    {"Sendmail", 246, "subject", TextKind::kLine, TextReadBack::kSame},
    {"Getmail", 229, "host", TextKind::kLine, TextReadBack::kSame},
    {"Getmail", 230, "user", TextKind::kLine, TextReadBack::kSame},
    {"Getmail", 231, "password", TextKind::kLine, TextReadBack::kNothing},
    {"Getmail", 234, "path", TextKind::kPath, TextReadBack::kColon},
    {"HTTPClient", 230, "user", TextKind::kLine, TextReadBack::kSame},
    {"HTTPClient", 231, "password", TextKind::kLine, TextReadBack::kNothing},
    {"HTTPClient", 254, "referrer", TextKind::kLine, TextReadBack::kSame},
};

class NetTextMembers : public ::testing::Test {
 protected:
  NetTextMembers() : system(&site), buffer(1 << 16) { site.system = &system; }
  ~NetTextMembers() override { system.Destroy(); }

  QwiObj* Make(const std::string& className) {
    const std::string name = Internal("O" + std::to_string(++made));
    EXPECT_EQ(QwiCreateObject(&system, name, {}, Arg(Text(Internal(className)))), 0) << className;
    return QwiFindObject(&site, name, {});
  }
  std::string Read(QwiObj* object, int member, TextReadBack read) {
    EXPECT_EQ(object->Get(member, buffer.data(), int64_t(buffer.size())), 0) << member;
    if (read != TextReadBack::kOneOfList) return TextOf(buffer.data());
    const std::vector<std::string> names = TextsOf(buffer.data());
    EXPECT_EQ(names.size(), 1u);
    return names.empty() ? std::string() : names[0];
  }
  int Assign(QwiObj* object, int member, const std::string& internal, TextReadBack read) {
    // A list is given as a nested vector of its names.
    const Bytes text = Text(internal);
    return object->Set(member, Arg(read == TextReadBack::kOneOfList ? Nested({text}) : text));
  }

  FakeSite site;
  QwiSystem system;
  std::vector<uint8_t> buffer;
  int made = 0;
};

TEST_F(NetTextMembers, EveryTextMemberKeepsItsTextWholeOrSaysWhyNot) {
  const std::string whole = HostTextToInternal("/tmp/Grüße ⍬ ⍴ café ∧ €");
  const std::string withNul = Internal("/tmp/a") + '\0' + Internal("b");
  const std::string withLineEnd = Internal("/tmp/a\rb x");
  const std::string withNoUnicode = Internal("/tmp/a") + char(222) + Internal("b");
  for (const TextMember& m : kTextMembers) {
    SCOPED_TRACE(std::string(m.className) + " " + m.name);
    QwiObj* object = Make(m.className);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(Assign(object, m.number, whole, m.read), 0);
    const std::string expected = m.read == TextReadBack::kNothing ? ""
                                 : m.read == TextReadBack::kColon ? whole.substr(1).replace(3, 1, Internal(":"))
                                                              : whole;
    EXPECT_EQ(Read(object, m.number, m.read), expected);

    struct Case {
      const char* what;
      const std::string& text;
      bool taken;
      const char* reason;  // a part of the reason told when it is refused
    };
    const Case cases[] = {
        {"a NUL", withNul, m.kind == TextKind::kAny, m.kind == TextKind::kLine ? "⎕UCS 0" : "NUL"},
        {"a line end", withLineEnd, m.kind != TextKind::kLine, "⎕UCS 13"},
        {"a character with no Unicode equivalent", withNoUnicode, false, "⎕AV[⎕IO+222]"},
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(c.what);
      site.failures.clear();
      const int code = Assign(object, m.number, c.text, m.read);
      if (c.taken) {
        EXPECT_EQ(code, 0);
        if (m.read == TextReadBack::kSame || m.read == TextReadBack::kOneOfList)
          EXPECT_EQ(Read(object, m.number, m.read), c.text);
        ASSERT_EQ(Assign(object, m.number, whole, m.read), 0);
        continue;
      }
      EXPECT_EQ(code, qwi_error::kDomain);
      ASSERT_EQ(site.failures.size(), 1u);
      EXPECT_NE(site.failures[0].find(c.reason), std::string::npos) << site.failures[0];
      EXPECT_NE(site.failures[0].find("character 7"), std::string::npos) << site.failures[0];
      // The member keeps what it had.
      EXPECT_EQ(Read(object, m.number, m.read), expected);
    }
  }
}

// The texts a member reads are counted in characters, not in the bytes
// they take in UTF-8: 999 APL characters are a subject, 1000 are not.
TEST_F(NetTextMembers, LimitsCountCharacters) {
  QwiObj* mail = Make("Sendmail");
  std::string zildes;
  for (int k = 0; k < 999; ++k) zildes += HostTextToInternal("⍬");
  EXPECT_EQ(Assign(mail, 246, zildes, TextReadBack::kSame), 0);
  EXPECT_EQ(Read(mail, 246, TextReadBack::kSame), zildes);
  EXPECT_EQ(Assign(mail, 246, zildes + zildes.substr(0, 1), TextReadBack::kSame), qwi_error::kLength);
  // Shapes as before: a matrix of one row is a text, a scalar too.
  EXPECT_EQ(mail->Set(246, Arg(Array(xarray::kCharacter, {1, 2}, Bytes{'a', 'b', 0, 0}))), 0);
  EXPECT_EQ(mail->Set(246, Arg(Array(xarray::kCharacter, {2, 1}, Bytes{'a', 'b', 0, 0}))), qwi_error::kRank);
  EXPECT_EQ(mail->Set(246, Arg(Int(1))), qwi_error::kDomain);
}

// The proxy's host and the Socket's host are texts inside a nested
// argument: refused the same way, before anything is looked up.
TEST_F(NetTextMembers, HostsInsideNestedArgumentsAreWholeOrRefused) {
  QwiObj* http = Make("HTTPClient");
  const std::string host = HostTextToInternal("prøxy⍬");
  ASSERT_EQ(http->Set(253, Arg(Nested({Text(host), Int(3128)}))), 0);
  ASSERT_EQ(http->Get(253, buffer.data(), int64_t(buffer.size())), 0);
  EXPECT_EQ(TextsOf(buffer.data()).at(0), host);
  auto* client = dynamic_cast<QwiHTTPClient*>(http);
  ASSERT_NE(client, nullptr);
  EXPECT_EQ(client->engine.proxyHost, "prøxy⍬");

  QwiObj* socket = Make("Socket");
  for (const std::string& bad : {Internal("a") + '\0' + Internal("b"), Internal("a") + char(223)}) {
    site.failures.clear();
    EXPECT_EQ(http->Set(253, Arg(Nested({Text(bad), Int(1)}))), qwi_error::kDomain);
    EXPECT_EQ(socket->Set(271, Arg(Nested({Text(bad), Int(1)}))), qwi_error::kDomain);
    EXPECT_EQ(site.failures.size(), 2u);
  }
  EXPECT_EQ(client->engine.proxyHost, "prøxy⍬");
}

// A URL's bytes beyond ASCII go percent-encoded; the URL kept keeps them.
TEST(NetText, UrlsCarryTheirTextPercentEncoded) {
  EXPECT_EQ(PercentEncodeBeyondAscii("a/é⍬?x=%41"), "a/%C3%A9%E2%8D%AC?x=%41");
  HttpTarget target;
  ASSERT_TRUE(SplitHttpUrl("http://h/café⍬", {}, 0, target));
  EXPECT_EQ(target.path, "/caf%C3%A9%E2%8D%AC");
  EXPECT_EQ(target.url, "http://h:80/café⍬");
  ASSERT_TRUE(SplitHttpUrl("http://h/⍬", "px", 3128, target));
  EXPECT_EQ(target.path, "http://h:80/%E2%8D%AC");
  // 255 characters of a path, whatever bytes they take.
  std::string path = "/";
  for (int k = 0; k < 254; ++k) path += "⍬";
  EXPECT_TRUE(SplitHttpUrl("http://h" + path, {}, 0, target));
  EXPECT_FALSE(SplitHttpUrl("http://h" + path + "x", {}, 0, target));
  // Bytes that are not UTF-8 (a server's redirection may send any) are no
  // URL: stray continuation bytes would count as no character at all.
  EXPECT_TRUE(SplitHttpUrl("http://h/\xEF\xBF\xBD", {}, 0, target));
  EXPECT_EQ(target.path, "/%EF%BF%BD");
  for (const std::string bad : {"http://h/" + std::string(2000, '\x80'), std::string("http://h/\xFF"),
                                std::string("http://h/\xE2\x8D"), std::string("http://\xC3/")})
    EXPECT_FALSE(SplitHttpUrl(bad, {}, 0, target)) << bad.size();
}

}  // namespace
}  // namespace zelk::qwi_test
