// The Sendmail object against a real SMTP server started on the loopback
// interface (tests/wi/smtp_test_server.py, which stores what it accepts)
// and ended by its process id: members and their refusals, the validity
// test, messages with attachments as MIME parts, open connections, and
// servers that refuse or are not there.
#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>

#include "host/exchange/host_text.h"
#include "host/files/host_paths.h"
#include "support/temporary_folder.h"
#include "wi/loopback_server.h"
#include "wi/net/mail_base64.h"
#include "wi/net/mail_header_words.h"
#include "wi/net/mail_mime.h"
#include "wi/net/mail_parts.h"
#include "wi/net/pop3_client.h"
#include "wi/net/qwi_sendmail.h"
#include "wi/net/smtp_client.h"
#include "wi/qwi_test_support.h"

namespace zelk::qwi_test {
namespace {

constexpr int kStatus = 169, kHost = 229, kUser = 230, kPassword = 231, kTimeout = 232,
              kAttachments = 235, kBody = 236, kFrom = 238, kTo = 239, kCc = 240, kBcc = 241,
              kReplyTo = 242, kSubject = 246, kServerReply = 248, kClear = 263, kClose = 265,
              kOpen = 271, kSendMessage = 342;

std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string NoCR(std::string text) {
  std::erase(text, '\r');
  return text;
}

class QwiSendMailTest : public ::testing::Test {
 protected:
  QwiSendMailTest() : system(&site), buffer(1 << 16) {
    site.system = &system;
    EXPECT_EQ(QwiCreateObject(&system, Internal("M"), {}, Arg(Text(Internal("Sendmail")))), 0);
    mail = dynamic_cast<QwiSendMail*>(QwiFindObject(&site, Internal("M"), {}));
  }
  ~QwiSendMailTest() override {
    system.Destroy();
    server.Stop();
  }
  void StartServer(const std::vector<std::string>& options = {}) {
    std::filesystem::create_directories(Root() / "box");
    std::vector<std::string> arguments{(Root() / "box").string()};
    arguments.insert(arguments.end(), options.begin(), options.end());
    server.Start("smtp_test_server.py", arguments);
    ASSERT_GT(server.port, 0);
    ASSERT_EQ(SetText(kHost, "127.0.0.1:" + std::to_string(server.port)), 0);
  }
  std::filesystem::path Root() const { return folder.path(); }
  int SetText(int member, const std::string& text) {
    return mail->Set(member, Arg(Text(Internal(text))));
  }
  std::string Read(int member) {
    EXPECT_EQ(mail->Get(member, buffer.data(), int64_t(buffer.size())), 0);
    return TextOf(buffer.data());
  }
  int32_t Method(int member) {
    const int code = mail->Get(member, buffer.data(), int64_t(buffer.size()));
    return code != 0 ? -1000 - code : Int32(buffer.data() + 12);
  }
  std::pair<int32_t, int32_t> Status() {
    EXPECT_EQ(mail->Get(kStatus, buffer.data(), int64_t(buffer.size())), 0);
    return {Int32(buffer.data() + 16), Int32(buffer.data() + 20)};
  }
  // The messages the server stored, oldest first.
  std::vector<std::string> Stored() {
    std::vector<std::string> messages;
    for (int k = 1;; ++k) {
      const auto path = Root() / "box" / (std::to_string(k) + ".eml");
      if (!std::filesystem::exists(path)) break;
      // The server keeps LF line ends.
      messages.push_back(NoCR(ReadFile(path)));
    }
    return messages;
  }
  void Compose() {
    ASSERT_EQ(SetText(kFrom, "Ann <ann@example.org>"), 0);
    ASSERT_EQ(SetText(kTo, "bob@example.org, Cy <cy@example.org>"), 0);
    ASSERT_EQ(SetText(kCc, "dee@example.org"), 0);
    ASSERT_EQ(SetText(kBcc, "hidden@example.org"), 0);
    ASSERT_EQ(SetText(kSubject, "Figures"), 0);
    ASSERT_EQ(SetText(kReplyTo, "desk@example.org"), 0);
    ASSERT_EQ(SetText(kBody, "Dear Bob,\r.hidden dot\rAnn"), 0);
  }

