// The Sendmail object and its SMTP engine.
#include "wi/net/qwi_sendmail.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>

#include "base/charset.h"
#include "host/exchange/exchange_arrays.h"
#include "host/files/host_paths.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_members.h"
#include "wi/net/mail_base64.h"
#include "wi/net/mail_header_words.h"
#include "wi/net/mail_host.h"
#include "wi/net/mail_mime.h"
#include "wi/net/net_connection.h"
#include "wi/net/net_text.h"
#include "wi/net/smtp_client.h"

namespace zelk {
namespace {

namespace member {
inline constexpr int kPlainLogin = 353, kStatus = 169, kHost = 229, kUser = 230, kPassword = 231, kTimeout = 232,
                     kAttachments = 235, kBody = 236, kFrom = 238, kTo = 239, kCc = 240,
                     kBcc = 241, kReplyTo = 242, kSubject = 246, kServerReply = 248,
                     kClear = 263, kClose = 265, kOpen = 271, kSendMessage = 342;
}  // namespace member

constexpr uint32_t kShortText = 999;
constexpr int32_t kMostRecipients = 100;
constexpr size_t kLongestLine = 1000;
constexpr int32_t kSmtpPort = 25;

std::string DateLine() {
  const std::time_t now = std::time(nullptr);
  std::tm parts{};
  gmtime_r(&now, &parts);
  char text[64];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S +0000", &parts);
  return text;
}

}  // namespace

SendMailEngine::SendMailEngine() = default;
SendMailEngine::~SendMailEngine() = default;

std::string SendMailEngine::ServerReply() const {
  return std::to_string(lastReplyCode) + " " + lastReplyText;
}

void SendMailEngine::Abandon() {
  if (connection) connection->SendNoWait("QUIT\r\n");
  connection.reset();
}

void SendMailEngine::Clear() {
  attachments.clear();
  subject.clear();
  from.clear();
  to.clear();
  cc.clear();
  bcc.clear();
  replyTo.clear();
  body.clear();
}

int SendMailEngine::Failed(const NetConnection& link, int failure) {
  lastReplyCode = 0;
  lastReplyText = link.Describe(failure);
  return failure;
}

int SendMailEngine::Command(NetConnection& link, const std::string& line, int expected) {
  if (!line.empty()) {
    if (int failure = link.SendAll(line); failure != 0) return Failed(link, failure);
  }
  SmtpReplyReader reader;
  std::string chunk;
  for (;;) {
    chunk.clear();
    bool ended = false;
    if (int failure = link.Receive(chunk, 4096, ended); failure != 0) return Failed(link, failure);
    if (ended) return Failed(link, ECONNRESET);
    switch (reader.Take(chunk)) {
      case SmtpReplyReader::Status::kMore: continue;
      case SmtpReplyReader::Status::kGarbage: return Failed(link, EPROTO);
      case SmtpReplyReader::Status::kTooLong: return Failed(link, EMSGSIZE);
      case SmtpReplyReader::Status::kDone:
        // Whatever came after the reply is not read: nothing sent ahead
        // in the clear may pass for what follows STARTTLS.
        lastReplyCode = reader.code;
        lastReplyText = reader.text;
        return reader.code / 100 == expected ? 0 : reader.code;
    }
  }
}

int SendMailEngine::Hello(NetConnection& link, SmtpExtensions& heard) {
  heard = {};
  const int refused = Command(link, "EHLO zelk\r\n", 2);
  if (refused == 0) {
    heard = ReadSmtpExtensions(lastReplyText);
    return 0;
  }
  // A server of the old kind knows HELO only (and offers nothing).
  if (refused / 100 != 5) return refused;
  return Command(link, "HELO zelk\r\n", 2);
}

int SendMailEngine::Login(NetConnection& link, const SmtpExtensions& heard) {
  if (heard.authPlain) {
    std::string token;
    token += '\0';
    token += user;
    token += '\0';
    token += password;
    return Command(link, "AUTH PLAIN " + Base64Encode(token, false, false) + "\r\n", 2);
  }
  if (int failure = Command(link, "AUTH LOGIN\r\n", 3); failure != 0) return failure;
  if (int failure = Command(link, Base64Encode(user, false, false) + "\r\n", 3); failure != 0)
    return failure;
  return Command(link, Base64Encode(password, false, false) + "\r\n", 2);
}

int SendMailEngine::Connect(std::unique_ptr<NetConnection>& into) {
  std::string name;
  int32_t port = kSmtpPort;
  if (!SplitMailHost(host, kSmtpPort, name, port)) {
    lastReplyCode = 0;
    lastReplyText = "The host " + host + " cannot be used.";
    return EINVAL;
  }
  const int32_t timeoutMs = std::max<int32_t>(timeoutSeconds, 1) * 1000;
  auto link = std::make_unique<NetConnection>(task, timeoutMs, int64_t(timeoutMs) * 10);
  if (int failure = link->Connect(name, port); failure != 0) return Failed(*link, failure);
  if (port == implicitTlsPort) {
    if (int failure = link->StartTls(name); failure != 0) return Failed(*link, failure);
  }
  if (int failure = Command(*link, {}, 2); failure != 0) return failure;
  offered = {};
  if (int failure = Hello(*link, offered); failure != 0) return failure;
  // Encrypted wherever the server offers it; a certificate that is not
  // accepted ends the connection rather than going on in the clear.
  if (!link->Encrypted() && offered.startTls) {
    if (int failure = Command(*link, "STARTTLS\r\n", 2); failure != 0) return failure;
    if (int failure = link->StartTls(name); failure != 0) return Failed(*link, failure);
    if (int failure = Hello(*link, offered); failure != 0) return failure;
  }
  // A user given is a login asked for: a server that offers none gets no
  // mail sent in its place.
  if (!user.empty()) {
    if (!offered.authPlain && !offered.authLogin) return Failed(*link, net_error::kNoLogin);
    if (!link->Encrypted() && !link->PeerIsLoopback() && !plainLogin)
      return Failed(*link, net_error::kPlainLogin);
    if (int failure = Login(*link, offered); failure != 0) return failure;
  }
  into = std::move(link);
  return 0;
}

int32_t SendMailEngine::Open() {
  interrupted = false;
  if (connection) {
    status = 0;
    return 0;
  }
  const int failure = Connect(connection);
  interrupted = failure == net_error::kInterrupted;
  status = interrupted ? EINTR : failure;
  return failure == 0 ? 0 : 3;
}

int SendMailEngine::Close() {
  interrupted = false;
  if (!connection) return 0;
  // The server's answer to QUIT does not matter: the connection goes.
  Command(*connection, "QUIT\r\n", 2);
  connection.reset();
  status = 0;
  return 0;
}

std::string SendMailEngine::Invalidity() const {
  if (from.empty()) return "The message has no sender (from).";
  const size_t recipients =
      MailAddresses(to).size() + MailAddresses(cc).size() + MailAddresses(bcc).size();
  if (recipients > size_t(kMostRecipients))
    return "The message has " + std::to_string(recipients) + " recipients; at most " +
           std::to_string(kMostRecipients) + " may be given.";
  if (body.empty() && attachments.empty()) return "The message has neither a body nor an attachment.";
  size_t column = 0, character = 0;
  for (const char c : body) {
    // Characters are counted as the program gave them: one for each
    // UTF-8 sequence.
    if ((uint8_t(c) & 0xC0) != 0x80) ++character;
    if (uint8_t(c) >= 128)
      return "The body cannot go as mail text: its character " + std::to_string(character) +
             " is beyond ASCII, and a body travels as 7-bit text.";
    if (c == '\0')
      return "The body cannot go as mail text: its character " + std::to_string(character) +
             " is a NUL, which no mail text holds.";
    if (c == '\r' || c == '\n') {
      column = 0;
      continue;
    }
    if (++column > kLongestLine)
      return "The body has a line longer than " + std::to_string(kLongestLine) + " characters.";
  }
  return {};
}

std::string SendMailEngine::ComposeMessage(int& failure) const {
  failure = 0;
  std::string header;
  auto field = [&header](const char* name, const std::string& value) {
    if (!value.empty()) header += std::string(name) + ": " + value + "\r\n";
  };
  // Text beyond ASCII travels as encoded words: a subject whole, an
  // address list's display names.
  field("Date", DateLine());
  field("From", EncodeMailAddressList(from));
  field("Subject", EncodeMailHeaderWords(subject));
  field("To", EncodeMailAddressList(to));
  field("Cc", EncodeMailAddressList(cc));
  field("Reply-To", EncodeMailAddressList(replyTo));
  header += "MIME-Version: 1.0\r\n";
  if (attachments.empty()) {
    header += "Content-Type: text/plain; charset=us-ascii\r\n\r\n";
    return header + body;
  }
  MimePart message;
  message.contentType = "multipart/mixed";
  if (!body.empty()) {
    MimePart text;
    text.contentType = "text/plain; charset=us-ascii";
    text.body = body;
    message.parts.push_back(std::move(text));
  }
  // A file that cannot be read fails the whole send.  A server session's
  // files are read only inside the folders the client allows, confined
  // again now (the folders may have changed since the names were given).
  for (const std::string& name : attachments) {
    if (name.size() >= 256) {
      failure = ENAMETOOLONG;
      return {};
    }
    // A name in either form of a path: the file's name is its last part.
    std::string path;
    if (!name.empty() && !HostPathConvert(name, PathForm::kPosix, path)) {
      failure = ENOENT;
      return {};
    }
    std::string readFrom = path;
    if (!path.empty() && QwiConfinePath(task, readFrom) != 0) {
      failure = EACCES;
      return {};
    }
    if (int code = EncodeAttachment(path, message.parts, readFrom); code != 0) {
      failure = code;
      return {};
    }
  }
  return header + MimeWrite(message, std::to_string(std::time(nullptr)));
}

int32_t SendMailEngine::SendMessage() {
  interrupted = false;
  int failure = 0;
  const std::string message = ComposeMessage(failure);
  if (failure != 0) {
    status = failure;
    return 3;
  }
  if (const std::string why = Invalidity(); !why.empty()) {
    lastReplyCode = 0;
    lastReplyText = why;
    return 5;
  }
  std::unique_ptr<NetConnection> once;
  NetConnection* link = connection.get();
  auto fail = [this](int code) {
    interrupted = code == net_error::kInterrupted;
    status = interrupted ? EINTR : code;
    return 3;
  };
  if (link == nullptr) {
    if (int code = Connect(once); code != 0) return fail(code);
    link = once.get();
  }
  const auto sender = MailAddresses(from);
  const std::string envelopeFrom = sender.empty() ? from : sender[0];
  // An address beyond ASCII goes only to a server that takes UTF-8 in the
  // envelope (SMTPUTF8), the send saying so; to any other, nothing goes.
  std::string wide;
  for (const std::string* list : {&from, &to, &cc, &bcc})
    for (const std::string& address : list == &from ? std::vector<std::string>{envelopeFrom} : MailAddresses(*list))
      if (wide.empty() && std::any_of(address.begin(), address.end(), [](char c) { return uint8_t(c) >= 0x80; }))
        wide = address;
  if (!wide.empty() && !offered.smtpUtf8) {
    if (once) Command(*once, "QUIT\r\n", 2);
    lastReplyCode = 0;
    lastReplyText = "The address " + wide +
                    " is beyond ASCII, and the server offers no SMTPUTF8 to take it: nothing was sent.";
    status = net_error::kNoSmtpUtf8;
    return 3;
  }
  const std::string utf8Envelope = wide.empty() ? "" : " SMTPUTF8";
  if (int code = Command(*link, "MAIL FROM:<" + envelopeFrom + ">" + utf8Envelope + "\r\n", 2); code != 0)
    return fail(code);
  for (const std::string* list : {&to, &cc, &bcc}) {
    for (const std::string& address : MailAddresses(*list)) {
      if (int code = Command(*link, "RCPT TO:<" + address + ">\r\n", 2); code != 0)
        return fail(code);
    }
  }
  if (int code = Command(*link, "DATA\r\n", 3); code != 0) return fail(code);
  if (int code = Command(*link, SmtpDataText(message) + ".\r\n", 2); code != 0) return fail(code);
  if (once) Command(*once, "QUIT\r\n", 2);
  status = 0;
  return 0;
}

QwiSendMail::QwiSendMail(QwiTaskSite* task, QwiObj* parentObject) : QwiObj(task, parentObject) {
  classNumber = 57;
  engine.task = task;
}

// Deletion runs on the main thread: the server is told QUIT, but its
// answer is not waited for.
QwiSendMail::~QwiSendMail() { engine.Abandon(); }

QwiObj* QwiMakeSendMail(QwiTaskSite* task, std::string_view, QwiObj* parent) {
  return new QwiSendMail(task, parent);
}

void QwiSendMail::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int m : {member::kPlainLogin, member::kStatus, member::kHost, member::kUser, member::kPassword,
                member::kTimeout, member::kAttachments, member::kBody, member::kFrom, member::kTo,
                member::kCc, member::kBcc, member::kReplyTo, member::kSubject,
                member::kServerReply, member::kSendMessage, member::kClear, member::kOpen,
                member::kClose})
    memberFlags[m] = 1;
}

