// The Socket object: open, send, close, listen, accept, receive, and the
// poll through which its connection requests, data and disconnections
// reach the event ring.
#include "wi/net/qwi_socket.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

#include "host/exchange/exchange_arrays.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_members.h"
#include "wi/net/net_text.h"

namespace zelk {
namespace {

namespace member {
inline constexpr int kHandle = 29, kStatus = 169, kType = 173, kTimeout = 232, kPort = 249,
                     kFamily = 251, kProtocol = 252, kClose = 265, kOpen = 271, kSend = 277,
                     kListen = 344, kAccept = 345, kReceive = 346;
}  // namespace member

constexpr int kLongestHost = 999;
constexpr int kBacklog = 128;

void SetNonBlocking(int fd) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

void ShutAndClose(int fd) {
  shutdown(fd, SHUT_RDWR);
  close(fd);
}

// The bytes of a character scalar or vector; false for anything else.
bool CharacterBytes(QwiArg argument, const uint8_t*& bytes, uint64_t& count) {
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.type != xarray::kCharacter || shape.rank > 1)
    return false;
  const uint64_t start = xarray::kHeaderBytes + 4 * uint64_t(shape.rank);
  if (start + shape.count > shape.length) return false;
  bytes = argument.array + start;
  count = shape.count;
  return true;
}

int ReadInteger(QwiArg argument, int32_t& value) {
  return XArrayGetInt(argument.array, argument.bytes, value) == 0 ? 0 : qwi_error::kDomain;
}

}  // namespace

QwiSocket::QwiSocket(QwiTaskSite* task, QwiObj* parentObject) : QwiObj(task, parentObject) {
  classNumber = qwi_socket::kClass;
}

QwiSocket::~QwiSocket() { CloseDescriptor(); }

QwiObj* QwiMakeSocket(QwiTaskSite* task, std::string_view, QwiObj* parent) {
  return new QwiSocket(task, parent);
}

void QwiSocket::CloseDescriptor() {
  if (descriptor >= 0) ShutAndClose(descriptor);
  descriptor = -1;
}

void QwiSocket::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiObj::Describe(memberFlags, eventFlags);
  for (int m : {member::kStatus, member::kPort, member::kTimeout, member::kHandle, member::kFamily,
                member::kType, member::kProtocol, member::kListen, member::kAccept,
                member::kReceive, member::kSend, member::kOpen, member::kClose})
    memberFlags[m] = 1;
  for (int e : {qwi_socket::kOnConnectRequest, qwi_socket::kOnReceive, qwi_socket::kOnDisconnect})
    eventFlags[e] = 1;
}

int QwiSocket::IntegerResult(int32_t value) {
  uint8_t* place = QwiAllocLargeResult(this, 64);
  if (place == nullptr) return qwi_error::kFileIo;
  return XArrayMakeInt(place, value);
}