  test::TemporaryFolder folder;
  LoopbackServer server;
  FakeSite site;
  QwiSystem system;
  std::vector<uint8_t> buffer;
  QwiSendMail* mail = nullptr;
};

TEST_F(QwiSendMailTest, MembersKeepTheirTextsAndRefuseHeaderInjection) {
  ASSERT_NE(mail, nullptr);
  EXPECT_EQ(mail->classNumber, 57);
  EXPECT_EQ(Status(), std::make_pair(0, 0));
  EXPECT_EQ(Read(kServerReply), Internal("0 "));
  const std::pair<int32_t, int32_t> timeouts[] = {{1, 1000}, {1001, 2000}, {0, 0}, {-1500, 0}};
  for (auto [assigned, read] : timeouts) {
    ASSERT_EQ(mail->Set(kTimeout, Arg(Int(assigned))), 0);
    EXPECT_EQ(Method(kTimeout), read) << assigned;
  }
  ASSERT_EQ(SetText(kPassword, "pw"), 0);
  EXPECT_EQ(Read(kPassword), "");
  ASSERT_EQ(SetText(kBody, "one\r\ntwo"), 0);
  EXPECT_EQ(Read(kBody), Internal("one\rtwo"));
  for (int member : {kSubject, kFrom, kTo, kCc, kBcc, kReplyTo}) {
    EXPECT_EQ(SetText(member, "x@example.org\r\nBcc: victim@example.org"), 12) << member;
    EXPECT_EQ(SetText(member, "a\nb"), 12) << member;
  }
  EXPECT_EQ(SetText(kSubject, std::string(1000, 's')), 20);
  EXPECT_EQ(SetText(kTo, std::string(5000, 't')), 0);  // any length
  for (int member : {kClear, kClose, kOpen, kSendMessage})
    EXPECT_EQ(mail->Set(member, Arg(Int(1))), 12) << member;
  // A login in the clear to another machine is refused until allowed.
  constexpr int kPlainLogin = 353;
  EXPECT_EQ(Method(kPlainLogin), 0);
  ASSERT_EQ(mail->Set(kPlainLogin, Arg(Int(1))), 0);
  EXPECT_EQ(uint32_t(Method(kPlainLogin)), 0x80000000u);
  EXPECT_EQ(mail->Set(kPlainLogin, Arg(Text("yes"))), 12);
  // Nothing waits for a server off the task's thread.
  site.onTaskThread = false;
  for (int member : {kOpen, kSendMessage, kClose}) EXPECT_EQ(Method(member), -1012) << member;
  site.onTaskThread = true;
}

TEST_F(QwiSendMailTest, AttachmentListsComeInEveryForm) {
  auto names = [&] {
    EXPECT_EQ(mail->Get(kAttachments, buffer.data(), int64_t(buffer.size())), 0);
    std::vector<std::string> out;
    for (const std::string& t : TextsOf(buffer.data())) out.push_back(t);
    return out;
  };
  ASSERT_EQ(SetText(kAttachments, "a\rb\r"), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{Internal("a"), Internal("b"), ""}));
  ASSERT_EQ(mail->Set(kAttachments, Arg(Nested({Text(Internal("x")), Text(Internal("y"))}))), 0);
  EXPECT_EQ(names(), (std::vector<std::string>{Internal("x"), Internal("y")}));
  const Bytes matrix = Array(xarray::kCharacter, {2, 3}, Bytes{'p', 'q', ' ', 'r', 's', 't'});
  ASSERT_EQ(mail->Set(kAttachments, Arg(matrix)), 0);
  EXPECT_EQ(mail->engine.attachments.size(), 2u);
  EXPECT_EQ(mail->engine.attachments[0].size(), 3u);  // trailing blanks kept
  ASSERT_EQ(SetText(kAttachments, std::string(1200, 'n')), 0);
  EXPECT_EQ(mail->engine.attachments.at(0).size(), 999u);
  // Refused, leaving the list as it was.
  const Bytes refused[] = {Int(1), Ints({}), Array(xarray::kCharacter, {}, Bytes{'c', 0, 0, 0}),
                           Nested({Text(Internal("ok")), Int(2)})};
  for (const Bytes& value : refused) EXPECT_NE(mail->Set(kAttachments, Arg(value)), 0);
  EXPECT_EQ(mail->engine.attachments.at(0).size(), 999u);
  ASSERT_EQ(SetText(kAttachments, ""), 0);
  EXPECT_TRUE(mail->engine.attachments.empty());
}

// No session attaches a device or a pipe, whose reading may never end or
// never begin: refused when named, and again when the message is composed
// (a name may come to be one later).  A file beyond the largest attachment
// is not read either.  The message is composed before any connection, so
// these fail without a server.
TEST_F(QwiSendMailTest, ADevicePipeOrHugeFileIsNeverRead) {
  const std::string pipe = (Root() / "pipe").string();
  ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
  for (const std::string& name : {std::string("/dev/zero"), pipe})
    EXPECT_EQ(SetText(kAttachments, name), qwi_error::kDomain) << name;
  EXPECT_TRUE(mail->engine.attachments.empty());

  Compose();
  const std::string later = (Root() / "later").string();
  const std::string huge = (Root() / "huge").string();
  std::ofstream(huge).close();
  std::filesystem::resize_file(huge, kLargestAttachment + 1);
  struct Case {
    const std::string& name;
    std::function<void()> afterwards;
    int32_t status;
  } cases[] = {
      {later, [&] { ASSERT_EQ(mkfifo(later.c_str(), 0600), 0); }, ENODEV},
      {huge, [] {}, EFBIG},
  };
  for (const Case& c : cases) {
    ASSERT_EQ(SetText(kAttachments, c.name), 0) << c.name;
    c.afterwards();
    EXPECT_EQ(Method(kSendMessage), 3) << c.name;
    EXPECT_EQ(Status().second, c.status) << c.name;
  }
}

TEST_F(QwiSendMailTest, AnInvalidMessageIsNotSent) {
  Compose();
  mail->engine.status = 7;
  struct Case {
    const char* what;
    std::function<void(SendMailEngine&)> spoil;
  };
  const Case cases[] = {
      {"no sender", [](SendMailEngine& e) { e.from.clear(); }},
      {"101 recipients",
       [](SendMailEngine& e) {
         e.to.clear();
         for (int k = 0; k < 99; ++k) e.to += "r" + std::to_string(k) + "@example.org,";
       }},
      {"no content", [](SendMailEngine& e) { e.body.clear(); }},
      {"an 8-bit body", [](SendMailEngine& e) { e.body = "caf\xe9"; }},
      {"a long line", [](SendMailEngine& e) { e.body = std::string(1001, 'x'); }},
  };
  for (const Case& c : cases) {
    const std::string from = mail->engine.from, to = mail->engine.to, body = mail->engine.body;
    c.spoil(mail->engine);
    EXPECT_EQ(Method(kSendMessage), 5) << c.what;
    EXPECT_EQ(mail->engine.status, 7) << c.what;
    mail->engine.from = from;
    mail->engine.to = to;
    mail->engine.body = body;
  }
  mail->engine.body = std::string(1000, 'x') + "\r" + std::string(1000, 'y');
  EXPECT_TRUE(mail->engine.Valid());
}

TEST_F(QwiSendMailTest, AMessageWithTwoAttachmentsReachesTheServer) {
  StartServer();
  Compose();
  const auto data = Root() / "figures.txt";
  const auto empty = Root() / "empty.dat";
  std::ofstream(data, std::ios::binary) << std::string("1 2 3\r\n\x00\xff", 9);
  std::ofstream(empty, std::ios::binary);
  ASSERT_EQ(mail->Set(kAttachments, Arg(Nested({Text(Internal(data.string())),
                                                Text(Internal(empty.string()))}))),
            0);
  ASSERT_EQ(Method(kSendMessage), 0);
  EXPECT_EQ(Status(), std::make_pair(0, 0));
  EXPECT_EQ(Read(kServerReply).substr(0, 4), Internal("221 "));  // the reply to QUIT
  auto stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  const std::string& m = stored[0];
  for (const std::string part :
       {"MAIL FROM:ann@example.org\n", "RCPT TO:bob@example.org\n", "RCPT TO:cy@example.org\n",
        "RCPT TO:dee@example.org\n", "RCPT TO:hidden@example.org\n", "Reply-To: desk@example.org\n",
        "Subject: Figures\n", "Content-Type: multipart/mixed; boundary=",
        "Content-Type: multipart/appledouble; boundary=",
        "Content-Type: application/applefile; name=\"%figures.txt\"",
        "Content-Disposition: attachment; filename=\"figures.txt\"",
        "Content-Type: application/applefile; name=\"empty.dat\"",
        "Dear Bob,\n.hidden dot\nAnn"})
    EXPECT_NE(m.find(part), std::string::npos) << part << "\n" << m;
  // The blind copy's address is in the envelope alone.
  EXPECT_EQ(m.find("hidden@example.org", m.find("hidden@example.org") + 1), std::string::npos);
  EXPECT_EQ(m.find("Bcc"), std::string::npos);
  EXPECT_NE(m.find(NoCR(Base64Encode(std::string("1 2 3\r\n\x00\xff", 9), true))), std::string::npos);
  EXPECT_NE(m.find(NoCR(Base64Encode(AppleFileRecord("figures.txt", true, {}, {}), true))),
            std::string::npos);
  EXPECT_NE(m.find(NoCR(Base64Encode(AppleFileRecord("empty.dat", false, {}, {}), true))),
            std::string::npos);

  // A file that cannot be read fails the send with its error; nothing goes.
  ASSERT_EQ(SetText(kAttachments, data.string() + "\r" + (Root() / "gone").string()), 0);
  EXPECT_EQ(Method(kSendMessage), 3);
  EXPECT_EQ(Status(), std::make_pair(0, int32_t(ENOENT)));
  EXPECT_EQ(Stored().size(), 1u);
  // The same on an open connection, which stays open.
  ASSERT_EQ(Method(kOpen), 0);
  EXPECT_EQ(Method(kSendMessage), 3);
  EXPECT_EQ(Status(), std::make_pair(1, int32_t(ENOENT)));
  EXPECT_EQ(Stored().size(), 1u);
}

// A path in the colon form a program may give names the same file as its
// POSIX form: the same parts go, under the file's own name (its last
// part; a ":" inside a POSIX name is part of it).
TEST_F(QwiSendMailTest, APathInEitherFormAttachesTheSameFile) {
  StartServer();
  Compose();
  std::filesystem::create_directories(Root() / "reports");
  const auto posix = Root() / "reports" / "Notes Q3.pdf";
  std::ofstream(posix, std::ios::binary) << "quarter";
  std::string colon;
  ASSERT_TRUE(HostPathConvert(posix.string(), PathForm::kColon, colon));
  for (const std::string& given : {posix.string(), colon}) {
    SCOPED_TRACE(given);
    ASSERT_EQ(mail->Set(kAttachments, Arg(Nested({Text(Internal(given))}))), 0) << TextOf(buffer.data());
    ASSERT_EQ(Method(kSendMessage), 0);
  }
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  for (const std::string& m : stored) {
    EXPECT_NE(m.find("Content-Disposition: attachment; filename=\"Notes Q3.pdf\""), std::string::npos) << m;
    EXPECT_NE(m.find(NoCR(Base64Encode("quarter", true))), std::string::npos) << m;
  }
}

TEST_F(QwiSendMailTest, AnOpenConnectionServesSeveralSends) {
  StartServer();
  Compose();
  const auto data = Root() / "a.txt";
  std::ofstream(data) << "alpha";
  ASSERT_EQ(SetText(kAttachments, data.string()), 0);
  ASSERT_EQ(Method(kOpen), 0);
  EXPECT_EQ(Status(), std::make_pair(1, 0));
  ASSERT_EQ(Method(kSendMessage), 0);
  ASSERT_EQ(Method(kSendMessage), 0);
  EXPECT_EQ(Status().first, 1);
  ASSERT_EQ(mail->Get(kClose, buffer.data(), 4096), 0);
  EXPECT_EQ(Status(), std::make_pair(0, 0));
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 2u);
  const std::string once = NoCR(Base64Encode("alpha", true));
  for (const std::string& m : stored) {
    const size_t first = m.find(once);
    EXPECT_NE(first, std::string::npos);
    EXPECT_EQ(m.find(once, first + 1), std::string::npos);
  }
  // A clear leaves no Reply-To line.
  ASSERT_EQ(mail->Get(kClear, buffer.data(), 4096), 0);
  ASSERT_EQ(SetText(kFrom, "ann@example.org"), 0);
  ASSERT_EQ(SetText(kTo, "bob@example.org"), 0);
  ASSERT_EQ(SetText(kBody, "short"), 0);
  ASSERT_EQ(Method(kSendMessage), 0);
  EXPECT_EQ(Stored().at(2).find("Reply-To"), std::string::npos);
}