int QwiSendMail::Get(int m, uint8_t* result, int64_t room) {
  // The network waits only on the task's own thread ("set", or pairs
  // given to "new", run on the main thread).
  if ((m == member::kOpen || m == member::kSendMessage || m == member::kClose) &&
      ownerTask != nullptr && !ownerTask->OnTaskThread())
    return NetworkWaitRefused(ownerTask);
  engine.task = ownerTask;
  switch (m) {
    case member::kStatus:
      if (room < int64_t(xarray::kIntegerPairBytes)) return qwi_error::kWsFull;
      return XArrayMakeIntPair(result, engine.connection ? 1 : 0, engine.status);
    case member::kTimeout:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, engine.timeoutSeconds * 1000);
    case member::kPlainLogin:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeBool(result, engine.plainLogin);
    case member::kHost: return QwiHostTextResult(result, engine.host, room);
    case member::kUser: return QwiHostTextResult(result, engine.user, room);
    case member::kPassword: return QwiHostTextResult(result, {}, room);  // never shown
    case member::kAttachments: return QwiHostTextListResult(engine.attachments, result, room);
    case member::kBody: return ServerTextResult(result, engine.body, room, true);
    case member::kFrom: return QwiHostTextResult(result, engine.from, room);
    case member::kTo: return QwiHostTextResult(result, engine.to, room);
    case member::kCc: return QwiHostTextResult(result, engine.cc, room);
    case member::kBcc: return QwiHostTextResult(result, engine.bcc, room);
    case member::kReplyTo: return QwiHostTextResult(result, engine.replyTo, room);
    case member::kSubject: return QwiHostTextResult(result, engine.subject, room);
    case member::kServerReply: return ServerTextResult(result, engine.ServerReply(), room, true);
    case member::kClear:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      engine.Clear();
      return XArrayMakeEmptyMatrix(result);
    case member::kClose:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      if (int code = engine.Close(); code != 0) return code;
      return XArrayMakeEmptyMatrix(result);
    case member::kOpen:
    case member::kSendMessage: {
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      const int32_t outcome = m == member::kOpen ? engine.Open() : engine.SendMessage();
      if (engine.interrupted) return qwi_error::kInterrupt;
      return XArrayMakeInt(result, outcome);
    }
    default: return QwiObj::Get(m, result, room);
  }
}

