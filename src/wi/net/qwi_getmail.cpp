// The Getmail object and its POP3 engine.
#include "wi/net/qwi_getmail.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/exchange/exchange_arrays.h"
#include "host/files/host_paths.h"
#include "host/system/system_services.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_members.h"
#include "wi/net/mail_header_words.h"
#include "wi/net/mail_host.h"
#include "wi/net/mail_parts.h"
#include "wi/net/net_connection.h"
#include "wi/net/net_text.h"
#include "wi/net/pop3_client.h"
#include "wi/net/web_text.h"

namespace zelk {
namespace {

namespace member {
inline constexpr int kSize = 3, kCount = 42, kStatus = 169, kHost = 229, kUser = 230,
                     kPassword = 231, kTimeout = 232, kDeleteOnRead = 233, kPath = 234,
                     kAttachments = 235, kBody = 236, kHtml = 237, kFrom = 238, kTo = 239,
                     kCc = 240, kReplyTo = 242, kDate = 243, kHeader = 244, kId = 245,
                     kSubject = 246, kMessages = 247, kServerReply = 248, kClose = 265,
                     kOpen = 271, kReset = 295, kGetMessage = 340, kGetSummary = 341,
                     kDeleteMessage = 343, kPlainLogin = 353;
}  // namespace member

constexpr uint32_t kShortText = 999;
constexpr int32_t kPop3Port = 110;
constexpr int kRefused = -1;

char Lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

std::string Lowered(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = Lower(c);
  return out;
}

// The text after the first n blank-separated words of a status text.
std::string Word(const std::string& text, int n) {
  size_t start = 0;
  for (int k = 0; k < n && start != std::string::npos; ++k) {
    start = text.find(' ', start);
    if (start != std::string::npos) start = text.find_first_not_of(' ', start);
  }
  if (start == std::string::npos) return {};
  return text.substr(start, text.find(' ', start) - start);
}

}  // namespace

GetMailEngine::GetMailEngine() : path(DocumentsFolderPath({})) {}
GetMailEngine::~GetMailEngine() = default;

std::string GetMailEngine::ServerReply() const {
  return std::string(lastOk ? "1" : "0") + " " + lastText;
}

void GetMailEngine::Fail(int failure) {
  interrupted = failure == net_error::kInterrupted;
  status = interrupted ? EINTR : failure;
}

int GetMailEngine::Failed(const NetConnection& link, int failure) {
  lastOk = false;
  lastText = link.Describe(failure);
  return failure;
}

int GetMailEngine::Command(NetConnection& link, const std::string& line, bool multiLine,
                           std::string* data) {
  if (!line.empty()) {
    if (int failure = link.SendAll(line); failure != 0) return Failed(link, failure);
  }
  Pop3ResponseReader reader(multiLine);
  std::string chunk;
  for (;;) {
    chunk.clear();
    bool ended = false;
    if (int failure = link.Receive(chunk, 64 * 1024, ended); failure != 0)
      return Failed(link, failure);
    if (ended) return Failed(link, ECONNRESET);
    switch (reader.Take(chunk)) {
      case Pop3ResponseReader::Status::kMore: continue;
      case Pop3ResponseReader::Status::kGarbage: return Failed(link, EPROTO);
      case Pop3ResponseReader::Status::kTooLong: return Failed(link, EMSGSIZE);
      case Pop3ResponseReader::Status::kDone:
        // Whatever came after the response is not read: nothing sent ahead
        // in the clear may pass for what follows STLS.
        lastOk = reader.ok;
        lastText = reader.text;
        if (data) *data = std::move(reader.data);
        return reader.ok ? 0 : kRefused;
    }
  }
}

int GetMailEngine::Login(std::unique_ptr<NetConnection>& into) {
  std::string name;
  int32_t port = kPop3Port;
  if (!SplitMailHost(host, kPop3Port, name, port)) {
    lastOk = false;
    lastText = "The host " + host + " cannot be used.";
    return EINVAL;
  }
  const int32_t timeoutMs = std::max<int32_t>(timeoutSeconds, 1) * 1000;
  auto link = std::make_unique<NetConnection>(task, timeoutMs, int64_t(timeoutMs) * 10);
  if (int failure = link->Connect(name, port); failure != 0) return Failed(*link, failure);
  if (port == implicitTlsPort) {
    if (int failure = link->StartTls(name); failure != 0) return Failed(*link, failure);
  }
  if (int failure = Command(*link, {}, false, nullptr); failure != 0) return failure;
  // Encrypted wherever the server offers it: one that refuses STLS stays
  // in the clear, one whose certificate is not accepted is left.
  if (!link->Encrypted()) {
    const int offered = Command(*link, "STLS\r\n", false, nullptr);
    if (offered == 0) {
      if (int failure = link->StartTls(name); failure != 0) return Failed(*link, failure);
    } else if (offered != kRefused) {
      return offered;
    }
  }
  if (!link->Encrypted() && !link->PeerIsLoopback() && !plainLogin)
    return Failed(*link, net_error::kPlainLogin);
  if (int failure = Command(*link, "USER " + user.substr(0, 255) + "\r\n", false, nullptr);
      failure != 0)
    return failure;
  if (int failure = Command(*link, "PASS " + password.substr(0, 255) + "\r\n", false, nullptr);
      failure != 0)
    return failure;
  into = std::move(link);
  return 0;
}

int GetMailEngine::Logged(const std::string& line, bool multiLine, std::string* data) {
  if (!connection) return getmail::kNotLoggedIn;
  return Command(*connection, line, multiLine, data);
}

int32_t GetMailEngine::Open() {
  interrupted = false;
  if (connection) {
    status = 0;
    return 0;
  }
  if (int failure = Login(connection); failure != 0) {
    Fail(failure);
    return 3;
  }
  status = 0;
  return 0;
}

int GetMailEngine::Close() {
  interrupted = false;
  if (!connection) return 0;
  Command(*connection, "QUIT\r\n", false, nullptr);
  connection.reset();
  status = 0;
  return 0;
}

void GetMailEngine::Abandon() {
  if (connection) connection->SendNoWait("QUIT\r\n");
  connection.reset();
}

void GetMailEngine::ClearMessage() {
  current = 0;
  message.clear();
  body.clear();
  html.clear();
  attachments.clear();
}

int GetMailEngine::GetSummary(int32_t n) {
  interrupted = false;
  if (n < 1) return qwi_error::kDomain;
  ClearMessage();
  std::string header;
  if (int failure = Logged("TOP " + std::to_string(n) + " 0\r\n", true, &header); failure != 0) {
    Fail(failure);
    return qwi_error::kFileIo;
  }
  message = std::move(header);
  status = 0;
  current = n;
  return 0;
}

int GetMailEngine::GetMessage(int32_t n) {
  interrupted = false;
  if (n < 1) return qwi_error::kDomain;
  ClearMessage();
  std::unique_ptr<NetConnection> once;
  NetConnection* link = connection.get();
  if (link == nullptr) {
    if (int failure = Login(once); failure != 0) {
      Fail(failure);
      return qwi_error::kFileIo;
    }
    link = once.get();
  }
  std::string whole;
  int failure = Command(*link, "RETR " + std::to_string(n) + "\r\n", true, &whole);
  if (failure == 0 && deleteOnRead)
    failure = Command(*link, "DELE " + std::to_string(n) + "\r\n", false, nullptr);
  if (once) {
    if (failure == 0) Command(*once, "QUIT\r\n", false, nullptr);
    once.reset();
  }
  if (failure != 0) {
    Fail(failure);
    return qwi_error::kFileIo;
  }
  message = std::move(whole);
  status = 0;
  current = n;
  // Its parts: the texts, and the attachments saved into the folder.  A
  // folder that takes no file stops the saving; its error is the status.
  // A server session's folder is confined again now (the folders the
  // client allows may have changed since it was given): outside them no
  // file is written, and the status says it was not allowed.
  std::string folder = path;
  // A server session's attachments are its own: each is noted in the
  // client's record as it takes its name (one the record cannot note is
  // not made), and none takes a name a hangup save of the user's sessions
  // may take.
  QwiWrittenFiles written(task);
  const bool refused = written.ConfineFolder(folder) != 0;
  ReceivedMail received;
  received.mayMake = [this, &folder](const std::string& name) {
    return QwiMayMakeFile(task, (folder.ends_with("/") ? folder : folder + "/") + name);
  };
  WalkReceivedMessage(ParseMimeMessage(message), refused ? std::string() : folder, received);
  body = std::move(received.body);
  html = std::move(received.html);
  attachments = std::move(received.saved);
  status = refused && received.saveError != 0 ? EACCES : received.saveError;
  return 0;
}

int GetMailEngine::DeleteMessage(int32_t n) {
  interrupted = false;
  if (n < 1) return qwi_error::kDomain;
  if (int failure = Logged("DELE " + std::to_string(n) + "\r\n", false, nullptr); failure != 0) {
    Fail(failure);
    return qwi_error::kFileIo;
  }
  status = 0;
  return 0;
}

void GetMailEngine::Reset() {
  interrupted = false;
  if (int failure = Logged("RSET\r\n", false, nullptr); failure != 0)
    Fail(failure);
  else
    status = 0;
}

int32_t GetMailEngine::GetCount() {
  interrupted = false;
  if (int failure = Logged("STAT\r\n", false, nullptr); failure != 0) {
    Fail(failure);
    return -1;
  }
  status = 0;
  const std::string count = Word(lastText, 0);
  if (count.empty() || count.size() > 9 || count.find_first_not_of("0123456789") != std::string::npos) {
    status = EPROTO;
    return -1;
  }
  return std::stoi(count);
}

int32_t GetMailEngine::GetSize() {
  interrupted = false;
  if (current == 0) return -1;
  if (int failure = Logged("LIST " + std::to_string(current) + "\r\n", false, nullptr);
      failure != 0) {
    Fail(failure);
    return -1;
  }
  status = 0;
  const std::string size = Word(lastText, 1);
  if (size.empty() || size.size() > 9 || size.find_first_not_of("0123456789") != std::string::npos) {
    status = EPROTO;
    return -1;
  }
  return std::stoi(size);
}

std::string GetMailEngine::GetId() {
  interrupted = false;
  if (current == 0) return "-1";
  if (int failure = Logged("UIDL " + std::to_string(current) + "\r\n", false, nullptr);
      failure != 0) {
    Fail(failure);
    return {};
  }
  status = 0;
  const size_t blank = lastText.find(' ');
  return blank == std::string::npos ? std::string() : lastText.substr(blank + 1);
}

std::string GetMailEngine::Header() const { return std::string(MailHeaderPart(message)); }

std::string GetMailEngine::Field(std::string_view name) const {
  return MailHeaderField(MailHeaderPart(message), name).value_or("");
}

std::string GetMailEngine::Text(std::string_view name) const {
  return DecodeMailHeaderText(Field(name));
}

bool GetMailEngine::HasAttachments() const {
  const std::string type = Lowered(Field("Content-Type"));
  if (type.rfind("multipart/mixed", 0) != 0) return false;
  return type.size() == 15 || std::string_view(" \t\r\n;").find(type[15]) != std::string_view::npos;
}

QwiGetMail::QwiGetMail(QwiTaskSite* task, QwiObj* parentObject) : QwiObj(task, parentObject) {
  classNumber = 56;
  engine.task = task;
}

// Deletion runs on the main thread: the server is told QUIT, but its
// answer is not waited for.
QwiGetMail::~QwiGetMail() { engine.Abandon(); }

QwiObj* QwiMakeGetMail(QwiTaskSite* task, std::string_view, QwiObj* parent) {
  return new QwiGetMail(task, parent);
}

void QwiGetMail::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int m : {member::kPlainLogin, member::kSize, member::kCount, member::kStatus, member::kHost, member::kUser,
                member::kPassword, member::kTimeout, member::kDeleteOnRead, member::kPath,
                member::kAttachments, member::kBody, member::kHtml, member::kFrom, member::kTo,
                member::kCc, member::kReplyTo, member::kDate, member::kHeader, member::kId,
                member::kSubject, member::kMessages, member::kServerReply, member::kGetMessage,
                member::kGetSummary, member::kDeleteMessage, member::kOpen, member::kClose,
                member::kReset})
    memberFlags[m] = 1;
}