// Header text beyond ASCII travels as encoded words in UTF-8 (a subject
// whole, an address's display name), never as raw bytes; the addresses
// themselves stay as they are.
TEST_F(QwiSendMailTest, HeaderTextBeyondAsciiTravelsAsEncodedWords) {
  StartServer();
  Compose();
  ASSERT_EQ(mail->Set(kSubject, Arg(Text(HostTextToInternal("Grüße ⍴")))), 0);
  ASSERT_EQ(mail->Set(kFrom, Arg(Text(HostTextToInternal("Jürgen <j@example.org>")))), 0);
  ASSERT_EQ(Method(kSendMessage), 0);
  const auto stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  const std::string& m = stored[0];
  EXPECT_NE(m.find("\nSubject: =?utf-8?B?R3LDvMOfZSDijbQ=?=\n"), std::string::npos) << m;
  EXPECT_NE(m.find("\nFrom: =?utf-8?B?SsO8cmdlbg==?= <j@example.org>\n"), std::string::npos) << m;
  EXPECT_NE(m.find("MAIL FROM:j@example.org\n"), std::string::npos) << m;
  for (char c : m) ASSERT_LT(uint8_t(c), 0x80) << m;
}

// The texts reach the server whole, never cut at a ⍬ or a NUL: the
// subject and a display name as encoded words that read back as they were
// given, a file of an APL name with that name.  A body beyond ASCII, or
// holding a NUL, is no 7-bit mail text: the message is not valid (5),
// nothing goes, and serverreply says why.
TEST_F(QwiSendMailTest, TextsReachTheServerWhole) {
  StartServer();
  Compose();
  const std::string subject = "Grüße ⍬ ⍴ café";
  ASSERT_EQ(mail->Set(kSubject, Arg(Text(HostTextToInternal(subject)))), 0);
  EXPECT_EQ(Read(kSubject), HostTextToInternal(subject));
  ASSERT_EQ(mail->Set(kFrom, Arg(Text(HostTextToInternal("Zoë ⍬ <z@example.org>")))), 0);
  ASSERT_EQ(mail->Set(kBody, Arg(Text(Internal("a") + '\0' + Internal("b")))), 0);
  EXPECT_EQ(Read(kBody), Internal("a") + '\0' + Internal("b"));
  EXPECT_EQ(Method(kSendMessage), 5);
  EXPECT_EQ(Read(kServerReply),
            Internal("0 The body cannot go as mail text: its character 2 is a NUL, which no mail text holds."));
  EXPECT_TRUE(Stored().empty());
  ASSERT_EQ(mail->Set(kBody, Arg(Text(Internal("a\rb")))), 0);
  const auto file = Root() / "Grüße ⍬.txt";
  std::ofstream(file, std::ios::binary) << "data";
  ASSERT_EQ(mail->Set(kAttachments, Arg(Nested({Text(HostTextToInternal(file.string()))}))), 0);
  ASSERT_EQ(Method(kSendMessage), 0);
  auto stored = Stored();
  ASSERT_EQ(stored.size(), 1u);
  const std::string& m = stored[0];
  // The message's own header, after the envelope the server wrote first.
  const std::string header = std::string(MailHeaderPart(std::string_view(m).substr(m.find("\n\n") + 2)));
  EXPECT_EQ(DecodeMailHeaderText(MailHeaderField(header, "Subject").value_or("")), HostTextToInternal(subject)) << m;
  EXPECT_EQ(DecodeMailHeaderText(MailHeaderField(header, "From").value_or("")),
            HostTextToInternal("Zoë ⍬ <z@example.org>"))
      << m;
  EXPECT_NE(m.find("\na\nb\n"), std::string::npos) << m;
  EXPECT_NE(m.find(NoCR(Base64Encode(AppleFileRecord("Grüße ⍬.txt", true, {}, {}), true))), std::string::npos) << m;
  EXPECT_NE(m.find(NoCR(Base64Encode("data", true))), std::string::npos) << m;

  ASSERT_EQ(mail->Set(kBody, Arg(Text(HostTextToInternal("a⍬b")))), 0);
  EXPECT_EQ(Read(kBody), HostTextToInternal("a⍬b"));
  EXPECT_EQ(Method(kSendMessage), 5);
  EXPECT_EQ(Read(kServerReply),
            HostTextToInternal("0 The body cannot go as mail text: its character 2 is beyond ASCII, and a body "
                               "travels as 7-bit text."));
  EXPECT_EQ(Stored().size(), 1u);
}

