// The Sendmail object: a mail message composed through ⎕WI and handed to
// an SMTP server (port 25, or the port after a ":" in host), with file
// attachments as MIME parts.  The connection is encrypted by TLS from its
// start on port 465, and by STARTTLS wherever the server offers it; with a
// user name it logs in when the server asks for logins (AUTH PLAIN or
// LOGIN), never in the clear to another machine unless the program allows
// it.  It runs on the task's interpreter thread; every wait is sliced, and
// an interrupt ends it with INTERRUPT.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wi/model/qwi_object.h"
#include "wi/net/smtp_client.h"

namespace zelk {

class NetConnection;

struct SendMailEngine {
  SendMailEngine();
  ~SendMailEngine();

  // In UTF-8, as they go (wi/model/qwi_host_text.h); the attachments are file paths.
  std::string subject, from, to, cc, bcc, replyTo, body, host, user, password;
  std::vector<std::string> attachments;
  // 0 after an operation that succeeded; else an errno value, a negative
  // lookup code, a net_error code, the code of the server's refusal, or -1.
  int32_t status = 0;
  // A login may cross a connection that is not encrypted to another machine.
  bool plainLogin = false;
  int32_t timeoutSeconds = 120;
  // The port whose connections are encrypted from their first byte (submission over TLS).
  int32_t implicitTlsPort = 465;
  // The server's last reply; after a failure of the connection itself,
  // code 0 and a sentence naming the server and the cause.
  int32_t lastReplyCode = 0;
  std::string lastReplyText;
  std::unique_ptr<NetConnection> connection;  // while open
  QwiTaskSite* task = nullptr;
  bool interrupted = false;  // the last operation ended by an interrupt

  int32_t Open();
  int Close();  // 0, or 68
  // Sends QUIT without waiting for the answer and drops the connection.
  void Abandon();
  int32_t SendMessage();
  void Clear();
  std::string ServerReply() const;
  // The message as it goes after DATA (before dot-stuffing).
  std::string ComposeMessage(int& failure) const;
  // 5 when the message may not go: no sender, over 100 recipients, no
  // content, or a body that is not 7-bit text (a character beyond ASCII,
  // a NUL) in lines of at most 1000.  Invalidity says why (empty: valid),
  // and serverreply tells it after a send refused so.
  bool Valid() const { return Invalidity().empty(); }
  std::string Invalidity() const;
  // What the server's answer to EHLO offered on the connection last made.
  SmtpExtensions offered;

 private:
  int Connect(std::unique_ptr<NetConnection>& into);
  // EHLO (HELO for a server that does not know it), and what it offers.
  int Hello(NetConnection& link, SmtpExtensions& heard);
  int Login(NetConnection& link, const SmtpExtensions& heard);
  // Sends a command (unless empty) and reads the reply: 0 when its code is
  // `expected` (its first digit), else the failure.
  int Command(NetConnection& link, const std::string& line, int expected);
  // A failure of the connection: the reply becomes its sentence.
  int Failed(const NetConnection& link, int failure);
};

class QwiSendMail final : public QwiObj {
 public:
  QwiSendMail(QwiTaskSite* task, QwiObj* parent);
  ~QwiSendMail() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  SendMailEngine engine;
};

QwiObj* QwiMakeSendMail(QwiTaskSite* task, std::string_view name, QwiObj* parent);

// The attachment list of an assignment, paths in UTF-8: 0 or the APL
// error code (a name no path can hold, one with a NUL, is refused with the
// reason told to the task).
int QwiReadAttachmentList(QwiTaskSite* task, QwiArg argument, std::vector<std::string>& names);

}  // namespace zelk