int QwiGetMail::Messages(uint8_t* result, int64_t room) {
  const int32_t count = engine.GetCount();
  if (engine.interrupted) return qwi_error::kInterrupt;
  if (count <= 0) {
    // An empty 0 by 7 character matrix.
    if (room < 20) return qwi_error::kWsFull;
    XArrayMakeEmptyMatrix(result);
    const uint32_t type = 0x80000u | xarray::kCharacter, columns = 7;
    std::memcpy(result + 8, &type, 4);
    std::memcpy(result + 16, &columns, 4);
    return 0;
  }
  QwiNestedWriter writer(result, room, {uint32_t(count), 7});
  if (writer.Status() != 0) return writer.Status();
  for (int32_t i = 1; i <= count; ++i) {
    if (int code = engine.GetSummary(i); code != 0)
      return engine.interrupted ? qwi_error::kInterrupt : code;
    const std::string from = engine.Text("From"), to = engine.Text("To");
    const std::string date = engine.Text("Date"), subject = engine.Text("Subject");
    const int32_t size = engine.GetSize();
    const bool attached = engine.HasAttachments();
    std::string id = engine.GetId();
    if (engine.interrupted) return qwi_error::kInterrupt;
    std::erase_if(id, [](char c) { return c == '\r' || c == '\n'; });
    writer.Commit(QwiRawText(writer.Next(), from, writer.RoomLeft()));
    writer.Commit(QwiRawText(writer.Next(), to, writer.RoomLeft()));
    writer.Commit(QwiRawText(writer.Next(), date, writer.RoomLeft()));
    writer.Commit(QwiRawText(writer.Next(), subject, writer.RoomLeft()));
    writer.Commit(writer.RoomLeft() < 16 ? qwi_error::kWsFull : XArrayMakeInt(writer.Next(), size));
    writer.Commit(writer.RoomLeft() < 16 ? qwi_error::kWsFull
                                         : XArrayMakeBool(writer.Next(), attached));
    if (int code = writer.Commit(ServerTextResult(writer.Next(), id, writer.RoomLeft(), false)); code != 0)
      return code;
  }
  return writer.Finish();
}

