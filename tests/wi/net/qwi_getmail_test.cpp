// The Getmail object against a real POP3 server started on the loopback
// interface (tests/wi/pop3_test_server.py, serving a mailbox folder of the
// test) and ended by its process id: members and refusals, the login,
// summaries and the summary matrix, whole messages with their text, both
// spellings of the reply-to field, deletion and its reset.
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "base/charset.h"
#include "host/exchange/host_text.h"
#include "support/temporary_folder.h"
#include "wi/loopback_server.h"
#include "wi/net/mail_base64.h"
#include "wi/net/mail_header_words.h"
#include "wi/net/mail_parts.h"
#include "wi/net/pop3_client.h"
#include "wi/net/qwi_getmail.h"
#include "wi/net/qwi_sendmail.h"
#include "wi/net/web_text.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

constexpr int kSize = 3, kCount = 42, kStatus = 169, kHost = 229, kUser = 230, kPassword = 231,
              kTimeout = 232, kDeleteOnRead = 233, kPath = 234, kAttachments = 235, kBody = 236, kHtml = 237,
              kFrom = 238, kTo = 239, kReplyTo = 242, kId = 245, kSubject = 246, kMessages = 247,
              kServerReply = 248, kClose = 265, kOpen = 271, kReset = 295, kGetMessage = 340,
              kGetSummary = 341, kDeleteMessage = 343;

const char* const kMessagesInBox[] = {
    "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nDate: Mon, 14 Dec 2026 10:00:00 +0000\r\n"
    "Subject: First\r\nReply-To: desk@example.org\r\n\r\nHello\r\n.dot line\r\n",
    "From: cy@example.org\r\nTo: bob@example.org\r\nSubject: Second\r\n"
    "ReplyTo: old@example.org\r\nContent-Type: text/html\r\n\r\n<p>hi</p>\r\n",
    "From: dee@example.org\r\nTo: bob@example.org,\r\n eve@example.org\r\nSubject: Third\r\n"
    "Content-Type: multipart/mixed; boundary=\"b\"\r\n\r\n--b\r\n\r\ntext\r\n--b--\r\n",
};

class QwiGetMailTest : public ::testing::Test {
 protected:
  QwiGetMailTest() : system(&site), buffer(1 << 16) {
    site.system = &system;
    EXPECT_EQ(QwiCreateObject(&system, Internal("G"), {}, Arg(Text(Internal("Getmail")))), 0);
    mail = dynamic_cast<QwiGetMail*>(QwiFindObject(&site, Internal("G"), {}));
  }
  ~QwiGetMailTest() override {
    system.Destroy();
    server.Stop();
  }
  std::filesystem::path Box() const { return std::filesystem::path(folder.path()) / "box"; }
  void StartServer(int messages = 3, const std::string& mode = "") {
    ServeMessages({kMessagesInBox, kMessagesInBox + messages}, mode);
  }
  // Puts the messages in the box as 1.eml, 2.eml, ..., starts the server on
  // it and gives the object its address and login.
  void ServeMessages(const std::vector<std::string>& messages, const std::string& mode = "") {
    std::filesystem::create_directories(Box());
    for (size_t k = 0; k < messages.size(); ++k)
      std::ofstream(Box() / (std::to_string(k + 1) + ".eml"), std::ios::binary) << messages[k];
    std::vector<std::string> arguments{Box().string()};
    if (!mode.empty()) arguments.push_back(mode);
    server.Start("pop3_test_server.py", arguments);
    ASSERT_GT(server.port, 0);
    ASSERT_EQ(SetText(kHost, "127.0.0.1:" + std::to_string(server.port)), 0);
    ASSERT_EQ(SetText(kUser, "ann"), 0);
    ASSERT_EQ(SetText(kPassword, "pw"), 0);
  }
  int SetText(int member, const std::string& text) {
    return mail->Set(member, Arg(Text(Internal(text))));
  }
  std::string Read(int member) {
    EXPECT_EQ(mail->Get(member, buffer.data(), int64_t(buffer.size())), 0);
    return TextOf(buffer.data());
  }
  int32_t Number(int member) {
    const int code = mail->Get(member, buffer.data(), int64_t(buffer.size()));
    return code != 0 ? -1000 - code : Int32(buffer.data() + 12);
  }
  int Call(int member, int32_t n) { return mail->Set(member, Arg(Int(n))); }
  std::pair<int32_t, int32_t> Status() {
    EXPECT_EQ(mail->Get(kStatus, buffer.data(), int64_t(buffer.size())), 0);
    return {Int32(buffer.data() + 16), Int32(buffer.data() + 20)};
  }

  test::TemporaryFolder folder;
  LoopbackServer server;
  FakeSite site;
  QwiSystem system;
  std::vector<uint8_t> buffer;
  QwiGetMail* mail = nullptr;
};

