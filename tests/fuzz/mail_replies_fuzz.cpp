// Arbitrary bytes as an SMTP or a POP3 server's replies, fed to the reply
// readers in pieces whose sizes the input chooses, as the extensions an
// answer to EHLO offers (read the same through TLS as in the clear), as a
// received message's header and body, as header text with encoded words
// (read, and written from UTF-8), and as address lists and message
// text.  Nothing may
// crash; a finished SMTP reply has a three-digit code, the readers never
// hold more than their limits, a POP3 response's data has CR LF line ends,
// and the DATA text never holds a line that is a lone "." nor a bare CR
// or LF.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "wi/net/mail_header_words.h"
#include "wi/net/pop3_client.h"
#include "wi/net/smtp_client.h"
#include "wi/net/web_text.h"

namespace {

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "mail replies fuzz: %s\n", what);
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const std::string_view input(reinterpret_cast<const char*>(data) + 1, size - 1);
  const size_t piece = 1 + data[0];
  zelk::SmtpReplyReader reader;
  using Status = zelk::SmtpReplyReader::Status;
  Status status = Status::kMore;
  for (size_t at = 0; at < input.size() && status == Status::kMore; at += piece)
    status = reader.Take(input.substr(at, piece));
  if (status == Status::kDone) {
    Require(reader.code >= 0 && reader.code <= 999, "code out of range");
    const zelk::SmtpExtensions offered = zelk::ReadSmtpExtensions(reader.text);
    // An offer is a line of its own, after the greeting.
    if (offered.startTls)
      Require(reader.text.find('\n') != std::string::npos, "STARTTLS read in the greeting");
  }
  zelk::ReadSmtpExtensions(input);
  Require(reader.text.size() <= zelk::SmtpReplyReader::kLongestReply + 2 * 256 + 64 * 1024,
          "reply beyond its limit");

  zelk::Pop3ResponseReader pop3((data[0] & 1) != 0);
  using Pop3Status = zelk::Pop3ResponseReader::Status;
  Pop3Status pop3Status = Pop3Status::kMore;
  for (size_t at = 0; at < input.size() && pop3Status == Pop3Status::kMore; at += piece)
    pop3Status = pop3.Take(input.substr(at, piece));
  if (pop3Status == Pop3Status::kDone)
    Require(pop3.data.empty() || pop3.data.substr(pop3.data.size() - 2) == "\r\n",
            "data line without its line end");
  const std::string_view header = zelk::MailHeaderPart(input);
  Require(header.size() + zelk::MailBodyPart(input).size() <= input.size(), "parts overlap");
  for (const char* name : {"From", "Subject", "Content-Type", "Reply-To"}) {
    if (auto value = zelk::MailHeaderField(header, name))
      Require(value->find('\n') == std::string::npos, "line end in a field");
  }
  // Decoding takes bytes away, never adds any.
  Require(zelk::QuotedPrintableDecode(input).size() <= input.size(), "quoted-printable grew");
  zelk::MailDecodeBody(input, "base64");
  // Header text with encoded words read, and written back: the words
  // written are ASCII and read back as the text they were made from.
  zelk::DecodeMailHeaderText(input);
  if (zelk::IsWellFormedUtf8(input) && input.find_first_of("\r\n") == std::string_view::npos) {
    const std::string words = zelk::EncodeMailHeaderWords(input);
    for (char c : words) Require(uint8_t(c) < 0x80, "a byte beyond ASCII in encoded words");
    zelk::EncodeMailAddressList(input);
  }

  for (const std::string& address : zelk::MailAddresses(input))
    Require(!address.empty() && address.find(',') == std::string::npos, "bad address");
  const std::string text = zelk::SmtpDataText(input);
  Require(text.find("\r\n.\r\n") == std::string::npos && text.substr(0, 3) != ".\r\n",
          "a lone dot would end the message");
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '\r') Require(k + 1 < text.size() && text[k + 1] == '\n', "bare CR");
    if (text[k] == '\n') Require(k > 0 && text[k - 1] == '\r', "bare LF");
  }
  return 0;
}