// An address beyond ASCII goes in the envelope only to a server that
// offers SMTPUTF8, and then in UTF-8 with the send saying so; a server
// that does not is sent nothing, and the send fails (3) naming the
// address.
TEST_F(QwiSendMailTest, AddressesBeyondAsciiGoOnlyToServersThatTakeThem) {
  const std::string wide = "c⍬@example.org";
  for (const bool takesUtf8 : {false, true}) {
    SCOPED_TRACE(takesUtf8 ? "SMTPUTF8" : "ASCII only");
    StartServer(takesUtf8 ? std::vector<std::string>{"--smtputf8"} : std::vector<std::string>{});
    Compose();
    ASSERT_EQ(mail->Set(kCc, Arg(Text(HostTextToInternal(wide)))), 0);
    const std::string log = (Root() / "box" / "commands.log").string();
    if (!takesUtf8) {
      EXPECT_EQ(Method(kSendMessage), 3);
      EXPECT_EQ(Status().second, -2005);
      EXPECT_EQ(Read(kServerReply),
                HostTextToInternal("0 The address " + wide +
                                   " is beyond ASCII, and the server offers no SMTPUTF8 to take it: nothing was sent."));
      EXPECT_EQ(ReadFile(log).find("MAIL FROM"), std::string::npos) << ReadFile(log);
      EXPECT_TRUE(Stored().empty());
    } else {
      EXPECT_EQ(Method(kSendMessage), 0);
      const std::string said = ReadFile(log);
      EXPECT_NE(said.find("MAIL FROM:<ann@example.org> SMTPUTF8\n"), std::string::npos) << said;
      EXPECT_NE(said.find("RCPT TO:<" + wide + ">\n"), std::string::npos) << said;
      EXPECT_EQ(Stored().size(), 1u);
    }
    server.Stop();
    std::filesystem::remove_all(Root() / "box");
  }
}