TEST_F(QwiGetMailTest, MembersBeforeAnyConnection) {
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(mail->classNumber, 56);
  EXPECT_EQ(Number(kTimeout), 120000);
  EXPECT_EQ(Number(kSize), -1);
  EXPECT_EQ(Read(kId), Internal("-1"));
  EXPECT_EQ(Number(kDeleteOnRead), 0);
  // A login in the clear to another machine is refused until allowed.
  constexpr int kPlainLogin = 353;
  EXPECT_EQ(Number(kPlainLogin), 0);
  ASSERT_EQ(Call(kPlainLogin, 1), 0);
  EXPECT_TRUE(mail->engine.plainLogin);
  EXPECT_FALSE(mail->engine.deleteOnRead);
  EXPECT_EQ(Status(), std::make_pair(0, 0));
  ASSERT_EQ(SetText(kPassword, "pw"), 0);
  EXPECT_EQ(Read(kPassword), "");
  for (int member : {kHost, kUser, kPassword}) EXPECT_EQ(SetText(member, "a\r\nDELE 1"), 12);
  ASSERT_EQ(SetText(kPath, "/tmp/mail box"), 0);
  EXPECT_EQ(Read(kPath), Internal("tmp:mail box"));
  for (int member : {kSize, kBody, kFrom, kSubject, kId}) EXPECT_EQ(SetText(member, "x"), 12);
  // Numbers below 1 change nothing; commands that need a login fail.
  EXPECT_EQ(Call(kGetSummary, 0), 12);
  EXPECT_EQ(Call(kGetMessage, -1), 12);
  EXPECT_EQ(Call(kDeleteMessage, 0), 12);
  EXPECT_EQ(Status(), std::make_pair(0, 0));
  EXPECT_EQ(Call(kGetSummary, 1), 68);
  EXPECT_EQ(Status(), std::make_pair(0, getmail::kNotLoggedIn));
  EXPECT_EQ(Number(kCount), -1);
  EXPECT_EQ(mail->Get(kGetMessage, buffer.data(), 4096), 12);
  // Nothing waits for a server off the task's thread.
  site.onTaskThread = false;
  for (int member : {kOpen, kClose, kSize, kCount, kId, kMessages, kReset})
    EXPECT_EQ(mail->Get(member, buffer.data(), 4096), 12) << member;
  for (int member : {kGetMessage, kGetSummary, kDeleteMessage}) EXPECT_EQ(Call(member, 1), 12);
  site.onTaskThread = true;
}

TEST_F(QwiGetMailTest, SummariesAndMessagesFromTheServer) {
  StartServer();
  ASSERT_EQ(SetText(kPassword, "wrong"), 0);
  EXPECT_EQ(Number(kOpen), 3);
  EXPECT_EQ(Status(), std::make_pair(0, -1));
  EXPECT_EQ(Read(kServerReply), Internal("0 wrong password"));
  ASSERT_EQ(SetText(kPassword, "pw"), 0);
  ASSERT_EQ(Number(kOpen), 0);
  EXPECT_EQ(Status(), std::make_pair(1, 0));
  EXPECT_EQ(Number(kCount), 3);

  ASSERT_EQ(mail->Get(kMessages, buffer.data(), int64_t(buffer.size())), 0);
  const uint8_t* m = buffer.data();
  ASSERT_EQ(Word(m + 12), 3u);
  ASSERT_EQ(Word(m + 16), 7u);
  auto item = [&](int row, int column) { return m + Word(m + 20 + 4 * (7 * row + column)); };
  EXPECT_EQ(TextOf(item(0, 0)), Internal("Ann <ann@example.org>"));
  EXPECT_EQ(TextOf(item(0, 2)), Internal("Mon, 14 Dec 2026 10:00:00 +0000"));
  EXPECT_EQ(TextOf(item(1, 3)), Internal("Second"));
  EXPECT_EQ(TextOf(item(2, 1)), Internal("bob@example.org, eve@example.org"));
  EXPECT_GT(Int32(item(0, 4) + 12), 100);
  EXPECT_EQ(Int32(item(0, 5) + 12), 0);  // a boolean scalar: no bit set
  EXPECT_NE(Int32(item(2, 5) + 12), 0);
  EXPECT_EQ(TextOf(item(2, 6)), Internal("uid-3.eml"));
  EXPECT_EQ(Read(kSubject), Internal("Third"));  // the last summary read

  ASSERT_EQ(Call(kGetMessage, 1), 0);
  EXPECT_EQ(Read(kBody), Internal("Hello\r.dot line\r"));
  EXPECT_EQ(Read(kReplyTo), Internal("desk@example.org"));
  EXPECT_EQ(Read(kFrom), Internal("Ann <ann@example.org>"));
  ASSERT_EQ(Call(kGetMessage, 2), 0);
  EXPECT_EQ(Read(kBody), "");
  EXPECT_EQ(Read(kHtml), Internal("<p>hi</p>\r"));
  EXPECT_EQ(Read(kReplyTo), Internal("old@example.org"));
  EXPECT_EQ(Call(kGetMessage, 9), 68);
  EXPECT_EQ(Status(), std::make_pair(1, -1));
  EXPECT_EQ(Number(kSize), -1);  // nothing held after a failure
}