int QwiSocket::Get(int m, uint8_t* result, int64_t room) {
  // The network waits only on the task's own thread ("set", or pairs
  // given to "new", run on the main thread).
  if ((m == member::kAccept || m == member::kReceive) &&
      ownerTask != nullptr && !ownerTask->OnTaskThread())
    return NetworkWaitRefused(ownerTask);
  switch (m) {
    case member::kHandle:
    case member::kType:
    case member::kTimeout:
    case member::kPort:
    case member::kFamily:
    case member::kProtocol:
    case member::kListen:
    case member::kAccept: {
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      int32_t value = 0;
      switch (m) {
        case member::kHandle: value = descriptor; break;
        case member::kType: value = type; break;
        case member::kTimeout: value = timeout; break;
        case member::kPort: value = port; break;
        case member::kFamily: value = family; break;
        case member::kProtocol: value = protocol; break;
        case member::kListen:
          if (descriptor >= 0 || state != qwi_socket::kNone) return qwi_error::kDomain;
          value = Listen();
          break;
        default:
          value = Accept();
          if (interrupted_) return qwi_error::kInterrupt;
          break;
      }
      return XArrayMakeInt(result, value);
    }
    case member::kStatus:
      if (room < int64_t(xarray::kIntegerPairBytes)) return qwi_error::kWsFull;
      return XArrayMakeIntPair(result, state, lastError);
    case member::kClose:
      if (room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
      CloseDescriptor();
      state = qwi_socket::kNone;
      return XArrayMakeEmptyMatrix(result);
    case member::kReceive: return Receive(result, room);
    case member::kOpen:
    case member::kSend: return qwi_error::kDomain;
    default: return QwiObj::Get(m, result, room);
  }
}

int QwiSocket::Set(int m, QwiArg argument) {
  // The network waits only on the task's own thread ("set", or pairs
  // given to "new", run on the main thread).
  if ((m == member::kOpen || m == member::kSend) &&
      ownerTask != nullptr && !ownerTask->OnTaskThread())
    return NetworkWaitRefused(ownerTask);
  switch (m) {
    case member::kHandle: {
      int32_t value = 0;
      if (int code = ReadInteger(argument, value); code != 0) return code;
      if (descriptor >= 0)
        return QwiRefusal(ownerTask, qwi_error::kDomain,
                          "The socket holds a connection already: close it before it takes another.");
      // Only a connection this task's accept handed out and no object has
      // taken yet: any other number could be a file or a pipe of the
      // process.
      auto& accepted = System()->acceptedDescriptors;
      const auto found = std::find(accepted.begin(), accepted.end(), value);
      if (value < 1 || found == accepted.end())
        return QwiRefusal(ownerTask, qwi_error::kDomain,
                          "The handle " + std::to_string(value) +
                              " is no connection an accept of this task handed out and no socket has taken yet.");
      accepted.erase(found);
      descriptor = value;
      state = qwi_socket::kConnected;
      lastError = 0;
      return 0;
    }
    case member::kType: return ReadInteger(argument, type);
    case member::kTimeout: return ReadInteger(argument, timeout);
    case member::kPort: return ReadInteger(argument, port);
    case member::kFamily: return ReadInteger(argument, family);
    case member::kProtocol: return ReadInteger(argument, protocol);
    case member::kOpen: {
      QwiArrayShape shape;
      std::vector<QwiArg> items;
      const bool nested =
          QwiReadShape(argument, shape) && shape.type == xarray::kNested && QwiNestedItems(argument, items);
      if (!nested || items.size() != 2)
        return QwiRefusal(ownerTask, nested ? qwi_error::kLength : qwi_error::kDomain,
                          "open takes two items: the host (a name or an address) and the port.");
      // The name as the system looks it up: UTF-8, whole.
      std::string host;
      if (int code = QwiReadHostText(ownerTask, items[0], kLongestHost, HostTextUse::kLine, host); code != 0)
        return code;
      int32_t portNumber = 0;
      if (int code = ReadInteger(items[1], portNumber); code != 0) return code;
      const int32_t outcome = Open(host, portNumber);
      return interrupted_ ? qwi_error::kInterrupt : IntegerResult(outcome);
    }
    case member::kSend: {
      const uint8_t* bytes = nullptr;
      uint64_t count = 0;
      lastError = 0;
      if (!CharacterBytes(argument, bytes, count))
        return QwiRefusal(ownerTask, qwi_error::kDomain,
                          "send takes a character scalar or vector: its characters are the bytes sent.");
      const int32_t outcome = Send(bytes, count);
      return interrupted_ ? qwi_error::kInterrupt : IntegerResult(outcome);
    }
    case member::kStatus:
    case member::kClose:
    case member::kListen:
    case member::kAccept:
    case member::kReceive: return qwi_error::kDomain;
    default: return QwiObj::Set(m, argument);
  }
}

bool QwiSocket::WaitFor(short events, int32_t limit) {
  int64_t remaining = limit < 0 ? INT32_MAX : limit;
  lastError = 0;
  interrupted_ = false;
  for (;;) {
    const int slice = int(std::min<int64_t>(remaining, qwi_socket::kLongestSlice));
    pollfd entry{descriptor, events, 0};
    const int ready = poll(&entry, 1, slice);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) {
      lastError = errno;
      return false;
    }
    // A signal of the process is no reason to stop; the task's interrupt is.
    if (ownerTask != nullptr && ownerTask->PollInterrupt()) {
      // The member fails with INTERRUPT; the interrupt is spent on it.
      ownerTask->TakeInterrupt();
      interrupted_ = true;
      lastError = EINTR;
      return false;
    }
    remaining -= slice;
    if (slice == 0 || remaining < 0) {
      lastError = ETIMEDOUT;
      return false;
    }
    if (ownerTask != nullptr) ownerTask->PauseTask(qwi_socket::kSlicePause);
  }
}