int QwiGetMail::Get(int m, uint8_t* result, int64_t room) {
  // The network waits only on the task's own thread ("set", or pairs
  // given to "new", run on the main thread).
  if ((m == member::kOpen || m == member::kClose || m == member::kSize || m == member::kCount ||
       m == member::kId || m == member::kMessages || m == member::kReset) &&
      ownerTask != nullptr && !ownerTask->OnTaskThread())
    return NetworkWaitRefused(ownerTask);
  engine.task = ownerTask;
  switch (m) {
    case member::kSize:
    case member::kCount:
    case member::kTimeout:
    case member::kOpen: {
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      int32_t value = 0;
      if (m == member::kSize) value = engine.GetSize();
      else if (m == member::kCount) value = engine.GetCount();
      else if (m == member::kTimeout) value = engine.timeoutSeconds * 1000;
      else value = engine.Open();
      if (m != member::kTimeout && engine.interrupted) return qwi_error::kInterrupt;
      return XArrayMakeInt(result, value);
    }
    case member::kStatus:
      if (room < int64_t(xarray::kIntegerPairBytes)) return qwi_error::kWsFull;
      return XArrayMakeIntPair(result, engine.connection ? 1 : 0, engine.status);
    case member::kDeleteOnRead:
    case member::kPlainLogin:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeBool(result, m == member::kPlainLogin ? engine.plainLogin
                                                             : engine.deleteOnRead);
    case member::kHost: return QwiHostTextResult(result, engine.host, room);
    case member::kUser: return QwiHostTextResult(result, engine.user, room);
    case member::kPassword: return QwiHostTextResult(result, {}, room);  // never shown
    case member::kPath: {
      std::string colon;
      if (!HostPathConvert(engine.path, PathForm::kColon, colon)) colon = engine.path;
      return QwiHostTextResult(result, colon, room);
    }
    case member::kAttachments: return QwiHostTextListResult(engine.attachments, result, room);
    case member::kBody: return QwiRawText(result, CrLfToCr(engine.body), room);
    case member::kHtml: return QwiRawText(result, CrLfToCr(engine.html), room);
    case member::kFrom: return QwiRawText(result, engine.Text("From"), room);
    case member::kTo: return QwiRawText(result, engine.Text("To"), room);
    case member::kCc: return QwiRawText(result, engine.Text("Cc"), room);
    case member::kReplyTo: {
      // Both spellings: the standard one, and the one without the hyphen.
      std::string value = engine.Text("Reply-To");
      if (value.empty()) value = engine.Text("ReplyTo");
      return QwiRawText(result, value, room);
    }
    case member::kDate: return QwiRawText(result, engine.Text("Date"), room);
    case member::kHeader: return ServerTextResult(result, engine.Header(), room, true);
    case member::kSubject: return QwiRawText(result, engine.Text("Subject"), room);
    case member::kId: {
      const std::string id = engine.GetId();
      if (engine.interrupted) return qwi_error::kInterrupt;
      return ServerTextResult(result, id, room, false);
    }
    case member::kServerReply: return ServerTextResult(result, engine.ServerReply(), room, true);
    case member::kMessages: return Messages(result, room);
    case member::kClose:
    case member::kReset:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      if (m == member::kClose) {
        if (int code = engine.Close(); code != 0) return code;
      } else {
        engine.Reset();
        if (engine.interrupted) return qwi_error::kInterrupt;
      }
      return XArrayMakeEmptyMatrix(result);
    case member::kGetMessage:
    case member::kGetSummary:
    case member::kDeleteMessage: return qwi_error::kDomain;
    default: return QwiObj::Get(m, result, room);
  }
}