TEST_F(QwiGetMailTest, DeletionsTakeEffectAtCloseAndResetRevokesThem) {
  StartServer();
  ASSERT_EQ(Number(kOpen), 0);
  ASSERT_EQ(Call(kDeleteMessage, 1), 0);
  ASSERT_EQ(mail->Get(kReset, buffer.data(), 4096), 0);
  ASSERT_EQ(Call(kDeleteMessage, 2), 0);
  ASSERT_EQ(mail->Get(kClose, buffer.data(), 4096), 0);
  EXPECT_EQ(Status(), std::make_pair(0, 0));
  EXPECT_TRUE(std::filesystem::exists(Box() / "1.eml"));
  EXPECT_FALSE(std::filesystem::exists(Box() / "2.eml"));
  // Read and deleted on a connection of its own.
  ASSERT_EQ(mail->Set(kDeleteOnRead, Arg(Int(1))), 0);
  ASSERT_EQ(Call(kGetMessage, 1), 0);
  EXPECT_EQ(Status(), std::make_pair(0, 0));
  EXPECT_FALSE(std::filesystem::exists(Box() / "1.eml"));
}

TEST_F(QwiGetMailTest, AnEmptyMailboxHasAnEmptySummary) {
  StartServer(0);
  ASSERT_EQ(Number(kOpen), 0);
  ASSERT_EQ(mail->Get(kMessages, buffer.data(), int64_t(buffer.size())), 0);
  EXPECT_EQ(Word(buffer.data() + 8), 0x80000u | xarray::kCharacter);
  EXPECT_EQ(Word(buffer.data() + 12), 0u);
  EXPECT_EQ(Word(buffer.data() + 16), 7u);
}

TEST_F(QwiGetMailTest, HostileServersEndInAStatus) {
  struct Case {
    const char* mode;
    int32_t status;
  };
  const Case cases[] = {{"silent", ETIMEDOUT}, {"garbage", EPROTO}};
  for (const Case& c : cases) {
    server.Stop();
    std::filesystem::remove_all(Box());
    StartServer(1, c.mode);
    ASSERT_EQ(mail->Set(kTimeout, Arg(Int(1000))), 0);
    EXPECT_EQ(Number(kOpen), 3) << c.mode;
    EXPECT_EQ(Status(), std::make_pair(0, c.status)) << c.mode;
  }
  // Data without end stops at the reader's limit or the exchange's time.
  server.Stop();
  std::filesystem::remove_all(Box());
  StartServer(1, "endless");
  ASSERT_EQ(mail->Set(kTimeout, Arg(Int(1000))), 0);
  EXPECT_EQ(Call(kGetMessage, 1), 68);
  const int32_t status = Status().second;
  EXPECT_TRUE(status == EMSGSIZE || status == ETIMEDOUT) << status;
  EXPECT_EQ(Number(kSize), -1);
}

std::string FileText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

TEST_F(QwiGetMailTest, AMailSentWithAttachmentsComesBackWithThemSaved) {
  // Three files of one name and an empty one, as the Sendmail object
  // writes them, put into the mailbox.
  const auto root = std::filesystem::path(folder.path());
  SendMailEngine sender;
  sender.from = "ann@example.org";
  sender.to = "bob@example.org";
  sender.subject = "Files";
  sender.body = "See the files.";
  for (const char* sub : {"one", "two", "three"}) {
    std::filesystem::create_directories(root / sub);
    std::ofstream(root / sub / "a.txt", std::ios::binary) << "content of " << sub << '\0';
    sender.attachments.push_back((root / sub / "a.txt").string());
  }
  std::ofstream(root / "empty.dat", std::ios::binary);
  sender.attachments.push_back((root / "empty.dat").string());
  int failure = 0;
  const std::string message = sender.ComposeMessage(failure);
  ASSERT_EQ(failure, 0);
  ServeMessages({message});
  const auto saved = root / "saved";
  std::filesystem::create_directories(saved);
  ASSERT_EQ(SetText(kPath, saved.string()), 0);

  ASSERT_EQ(Number(kOpen), 0);
  ASSERT_EQ(mail->Get(kMessages, buffer.data(), int64_t(buffer.size())), 0);
  EXPECT_EQ(Word(buffer.data() + 12), 1u);
  EXPECT_EQ(Read(kSubject), Internal("Files"));
  ASSERT_EQ(Call(kGetMessage, 1), 0);
  EXPECT_EQ(Status(), std::make_pair(1, 0));
  EXPECT_EQ(Read(kBody), Internal("See the files."));
  EXPECT_EQ(mail->engine.attachments,
            (std::vector<std::string>{(saved / "a.txt").string(), (saved / "a.txt.1").string(),
                                      (saved / "a.txt.2").string(), (saved / "empty.dat").string()}));
  EXPECT_EQ(FileText(saved / "a.txt"), std::string("content of one\0", 15));
  EXPECT_EQ(FileText(saved / "a.txt.2"), std::string("content of three\0", 17));
  EXPECT_EQ(FileText(saved / "empty.dat"), "");

  // A folder that is not there stops the saving with its error, at once.
  ASSERT_EQ(SetText(kPath, (root / "nowhere").string()), 0);
  ASSERT_EQ(Call(kGetMessage, 1), 0);
  EXPECT_EQ(Status(), std::make_pair(1, int32_t(ENOENT)));
  EXPECT_TRUE(mail->engine.attachments.empty());
  EXPECT_EQ(Read(kBody), Internal("See the files."));
}