int QwiSendMail::Set(int m, QwiArg argument) {
  // The network waits only on the task's own thread ("set", or pairs
  // given to "new", run on the main thread).
  if ((m == member::kOpen) &&
      ownerTask != nullptr && !ownerTask->OnTaskThread())
    return NetworkWaitRefused(ownerTask);
  switch (m) {
    case member::kHost: return QwiReadHostText(ownerTask, argument, kShortText, HostTextUse::kLine, engine.host);
    case member::kUser: return QwiReadHostText(ownerTask, argument, kShortText, HostTextUse::kLine, engine.user);
    case member::kPassword:
      return QwiReadHostText(ownerTask, argument, kShortText, HostTextUse::kLine, engine.password);
    case member::kTimeout: return ReadNetTimeout(ownerTask, argument, engine.timeoutSeconds);
    case member::kPlainLogin: {
      bool allowed = false;
      if (XArrayGetBool(argument.array, argument.bytes, allowed) != 0) return qwi_error::kDomain;
      engine.plainLogin = allowed;
      return 0;
    }
    case member::kAttachments: {
      std::vector<std::string> names;
      if (int code = QwiReadAttachmentList(ownerTask, argument, names); code != 0) return code;
      // A server session names only files inside the folders the client
      // allows; no session attaches a device or a pipe.
      for (const std::string& name : names) {
        if (name.empty()) continue;  // fails when the mail is sent
        // In either form of a path, as every file name a program gives.
        std::string path;
        if (!HostPathConvert(name, PathForm::kPosix, path))
          return QwiRefusal(ownerTask, qwi_error::kDomain,
                            "Cannot attach " + name + ": the name is no path this system can use.");
        if (int code = QwiConfinePath(ownerTask, path); code != 0) return code;
        if (const int error = AttachableFile(path); error != 0)
          return QwiRefusal(ownerTask, qwi_error::kDomain,
                            "Cannot attach " + name + ": " +
                                (error == ENODEV ? std::string("it is neither a file nor a folder")
                                                 : std::string(std::strerror(error))) +
                                ".");
      }
      engine.attachments = std::move(names);
      return 0;
    }
    case member::kBody: return QwiReadHostText(ownerTask, argument, kAnyLength, HostTextUse::kText, engine.body);
    case member::kFrom: return QwiReadHostText(ownerTask, argument, kShortText, HostTextUse::kLine, engine.from);
    case member::kTo: return QwiReadHostText(ownerTask, argument, kAnyLength, HostTextUse::kLine, engine.to);
    case member::kCc: return QwiReadHostText(ownerTask, argument, kAnyLength, HostTextUse::kLine, engine.cc);
    case member::kBcc: return QwiReadHostText(ownerTask, argument, kAnyLength, HostTextUse::kLine, engine.bcc);
    case member::kReplyTo:
      return QwiReadHostText(ownerTask, argument, kShortText, HostTextUse::kLine, engine.replyTo);
    case member::kSubject:
      return QwiReadHostText(ownerTask, argument, kShortText, HostTextUse::kLine, engine.subject);
    case member::kClear:
    case member::kClose:
    case member::kOpen:
    case member::kSendMessage: return qwi_error::kDomain;
    default: return QwiObj::Set(m, argument);
  }
}

