// The Getmail object: reading a mailbox over POP3 (port 110, or the port
// after a ":" in host) through ⎕WI: the count, summaries of the messages,
// whole messages, deletion and its reset.  The connection is encrypted by
// TLS from its start on port 995, and by STLS wherever the server offers
// it; the login never crosses a connection in the clear to another machine
// unless the program allows it.  It runs on the task's interpreter thread;
// every wait is sliced, and an interrupt ends it with INTERRUPT.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wi/model/qwi_object.h"

namespace zelk {

class NetConnection;

namespace getmail {
// The status of a command that needs a logged-in connection without one.
inline constexpr int32_t kNotLoggedIn = 1634955892;
}  // namespace getmail

struct GetMailEngine {
  GetMailEngine();
  ~GetMailEngine();

  std::string host, user, password, path;
  bool deleteOnRead = false;
  // The login may cross a connection that is not encrypted to another
  // machine.
  bool plainLogin = false;
  // 0 after an operation that succeeded; else an errno value, a negative
  // lookup code, a net_error code, kNotLoggedIn, or -1 for a server's
  // refusal.
  int32_t status = 0;
  int32_t timeoutSeconds = 120;
  // The port whose connections are encrypted from their first byte (POP3 over TLS).
  int32_t implicitTlsPort = 995;
  int32_t current = 0;  // the message held, from 1; 0 for none
  std::string message;  // the header (a summary) or the whole message held
  std::string body, html;  // in internal characters, read in their charsets
  std::vector<std::string> attachments;
  // The server's last response; after a failure of the connection itself,
  // not ok and a sentence naming the server and the cause.
  bool lastOk = false;
  std::string lastText;
  std::unique_ptr<NetConnection> connection;  // while logged in
  QwiTaskSite* task = nullptr;
  bool interrupted = false;

  int32_t Open();                    // 0 or 3
  int Close();                       // 0 or 68
  // Sends QUIT without waiting for the answer and drops the connection.
  void Abandon();
  int GetSummary(int32_t n);         // 0, 12 or 68
  int GetMessage(int32_t n);         // 0, 12 or 68
  int DeleteMessage(int32_t n);      // 0, 12 or 68
  void Reset();
  int32_t GetCount();                // or -1
  int32_t GetSize();                 // or -1
  std::string GetId();
  void ClearMessage();
  std::string Header() const;
  std::string Field(std::string_view name) const;
  // The field's value in internal characters, its encoded words decoded.
  std::string Text(std::string_view name) const;
  bool HasAttachments() const;
  std::string ServerReply() const;

 private:
  int Login(std::unique_ptr<NetConnection>& into);
  // One command and its response: 0, or the failure (-1 for "-ERR").
  int Command(NetConnection& link, const std::string& line, bool multiLine, std::string* data);
  // A failure of the connection: the response becomes its sentence.
  int Failed(const NetConnection& link, int failure);
  // A command that needs the logged-in connection.
  int Logged(const std::string& line, bool multiLine, std::string* data);
  void Fail(int failure);
};

class QwiGetMail final : public QwiObj {
 public:
  QwiGetMail(QwiTaskSite* task, QwiObj* parent);
  ~QwiGetMail() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;

  GetMailEngine engine;

 private:
  int Messages(uint8_t* result, int64_t room);
};

QwiObj* QwiMakeGetMail(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