// Texts in other character sets read as the characters they are: bodies
// by the charset their part names (UTF-8 sent as 8-bit, Latin-1 in
// base64, KOI8-R through the system's converter, none named), headers by
// their encoded words; the summary matrix reads the same.
TEST_F(QwiGetMailTest, TextsInOtherCharsetsReadAsTheirCharacters) {
  const std::string messages[] = {
      "From: =?utf-8?Q?J=C3=BCrgen_M?= <j@example.org>\r\nTo: bob@example.org\r\n"
      "Subject: =?utf-8?B?Y2Fmw6kg4o20?=\r\n =?ISO-8859-1?q?_na=EFve?= end\r\n"
      "Content-Type: text/plain; charset=\"utf-8\"\r\nContent-Transfer-Encoding: 8bit\r\n\r\n"
      "caf\xC3\xA9 \xE2\x8D\xB4\r\n",
      "From: ann@example.org\r\nSubject: Plain\r\n"
      "Content-Type: multipart/alternative; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: text/plain; charset=ISO-8859-1\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
          Base64Encode("na\xEFve caf\xE9", true) +
          "--b\r\nContent-Type: text/html; charset=koi8-r\r\n\r\n<p>\xF0\xD2\xC9\xD7\xC5\xD4</p>\r\n--b--\r\n",
      "Subject: Gr\xC3\xBC\xC3\x9F\xC3\xA9\r\n\r\nno charset: caf\xC3\xA9\r\n",
  };
  ServeMessages({std::begin(messages), std::end(messages)});
  ASSERT_EQ(Number(kOpen), 0);

  ASSERT_EQ(Call(kGetMessage, 1), 0);
  EXPECT_EQ(Read(kBody), HostTextToInternal("café ⍴\r"));
  EXPECT_EQ(Read(kSubject), HostTextToInternal("café ⍴ naïve end"));
  EXPECT_EQ(Read(kFrom), HostTextToInternal("Jürgen M <j@example.org>"));
  ASSERT_EQ(Call(kGetMessage, 2), 0);
  EXPECT_EQ(Read(kBody), HostTextToInternal("naïve café"));
  EXPECT_EQ(Read(kHtml), HostTextToInternal("<p>Привет</p>"));
  ASSERT_EQ(Call(kGetMessage, 3), 0);
  EXPECT_EQ(Read(kBody), HostTextToInternal("no charset: café\r"));
  EXPECT_EQ(Read(kSubject), HostTextToInternal("Grüßé"));

  ASSERT_EQ(mail->Get(kMessages, buffer.data(), int64_t(buffer.size())), 0);
  const uint8_t* m = buffer.data();
  ASSERT_EQ(Word(m + 12), 3u);
  auto item = [&](int row, int column) { return m + Word(m + 20 + 4 * (7 * row + column)); };
  EXPECT_EQ(TextOf(item(0, 0)), HostTextToInternal("Jürgen M <j@example.org>"));
  EXPECT_EQ(TextOf(item(0, 3)), HostTextToInternal("café ⍴ naïve end"));
}

// A body crosses whole, NUL included (as 8 bits, in base64 and in
// quoted-printable): the text does not end at its first NUL, nor does
// the NUL become another character.
TEST_F(QwiGetMailTest, ABodyHoldingANulComesWhole) {
  const std::string nul(1, '\0');
  const std::string messages[] = {
      "Subject: Eight bits\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: 8bit\r\n\r\nabc" + nul +
          "def\r\n",
      "Subject: Base64\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
          Base64Encode("abc" + nul + "def", true),
      "Subject: Quoted\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "abc=00def\r\n",
  };
  ServeMessages({std::begin(messages), std::end(messages)});
  ASSERT_EQ(Number(kOpen), 0);
  const std::string whole = HostTextToInternal("abc" + nul + "def");
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE(n);
    ASSERT_EQ(Call(kGetMessage, n), 0);
    const std::string body = Read(kBody);
    EXPECT_EQ(body.substr(0, 7), whole);
    EXPECT_EQ(uint8_t(body[3]), ch::kNull);
  }
}