int32_t QwiSocket::Open(std::string_view host, int32_t portNumber) {
  interrupted_ = false;
  // A descriptor the object holds is closed first: nothing is left open
  // that no object knows of, and a listener stops listening.
  CloseDescriptor();
  state = qwi_socket::kNone;
  if (portNumber < 0 || portNumber > 65535) {
    lastError = EINVAL;
    return qwi_socket::kFailed;
  }
  descriptor = socket(family, type | SOCK_CLOEXEC, protocol);
  if (descriptor < 0) {
    lastError = errno;
    descriptor = -1;
    return qwi_socket::kFailed;
  }
  addrinfo hints{};
  hints.ai_family = family;
  hints.ai_socktype = type;
  hints.ai_protocol = protocol;
  addrinfo* found = nullptr;
  const std::string hostName(host);
  const int lookup = getaddrinfo(hostName.c_str(), nullptr, &hints, &found);
  if (lookup != 0 || found == nullptr) {
    // The lookup's own error code (negative), not a stale errno.
    lastError = lookup != 0 ? lookup : EAI_NONAME;
    if (found) freeaddrinfo(found);
    return qwi_socket::kUnknownHost;
  }
  sockaddr_storage address{};
  const socklen_t length = std::min<socklen_t>(found->ai_addrlen, sizeof address);
  std::memcpy(&address, found->ai_addr, length);
  freeaddrinfo(found);
  const uint16_t networkPort = htons(uint16_t(portNumber));
  if (address.ss_family == AF_INET)
    reinterpret_cast<sockaddr_in*>(&address)->sin_port = networkPort;
  else if (address.ss_family == AF_INET6)
    reinterpret_cast<sockaddr_in6*>(&address)->sin6_port = networkPort;

  // The connection is made without blocking and waited for in slices.
  SetNonBlocking(descriptor);
  int failure = 0;
  if (connect(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0) {
    failure = errno;
    if (failure == EINPROGRESS) {
      failure = 0;
      if (!WaitFor(POLLOUT, timeout)) {
        failure = lastError;
      } else {
        socklen_t size = sizeof failure;
        if (getsockopt(descriptor, SOL_SOCKET, SO_ERROR, &failure, &size) != 0) failure = errno;
      }
    }
  }
  if (failure != 0) {
    lastError = failure;
    close(descriptor);
    descriptor = -1;
    return qwi_socket::kFailed;
  }
  state = qwi_socket::kConnected;
  lastError = 0;
  return qwi_socket::kDone;
}

int32_t QwiSocket::Send(const uint8_t* bytes, uint64_t count) {
  interrupted_ = false;
  if (descriptor < 0) {
    lastError = EBADF;
    return qwi_socket::kFailed;
  }
  // Every byte goes, or the send fails: a peer that takes part of it is
  // waited for in slices.
  uint64_t sent = 0;
  while (sent < count) {
    const ssize_t n = send(descriptor, bytes + sent, count - sent, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n > 0) {
      sent += uint64_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (WaitFor(POLLOUT, timeout)) continue;
      return qwi_socket::kFailed;
    }
    lastError = n < 0 ? errno : EPIPE;
    return qwi_socket::kFailed;
  }
  lastError = 0;
  return qwi_socket::kDone;
}

int32_t QwiSocket::Listen() {
  // The port is a 16-bit number: any other value would bind a port nobody
  // asked for.
  if (port < 0 || port > 65535) {
    lastError = EINVAL;
    return qwi_socket::kFailed;
  }
  const int fd = socket(family, type | SOCK_CLOEXEC, protocol);
  if (fd < 0) {
    lastError = errno;
    return qwi_socket::kFailed;
  }
  const int on = 1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_ANY);
  address.sin_port = htons(uint16_t(port));
  if (setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    lastError = errno;
    ShutAndClose(fd);
    return qwi_socket::kFailed;
  }
  socklen_t length = sizeof address;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  if (listen(fd, kBacklog) != 0) {
    lastError = errno;
    ShutAndClose(fd);
    state = qwi_socket::kNone;
    return qwi_socket::kFailed;
  }
  SetNonBlocking(fd);
  descriptor = fd;
  state = qwi_socket::kListening;
  return qwi_socket::kDone;
}