int QwiGetMail::Set(int m, QwiArg argument) {
  // The network waits only on the task's own thread ("set", or pairs
  // given to "new", run on the main thread).
  if ((m == member::kGetMessage || m == member::kGetSummary ||
       m == member::kDeleteMessage) &&
      ownerTask != nullptr && !ownerTask->OnTaskThread())
    return NetworkWaitRefused(ownerTask);
  engine.task = ownerTask;
  switch (m) {
    case member::kHost: return QwiReadHostText(ownerTask, argument, kShortText, HostTextUse::kLine, engine.host);
    case member::kUser: return QwiReadHostText(ownerTask, argument, kShortText, HostTextUse::kLine, engine.user);
    case member::kPassword:
      return QwiReadHostText(ownerTask, argument, kShortText, HostTextUse::kLine, engine.password);
    case member::kTimeout: return ReadNetTimeout(ownerTask, argument, engine.timeoutSeconds);
    case member::kDeleteOnRead:
    case member::kPlainLogin: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      (m == member::kPlainLogin ? engine.plainLogin : engine.deleteOnRead) = flag;
      return 0;
    }
    case member::kPath: {
      std::string text, posix;
      if (int code = QwiReadHostText(ownerTask, argument, kShortText, HostTextUse::kPath, text); code != 0)
        return code;
      if (!HostPathConvert(text, PathForm::kPosix, posix))
        return QwiRefusal(ownerTask, qwi_error::kDomain, "The folder " + text + " is no path this system can name.");
      // A server session saves attachments only inside the folders the
      // client allows.
      std::string folder = posix;
      if (int code = QwiConfinePath(ownerTask, folder); code != 0) return code;
      engine.path = posix;
      return 0;
    }
    case member::kGetMessage:
    case member::kGetSummary:
    case member::kDeleteMessage: {
      // The server numbers its messages from 1.
      int64_t n = 0;
      if (int code = QwiReadWholeNumber(ownerTask, argument, "The message number", "", 1, INT32_MAX, n); code != 0)
        return code;
      const int code = m == member::kGetMessage   ? engine.GetMessage(int32_t(n))
                       : m == member::kGetSummary ? engine.GetSummary(int32_t(n))
                                                  : engine.DeleteMessage(int32_t(n));
      if (engine.interrupted) return qwi_error::kInterrupt;
      // What the server or the connection said is the reason.
      if (code != 0) return QwiRefusal(ownerTask, code, engine.ServerReply());
      uint8_t* place = QwiAllocLargeResult(this, 64);
      if (place == nullptr) return qwi_error::kFileIo;
      return XArrayMakeInt(place, 0);
    }
    case member::kSize:
    case member::kAttachments:
    case member::kBody:
    case member::kHtml:
    case member::kFrom:
    case member::kTo:
    case member::kCc:
    case member::kReplyTo:
    case member::kDate:
    case member::kHeader:
    case member::kId:
    case member::kSubject: return qwi_error::kDomain;
    default: return QwiObj::Set(m, argument);
  }
}

}  // namespace zelk