// Quoted-printable parts read as base64 parts do: a single-part body, the
// alternatives of a multipart message with their soft line breaks, and a
// saved attachment, which is the file that was sent.  The attachment's
// name came as encoded words: it is read, and stays a plain name inside
// the folder.
TEST_F(QwiGetMailTest, QuotedPrintablePartsAndEncodedNamesAreRead) {
  const std::string messages[] = {
      "Subject: single\r\nContent-Type: text/plain; charset=utf-8\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\ncaf=C3=A9 =E2=8D=B4 =E2=8D=AC\r\n",
      "Subject: alternatives\r\nContent-Type: multipart/alternative; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: Quoted-Printable\r\n\r\n"
      "a long li=\r\nne =3D x \r\n"
      "--b\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
      "<p>caf=\r\n=C3=A9</p>\r\n--b--\r\n",
      "Subject: files\r\nContent-Type: multipart/mixed; boundary=b\r\n\r\n"
      "--b\r\nContent-Type: application/octet-stream\r\n"
      "Content-Disposition: attachment; filename=\"=?utf-8?Q?caf=C3=A9_=E2=8D=AC.txt?=\"\r\n"
      "Content-Transfer-Encoding: quoted-printable\r\n\r\n"
      "line one=0D=0Aline=09two=3D=\r\nend=00\r\n"
      "--b\r\nContent-Type: text/plain\r\n"
      "Content-Disposition: attachment; filename=\"=?utf-8?B?" + Base64Encode("../../evil", false, false) +
          "?=\"\r\n\r\nx\r\n"
      "--b\r\nContent-Type: text/plain\r\n"
      "Content-Disposition: attachment; filename=\"=?utf-8?Q?a=0D=0Ab?=\"\r\n\r\ny\r\n--b--\r\n",
  };
  ServeMessages({std::begin(messages), std::end(messages)});
  const auto saved = std::filesystem::path(folder.path()) / "saved";
  std::filesystem::create_directories(saved);
  ASSERT_EQ(SetText(kPath, saved.string()), 0);
  ASSERT_EQ(Number(kOpen), 0);

  ASSERT_EQ(Call(kGetMessage, 1), 0);
  EXPECT_EQ(Read(kBody), HostTextToInternal("café ⍴ ⍬\r"));
  ASSERT_EQ(Call(kGetMessage, 2), 0);
  EXPECT_EQ(Read(kBody), Internal("a long line = x"));
  EXPECT_EQ(Read(kHtml), HostTextToInternal("<p>café</p>"));
  ASSERT_EQ(Call(kGetMessage, 3), 0);
  EXPECT_EQ(Status(), std::make_pair(1, 0));
  const std::vector<std::string> names = {"café ⍬.txt", "evil", "ab"};
  ASSERT_EQ(mail->Get(kAttachments, buffer.data(), int64_t(buffer.size())), 0);
  const std::vector<std::string> listed = TextsOf(buffer.data());
  ASSERT_EQ(listed.size(), names.size());
  for (size_t k = 0; k < names.size(); ++k) {
    EXPECT_EQ(listed[k], HostTextToInternal((saved / names[k]).string()));
    EXPECT_TRUE(std::filesystem::exists(saved / names[k])) << names[k];
  }
  EXPECT_EQ(FileText(saved / "café ⍬.txt"), std::string("line one\r\nline\ttwo=end\0", 23));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(saved), std::filesystem::directory_iterator()), 3);
}

// A header value holds one line: what its encoded words bring as line
// ends or other control characters reads as blanks, so that no decoded
// value passes for more header lines.
TEST_F(QwiGetMailTest, DecodedHeaderValuesHoldNoControlCharacters) {
  ServeMessages({"From: =?utf-8?Q?Alice=0D=0ABcc:_evil@example.com?= <a@example.org>\r\n"
                 "To: =?utf-8?B?" + Base64Encode("b\nc", false, false) + "?= <b@example.org>\r\n"
                 "Subject: =?utf-8?Q?one=0D=0Atwo=00three=09four?=\r\n\r\nx\r\n"});
  ASSERT_EQ(Number(kOpen), 0);
  ASSERT_EQ(Call(kGetMessage, 1), 0);
  EXPECT_EQ(Read(kFrom), Internal("Alice  Bcc: evil@example.com <a@example.org>"));
  EXPECT_EQ(Read(kTo), Internal("b c <b@example.org>"));
  EXPECT_EQ(Read(kSubject), Internal("one  two three four"));
  ASSERT_EQ(mail->Get(kMessages, buffer.data(), int64_t(buffer.size())), 0);
  const uint8_t* m = buffer.data();
  auto item = [&](int column) { return TextOf(m + Word(m + 20 + 4 * column)); };
  EXPECT_EQ(item(0), Internal("Alice  Bcc: evil@example.com <a@example.org>"));
  EXPECT_EQ(item(3), Internal("one  two three four"));
}