int32_t QwiSocket::Accept() {
  interrupted_ = false;
  if (descriptor < 0 || state != qwi_socket::kListening) return -1;
  if (!WaitFor(POLLIN, timeout)) return 0;
  connectRequestRaised = false;
  sockaddr_storage address{};
  socklen_t length = sizeof address;
  int fd;
  do {
    fd = accept4(descriptor, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    // The request went away between the poll and the accept.
    if (errno == EAGAIN || errno == EWOULDBLOCK) return 0;
    lastError = errno;
    return -1;
  }
  System()->acceptedDescriptors.push_back(fd);
  return fd;
}

int QwiSocket::Receive(uint8_t* result, int64_t room) {
  if (room < qwi_socket::kLeastReceiveRoom) return qwi_error::kWsFull;
  if (descriptor < 0 || state != qwi_socket::kConnected)
    return QwiRefusal(ownerTask, qwi_error::kDomain, "The socket holds no connection to receive from.");
  // The result's length is 16 and the bytes rounded up to a whole word.
  const int64_t most = std::min<int64_t>(((room - 16) / 4) * 4, INT32_MAX - 16);
  XArrayMakeBytes(result, nullptr, 0, room);
  if (!WaitFor(POLLIN, timeout)) return interrupted_ ? qwi_error::kInterrupt : 0;
  ssize_t n;
  do {
    n = recv(descriptor, result + 16, size_t(most), MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  receiveRaised = false;
  if (n <= 0) {
    lastError = n < 0 ? errno : 0;
    return XArrayMakeBytes(result, nullptr, 0, room);
  }
  return XArrayMakeBytes(result, result + 16, uint32_t(n), room);
}

void QwiSocket::Poll() {
  if (descriptor < 0) return;
  const bool listening = state == qwi_socket::kListening;
  const bool connected = state == qwi_socket::kConnected;
  if (!(listening && !connectRequestRaised) && !(connected && !receiveRaised)) return;
  pollfd entry{descriptor, POLLIN, 0};
  if (poll(&entry, 1, 0) <= 0) return;
  if (listening) {
    if (QwiFireEvent(this, qwi_socket::kOnConnectRequest) == qwi::kQueued)
      connectRequestRaised = true;
    return;
  }
  uint8_t byte = 0;
  ssize_t n;
  do {
    n = recv(descriptor, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return;
  if (n <= 0) {
    // The peer closed (0) or reset the connection: either way nothing more
    // will come, and the object is told once.
    if (n < 0) lastError = errno;
    QwiFireEvent(this, qwi_socket::kOnDisconnect);
    CloseDescriptor();
    state = qwi_socket::kNone;
    return;
  }
  if (QwiFireEvent(this, qwi_socket::kOnReceive) == qwi::kQueued) receiveRaised = true;
}

void QwiSocketPoll(QwiSystem* system) {
  if (system == nullptr) return;
  for (QwiObj* child = system->firstChild; child != nullptr; child = child->nextSibling) {
    if (auto* socket = dynamic_cast<QwiSocket*>(child)) socket->Poll();
  }
}

}  // namespace zelk