// A file's name beyond ASCII travels in the parameters of its parts as the
// mail standards write such parameters (UTF-8, escaped, in numbered pieces
// when long), never as raw bytes, to a server that offers SMTPUTF8 and to
// one that does not; a receiver that reads those forms (ours) saves each
// file under the very name it was sent with.  A name in printable ASCII
// keeps its quoted form.
TEST_F(QwiSendMailTest, AttachmentNamesBeyondAsciiTravelAsEncodedParameters) {
  std::string longName;
  for (int k = 0; k < 40; ++k) longName += "ä⍬";
  longName += ".txt";
  const struct Name {
    std::string name;
    std::vector<std::string> written;  // in the stored message's header lines
    std::string saved = {};            // the receiver's name, when it cleans the name sent
  } names[] = {
      {"plain name.txt", {"name=\"%plain name.txt\"", "filename=\"plain name.txt\""}},
      // A file's own name goes whole, whatever it holds but "/": the
      // receiver cuts at a ":" and drops control characters.
      {"Notes: Q3.pdf", {"name=\"%Notes: Q3.pdf\"", "filename=\"Notes: Q3.pdf\""}, " Q3.pdf"},
      {"a\"b;c\\d.txt", {"filename*=UTF-8''a%22b%3Bc%5Cd.txt\n"}},
      {"cr\r\nlf.txt", {"filename*=UTF-8''cr%0D%0Alf.txt\n"}, "crlf.txt"},
      {"bild ä⍬.png",
       {"application/applefile;\n name*=UTF-8''%25bild%20%C3%A4%E2%8D%AC.png\n",
        "attachment;\n filename*=UTF-8''%25bild%20%C3%A4%E2%8D%AC.png\n",
        "application/octet-stream;\n name*=UTF-8''bild%20%C3%A4%E2%8D%AC.png\n",
        "attachment;\n filename*=UTF-8''bild%20%C3%A4%E2%8D%AC.png\n"}},
      {longName, {"attachment;\n filename*0*=UTF-8''%C3%A4%E2%8D%AC", ";\n filename*1*=%", ";\n filename*2*=%"}},
      {"empty ü.dat", {"application/applefile;\n name*=UTF-8''empty%20%C3%BC.dat\n"}},
  };
  for (const bool takesUtf8 : {false, true}) {
    SCOPED_TRACE(takesUtf8 ? "SMTPUTF8" : "ASCII only");
    StartServer(takesUtf8 ? std::vector<std::string>{"--smtputf8"} : std::vector<std::string>{});
    Compose();
    std::vector<Bytes> files;
    for (const Name& n : names) {
      const bool empty = n.name.starts_with("empty");
      std::ofstream(Root() / n.name, std::ios::binary) << (empty ? "" : "data of " + n.name);
      files.push_back(Text(HostTextToInternal((Root() / n.name).string())));
    }
    ASSERT_EQ(mail->Set(kAttachments, Arg(Nested(files))), 0);
    ASSERT_EQ(Method(kSendMessage), 0) << TextOf(buffer.data());
    const auto stored = Stored();
    ASSERT_EQ(stored.size(), 1u);
    const std::string& m = stored[0];
    for (const char c : m) ASSERT_LT(uint8_t(c), 0x80) << m;
    for (const Name& n : names)
      for (const std::string& written : n.written) EXPECT_NE(m.find(written), std::string::npos) << written << "\n" << m;
    // No header line longer than the mail standards ask for.
    for (size_t at = 0, end = 0; at < m.size() && m.compare(at, 1, "\n") != 0; at = end + 1) {
      end = m.find('\n', at);
      if (end == std::string::npos) end = m.size();
      EXPECT_LE(end - at, 78u) << m.substr(at, end - at);
    }
    // The receiver saves every file under its own name, with its data.
    const auto saved = Root() / "saved";
    std::filesystem::create_directories(saved);
    ReceivedMail received;
    WalkReceivedMessage(ParseMimeMessage(m.substr(m.find("\n\n") + 2)), saved.string(), received);
    EXPECT_EQ(received.saveError, 0);
    ASSERT_EQ(received.saved.size(), std::size(names));
    for (const Name& n : names) {
      const bool empty = n.name.starts_with("empty");
      EXPECT_EQ(ReadFile(saved / (n.saved.empty() ? n.name : n.saved)), empty ? "" : "data of " + n.name) << n.name;
    }
    server.Stop();
    std::filesystem::remove_all(Root() / "box");
    std::filesystem::remove_all(saved);
  }
}