// Encoded words both ways: what a header brings read into characters, and
// text beyond ASCII written as words that read back the same.
TEST(MailHeaderWords, DecodedAndEncoded) {
  struct Case {
    const char* name;
    std::string value;
    std::string read;  // UTF-8
  };
  const Case cases[] = {
      {"plain", "Hello there", "Hello there"},
      {"B", "=?UTF-8?B?w7w=?=", "ü"},
      {"Q with underscores", "=?utf-8?Q?a_b=C3=BC?=", "a bü"},
      {"Latin-1", "=?iso-8859-1?Q?na=EFve?=", "naïve"},
      {"a language after the charset", "=?utf-8*de?Q?=C3=BC?=", "ü"},
      {"words in a row join", "=?utf-8?Q?a?= \t =?utf-8?Q?b?=", "ab"},
      {"text between words stays", "=?utf-8?Q?a?= and =?utf-8?Q?b?=", "a and b"},
      {"raw UTF-8", "caf\xC3\xA9", "café"},
      {"raw Latin-1", "caf\xE9", "café"},
      {"not a word: blank inside", "=?utf-8?Q?a b?=", "=?utf-8?Q?a b?="},
      {"not a word: no end", "=?utf-8?Q?ab", "=?utf-8?Q?ab"},
      {"not a word: unknown encoding", "=?utf-8?X?ab?=", "=?utf-8?X?ab?="},
      {"not a word: a lone =", "=?utf-8?Q?a=?=", "=?utf-8?Q?a=?="},
      {"an unknown charset reads its bytes", "=?x-nothing?Q?ab?=", "ab"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(DecodeMailHeaderText(c.value), HostTextToInternal(c.read)) << c.name;

  EXPECT_EQ(EncodeMailHeaderWords("Plain text"), "Plain text");
  EXPECT_EQ(EncodeMailHeaderWords("Grüße"), "=?utf-8?B?R3LDvMOfZQ==?=");
  // A long text is folded into words of at most 75 characters, none of
  // its characters split, and reads back whole.
  std::string longText;
  for (int k = 0; k < 40; ++k) longText += "Grüße ⍴ ";
  const std::string encoded = EncodeMailHeaderWords(longText);
  size_t lines = 0;
  for (size_t at = 0; at != std::string::npos; ++lines) {
    const size_t end = encoded.find("\r\n ", at);
    const std::string word = encoded.substr(at, end == std::string::npos ? end : end - at);
    EXPECT_LE(word.size(), 75u) << word;
    EXPECT_TRUE(word.starts_with("=?utf-8?B?") && word.ends_with("?=")) << word;
    at = end == std::string::npos ? end : end + 3;
  }
  EXPECT_GT(lines, 4u);
  EXPECT_EQ(DecodeMailHeaderText(MailHeaderField("Subject: " + encoded + "\r\n", "Subject").value()),
            HostTextToInternal(longText));

  EXPECT_EQ(EncodeMailAddressList("ann@example.org, Bob <bob@example.org>"),
            "ann@example.org, Bob <bob@example.org>");
  EXPECT_EQ(EncodeMailAddressList("Jürgen <j@example.org>, \"Zoë Ä\" <z@example.org>,x@example.org"),
            "=?utf-8?B?SsO8cmdlbg==?= <j@example.org>, =?utf-8?B?Wm/DqyDDhA==?= <z@example.org>,x@example.org");
}

TEST(MailParts, NamesParametersAndTheWalk) {
  struct Name {
    const char* given;
    const char* saved;
  };
  const Name names[] = {{"report.pdf", "report.pdf"}, {"../../etc/passwd", "passwd"},
                        {"dir/sub:file.txt", "file.txt"}, {"a\x01\tb\x7f" "c", "abc"},
                        {"", "Attachment"},  {".", "Attachment"},
                        {"x/..", "Attachment"}, {"\x05\x06", "Attachment"},
                        // Encoded words read, then cleaned as any name.
                        {"=?utf-8?Q?caf=C3=A9_=E2=8D=AC.txt?=", "café ⍬.txt"},
                        {"=?utf-8?Q?=2E=2E=2F=2E=2E=2Fetc=2Fpasswd?=", "passwd"},
                        {"=?utf-8?Q?=2E=2E?=", "Attachment"},
                        {"=?utf-8?Q?a=0D=0Ab=00c?=", "abc"},
                        {"=?iso-8859-1?Q?na=EFve?= =?utf-8?B?4o2s?=", "naïve⍬"},
                        {"caf\xC3\xA9.txt", "café.txt"},
                        {"caf\xE9.txt", "café.txt"}};
  for (const Name& n : names) EXPECT_EQ(CleanAttachmentName(n.given), n.saved) << n.given;
  EXPECT_EQ(CleanAttachmentName(std::string(2000, 'n')).size(), 999u);

  struct Parameter {
    const char* value;
    const char* name;
    std::optional<std::string> found;
  };
  const Parameter parameters[] = {
      {"attachment; filename=\"a b.txt\"", "filename", "a b.txt"},
      {"attachment; filename=a b.txt", "filename", "a"},
      {"attachment; FILENAME = \"x\"", "filename", "x"},
      {"attachment", "filename", std::nullopt},
      {"attachment; filename=\"dir/sub:file.txt\"", "filename", "dir/sub:file.txt"},
      {"attachment; filename=dir/sub:file.txt", "filename", "dir"},
      {"attachment; filename=\"\"", "filename", ""},
      {"x; myname=a; name=b", "name", "b"},
  };
  for (const Parameter& p : parameters)
    EXPECT_EQ(GetMimeParameter(p.value, p.name), p.found) << p.value;

  // Plain and HTML alternatives, an inline text, an attachment, an image
  // without a disposition, a refused Apple record.
  test::TemporaryFolder folder;
  const std::string message =
      "Content-Type: multipart/mixed; boundary=\"outer\"\r\n\r\n"
      "--outer\r\nContent-Type: multipart/alternative; boundary=in\r\n\r\n"
      "--in\r\nContent-Type: text/plain\r\n\r\nplain\r\n"
      "--in\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n--in--\r\n"
      "--outer\r\nContent-Type: text/plain\r\nContent-Disposition: attachment; filename=notes.txt\r\n"
      "Content-Transfer-Encoding: base64\r\n\r\n" + Base64Encode("my notes", true) +
      "--outer\r\nContent-Type: image/png\r\n\r\nPNGDATA\r\n"
      "--outer\r\nContent-Type: image/png\r\nContent-Disposition: inline\r\n\r\nPNG2\r\n"
      "--outer\r\nContent-Type: application/applefile\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
      Base64Encode(std::string("\x00\x05\x16\x07\x00\x01\x00\x00", 8) + std::string(40, '\0'), true) +
      "--outer--\r\n";
  ReceivedMail mail;
  WalkReceivedMessage(ParseMimeMessage(message), folder.path(), mail);
  EXPECT_EQ(mail.body, HostTextToInternal("plain"));
  EXPECT_EQ(mail.html, HostTextToInternal("<b>html</b>"));
  EXPECT_EQ(mail.saved, (std::vector<std::string>{folder.path() + "/notes.txt",
                                                  folder.path() + "/Attachment"}));
  EXPECT_EQ(test::ReadWholeFile(folder.path() + "/notes.txt"), "my notes");
  EXPECT_EQ(test::ReadWholeFile(folder.path() + "/Attachment"), "PNG2");
  EXPECT_EQ(mail.saveError, 0);

  // A name that is taken by a link is not followed: the file goes beside.
  const std::string outside = folder.path() + "/outside";
  std::filesystem::create_directories(folder.path() + "/in");
  std::filesystem::create_symlink(outside, folder.path() + "/in/x.txt");
  int error = 0;
  EXPECT_EQ(SaveAttachmentFile(folder.path() + "/in", "x.txt", "data", error),
            folder.path() + "/in/x.txt.1");
  EXPECT_FALSE(std::filesystem::exists(outside));
}

// A name longer than the file system takes (its bytes, not its
// characters) is cut to fit, its extension and its characters whole, and
// the attachment is saved under it.
TEST(MailParts, NamesTooLongForTheFileSystemAreCutToFit) {
  std::string symbols, accents;
  for (int k = 0; k < 400; ++k) symbols += "⍬";
  for (int k = 0; k < 900; ++k) accents += "é";
  const struct Case {
    std::string given, extension;
  } cases[] = {{symbols + ".txt", ".txt"}, {std::string(300, 'n') + ".pdf", ".pdf"}, {accents, ""},
               {symbols + ".txt", ".txt"}, {"." + std::string(300, 'x'), ""}};
  test::TemporaryFolder folder;
  std::vector<std::string> names;
  for (const Case& c : cases) {
    int error = 0;
    const auto saved = SaveAttachmentFile(folder.path(), c.given, "data", error);
    ASSERT_TRUE(saved) << c.given.substr(0, 20) << " error " << error;
    const std::string name = std::filesystem::path(*saved).filename().string();
    EXPECT_LE(name.size(), 255u) << name;
    EXPECT_TRUE(IsWellFormedUtf8(name)) << name;
    EXPECT_EQ(test::ReadWholeFile(*saved), "data");
    names.push_back(name);
  }
  EXPECT_TRUE(names[0].ends_with(".txt")) << names[0];
  EXPECT_TRUE(names[0].starts_with("⍬⍬")) << names[0];
  EXPECT_TRUE(names[1].ends_with("n.pdf")) << names[1];
  EXPECT_TRUE(names[2].starts_with("éé")) << names[2];
  // The same long name again: its own file beside the first.
  EXPECT_NE(names[3], names[0]);
  EXPECT_TRUE(names[3].starts_with("⍬⍬")) << names[3];

  // Read from a mail in the extended form, in numbered pieces.
  std::string pieces;
  for (int k = 0; k < 40; ++k) pieces += "; filename*" + std::to_string(k) + "*=" + (k == 0 ? "UTF-8''" : "") +
                                         "%E2%8D%AC%E2%8D%AC%E2%8D%AC";
  const std::string message = "Content-Type: multipart/mixed; boundary=b\r\n\r\n"
                              "--b\r\nContent-Type: application/octet-stream\r\n"
                              "Content-Disposition: attachment" + pieces + "; filename*40=\".txt\"\r\n\r\nDATA\r\n--b--\r\n";
  test::TemporaryFolder box;
  ReceivedMail mail;
  WalkReceivedMessage(ParseMimeMessage(message), box.path(), mail);
  EXPECT_EQ(mail.saveError, 0);
  ASSERT_EQ(mail.saved.size(), 1u);
  EXPECT_TRUE(mail.saved[0].ends_with("⍬.txt")) << mail.saved[0];
  EXPECT_EQ(test::ReadWholeFile(mail.saved[0]), "DATA");
}

TEST(Pop3Responses, ReadAsTheyArriveWhateverTheServerSends) {
  struct Case {
    bool multiLine;
    std::vector<std::string> pieces;
    Pop3ResponseReader::Status status;
    bool ok;
    std::string text, data;
  };
  using S = Pop3ResponseReader::Status;
  const Case cases[] = {
      {false, {"+OK ready\r\n"}, S::kDone, true, "ready", ""},
      {false, {"-ERR", " no\r\n"}, S::kDone, false, "no", ""},
      {true, {"+OK\r\na\r\n..b\r\n", ".\r\n"}, S::kDone, true, "", "a\r\n.b\r\n"},
      {true, {"-ERR gone\r\n"}, S::kDone, false, "gone", ""},
      {true, {"+OK\r\nno end"}, S::kMore, true, "", "no end"},
      {false, {"hello\r\n"}, S::kGarbage, false, "", ""},
      {false, {std::string(70000, '+')}, S::kTooLong, false, "", ""},
  };
  for (const Case& c : cases) {
    Pop3ResponseReader reader(c.multiLine);
    S status = S::kMore;
    for (const std::string& piece : c.pieces) status = reader.Take(piece);
    EXPECT_EQ(status, c.status) << c.pieces[0].substr(0, 20);
    if (status != S::kDone) continue;
    EXPECT_EQ(reader.ok, c.ok);
    EXPECT_EQ(reader.text, c.text);
    EXPECT_EQ(reader.data, c.data);
  }
  EXPECT_EQ(MailHeaderField("Subject: a\r\n  b\r\nX: y\r\n", "subject"), "a b");
  EXPECT_EQ(MailHeaderField("Subject: a\r\n \r\n", "Subject"), "a");
  EXPECT_EQ(MailHeaderField("X: y\r\n", "Subject"), std::nullopt);
  EXPECT_EQ(MailDecodeBody("YWJj", "BASE64"), "abc");
  EXPECT_EQ(MailDecodeBody("=41", "7bit"), "=41");
  struct Printable {
    const char* name;
    std::string encoded, decoded;
  };
  const Printable printable[] = {
      {"hex of either case", "a=3Db=c3=A9", "a=b\xC3\xA9"},
      {"a soft line break", "a=3Db=\r\nc", "a=bc"},
      {"a soft break after a bare line feed", "ab=\ncd", "abcd"},
      {"a soft break with blanks after it", "ab= \t\r\ncd", "abcd"},
      {"hard line ends stay", "one\r\ntwo\nthree", "one\r\ntwo\nthree"},
      {"padding blanks at a line's end go", "one \t\r\ntwo  ", "one\r\ntwo"},
      {"an encoded blank at the end stays", "one=20\r\n", "one \r\n"},
      {"a lone = and a bad digit stay", "a=b =4 =G1 x", "a=b =4 =G1 x"},
      {"= at the very end joins nothing", "end=", "end"},
      {"a NUL", "a=00b", std::string("a\0b", 3)},
  };
  for (const Printable& p : printable) EXPECT_EQ(QuotedPrintableDecode(p.encoded), p.decoded) << p.name;
  EXPECT_EQ(MailDecodeBody("a=\r\nb", "Quoted-Printable"), "ab");
}

}  // namespace
}  // namespace zelk::qwi_test