int QwiReadAttachmentList(QwiTaskSite* task, QwiArg argument, std::vector<std::string>& names) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return qwi_error::kDomain;
  std::vector<std::string> read;
  const uint8_t* data = argument.array + xarray::kHeaderBytes + 4 * uint64_t(shape.rank);
  auto add = [&](std::string_view piece) {
    std::string name;
    if (int code = QwiHostTextOfCharacters(task, piece, HostTextUse::kPath, name); code != 0) return code;
    read.push_back(std::move(name));
    return 0;
  };
  if (shape.type == xarray::kCharacter && shape.rank == 1) {
    if (xarray::kHeaderBytes + 4 + shape.count > shape.length) return qwi_error::kDomain;
    const std::string_view text(reinterpret_cast<const char*>(data), size_t(shape.count));
    // The names between returns, each of at most 999 characters; the one
    // after the last return too, when there is any text at all.
    for (size_t start = 0; !text.empty() && start <= text.size();) {
      const size_t end = std::min(text.find(char(ch::kNewline), start), text.size());
      if (int code = add(text.substr(start, std::min<size_t>(end - start, kShortText))); code != 0)
        return code;
      start = end + 1;
    }
  } else if (shape.type == xarray::kCharacter && shape.rank == 2) {
    const uint64_t rows = shape.shape[0], columns = shape.shape[1];
    if (xarray::kHeaderBytes + 8 + rows * columns > shape.length) return qwi_error::kDomain;
    for (uint64_t r = 0; r < rows; ++r) {
      const std::string_view row(reinterpret_cast<const char*>(data + r * columns),
                                 size_t(std::min<uint64_t>(columns, 1023)));
      if (int code = add(row); code != 0) return code;
    }
  } else if (shape.type != xarray::kNested) {
    return qwi_error::kDomain;
  } else {
    std::vector<QwiArg> items;
    if (!QwiNestedItems(argument, items)) return qwi_error::kDomain;
    if (shape.rank == 0) {
      QwiArrayShape inner;
      if (items.size() != 1 || !QwiReadShape(items[0], inner) || inner.type != xarray::kCharacter ||
          inner.rank != 1)
        return qwi_error::kDomain;
      return QwiReadAttachmentList(task, items[0], names);
    }
    if (shape.rank != 1) return qwi_error::kDomain;
    for (const QwiArg& item : items) {
      std::string name;
      if (int code = QwiReadHostText(task, item, kShortText, HostTextUse::kPath, name); code != 0) return code;
      read.push_back(std::move(name));
    }
  }
  names = std::move(read);
  return 0;
}

}  // namespace zelk