// Parameters read back in every form they come in: quoted, extended,
// extended in numbered pieces (plain pieces among them, their "%" as it
// is), in another charset.
TEST(MimeParameters, AreReadInEveryFormTheyComeIn) {
  const struct Case {
    const char* value;
    std::optional<std::string> read;
  } cases[] = {
      {"attachment; filename=\"a b.txt\"", "a b.txt"},
      {"attachment; filename*=UTF-8''%C3%A4%E2%8D%AC.txt", "ä⍬.txt"},
      {"attachment; filename*=utf-8'de'a%20b", "a b"},
      {"attachment; filename*=iso-8859-1''caf%E9", "café"},
      {"attachment; filename*0*=UTF-8''%C3%A4; filename*1=\"100%\"; filename*2*=%E2%8D%AC", "ä100%⍬"},
      {"attachment; filename*0=\"50%\"; filename*1*=%41", "50%A"},
      {"attachment; name*=UTF-8''x; filename=\"y\"", "y"},
      {"attachment; filename*=UTF-8''broken%4", "broken%4"},
      // Other charsets through the converter; a charset nobody knows: UTF-8
      // when the bytes are UTF-8, else Windows-1252.
      {"attachment; filename*=windows-1251''%CF%F0%E8.txt", "При.txt"},
      {"attachment; filename*=KOI8-R''%F0%D2%C9", "При"},
      {"attachment; filename*=windows-1252''%80%E9", "€é"},
      {"attachment; filename*=x-nonesuch''%C3%A9", "é"},
      {"attachment; filename*=x-nonesuch''%E9%80", "é€"},
      {"attachment", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(GetMimeParameterText(c.value, "filename"), c.read) << c.value;
  // What the sending side writes reads back whole.
  for (const std::string name : {"plain.txt", "bild ä⍬.png", "a%b;c=d'e\"f"}) {
    std::string repeated;
    for (int k = 0; k < 30; ++k) repeated += name;
    for (const std::string& v : {name, repeated})
      EXPECT_EQ(GetMimeParameterText("attachment" + MimeParameter("filename", v), "filename"), v) << v;
  }
}

TEST_F(QwiSendMailTest, RefusalsAndAbsentServersGiveStatuses) {
  StartServer();
  Compose();
  ASSERT_EQ(SetText(kTo, "refuse@example.org"), 0);
  EXPECT_EQ(Method(kSendMessage), 3);
  EXPECT_EQ(Status(), std::make_pair(0, 554));
  EXPECT_EQ(Read(kServerReply), Internal("554 refused\r"));
  // No recipient at all: the server refuses the data.
  for (int member : {kTo, kCc, kBcc}) ASSERT_EQ(SetText(member, ""), 0);
  EXPECT_EQ(Method(kSendMessage), 3);
  EXPECT_EQ(Status().second / 100, 5);
  EXPECT_TRUE(Stored().empty());
  const int port = server.port;
  server.Stop();
  ASSERT_EQ(SetText(kHost, "127.0.0.1:" + std::to_string(port)), 0);
  EXPECT_EQ(Method(kOpen), 3);
  EXPECT_EQ(Status(), std::make_pair(0, int32_t(ECONNREFUSED)));
  ASSERT_EQ(SetText(kHost, "127.0.0.1:99999"), 0);
  EXPECT_EQ(Method(kOpen), 3);
  EXPECT_EQ(Status(), std::make_pair(0, int32_t(EINVAL)));
}

TEST(SmtpReplies, ReadAsTheyArriveWhateverTheServerSends) {
  struct Case {
    std::vector<std::string> pieces;
    SmtpReplyReader::Status status;
    int32_t code;
    std::string text;
  };
  using S = SmtpReplyReader::Status;
  const Case cases[] = {
      {{"220 ready\r\n"}, S::kDone, 220, "ready\r\n"},
      {{"25", "0-one\r\n250 two\r\n"}, S::kDone, 250, "one\r\ntwo\r\n"},
      {{"250\r\n"}, S::kDone, 250, "\r\n"},
      {{"250-one\r\n"}, S::kMore, 250, ""},
      {{"hello\r\n"}, S::kGarbage, 0, ""},
      {{"250-a\r\n251 b\r\n"}, S::kGarbage, 0, ""},
      {{"250x\r\n"}, S::kGarbage, 0, ""},
      {{std::string(70000, '2')}, S::kTooLong, 0, ""},
  };
  for (const Case& c : cases) {
    SmtpReplyReader reader;
    S status = S::kMore;
    for (const std::string& piece : c.pieces) status = reader.Take(piece);
    EXPECT_EQ(status, c.status) << c.pieces[0].substr(0, 20);
    if (status == S::kDone) {
      EXPECT_EQ(reader.code, c.code);
      EXPECT_EQ(reader.text, c.text);
    }
  }
  EXPECT_EQ(MailAddresses(" a@x , B <b@y>,,c"), (std::vector<std::string>{"a@x", "b@y", "c"}));
  EXPECT_EQ(SmtpDataText(".a\r\nb\nc\r.d"), "..a\r\nb\r\nc\r\n..d\r\n");
}

TEST(MailMime, TheAppleRecordFollowsItsLayout) {
  const std::string two = AppleFileRecord("name.txt", true, {}, {});
  EXPECT_EQ(two.size(), 66u + 8);
  EXPECT_EQ(two.substr(0, 4), std::string("\x00\x05\x16\x07", 4));
  EXPECT_EQ(two.substr(24, 2), std::string("\x00\x02", 2));
  EXPECT_EQ(two.substr(26, 12), std::string("\0\0\0\x03\0\0\0\x32\0\0\0\x08", 12));
  EXPECT_EQ(two.substr(50, 8), "name.txt");
  const std::string single = AppleFileRecord("n", false, {}, {});
  EXPECT_EQ(single.substr(0, 4), std::string("\x00\x05\x16\x00", 4));
  const std::string three = AppleFileRecord("n", true, {}, "fork");
  EXPECT_EQ(three.size(), 66u + 1 + 12 + 4);
  EXPECT_EQ(three.substr(62, 1), "n");
  EXPECT_EQ(three.substr(three.size() - 4), "fork");
}

}  // namespace
}  // namespace zelk::qwi_test
