// APLLink: one task carried between two processes over a TCP connection.
// The client holds the task's windows, the interpreter server its
// interpreter; both ends use this class.  A link builds one outgoing message
// at a time from typed items and reads one incoming message at a time.
// Every byte goes through the connection's TLS session (link_tls.h): a link
// is only ever made on a connection whose handshake proved the key.
//
// A message is a 32-byte header and its items back to back, each a 16-byte
// item header and its data.  Senders write little-endian; a message marked
// big-endian is turned round on receipt.  Everything a peer sends is
// checked before it is used: the message size against a limit, every item
// header against the payload, strings for their NUL, blocks for their
// count, exchange arrays whole (lengths, shapes, nested offsets).  A message
// that fails a check is a protocol failure, not something to guess at.
//
// Every failure throws LinkFailure, naming the link.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "link/link_tls.h"

namespace zelk {

class APLLink;

// A byte buffer whose bytes are not cleared when it is made or grown: the
// link writes every byte before it reads or sends it, and clearing its
// standing megabytes would cost more than a short session's traffic.
template <typename T>
struct UnclearedAllocator : std::allocator<T> {
  template <typename U>
  struct rebind {
    using other = UnclearedAllocator<U>;
  };
  UnclearedAllocator() = default;
  template <typename U>
  UnclearedAllocator(const UnclearedAllocator<U>&) noexcept {}
  template <typename U>
  void construct(U* p) noexcept {
    ::new (static_cast<void*>(p)) U;
  }
  template <typename U, typename... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
using LinkBuffer = std::vector<uint8_t, UnclearedAllocator<uint8_t>>;

// A failure of a link: lost connection, time-out, protocol error.
struct LinkFailure : std::runtime_error {
  LinkFailure(const APLLink* l, const std::string& why) : std::runtime_error(why), link(l) {}
  const APLLink* link;
};

namespace link_item {
inline constexpr uint32_t kInteger = 0, kDouble = 1, kString = 2, kArray = 3, kHandle = 4,
                          kBlock = 5, kNull = 6;
inline constexpr uint32_t kHeaderBytes = 16;
inline constexpr uint32_t kSmallestBytes = 24;
}  // namespace link_item

namespace link_code {
inline constexpr uint16_t kSetWorkspaceSize = 1000, kGetWorkspaceSize = 1001,
                          kBeginSession = 1002, kEndSession = 1003, kInputLine = 1004,
                          kWorkspaceHasContents = 1005, kGetState = 1006, kGetPrintWidth = 1007,
                          kSetPrintWidth = 1008, kGetIndexOrigin = 1009, kGetTimeFormat = 1010,
                          kIsSIDamaged = 1031, kGetSIText = 1032,
                          kAttention = 1036, kEditDone = 1037, kSaveAsExecutable = 1038;
inline constexpr uint16_t kServerEndSession = 2000, kClientInformation = 2001, kReadKey = 2002,
                          kGetCurrentLine = 2003, kReadLine = 2004, kOutput = 2005,
                          kSessionControl = 2006, kSetCursor = 2007, kGetCursorInfo = 2008,
                          kWorkspaceRenamed = 2009, kRequestEdit = 2010, kErrorOutput = 2013,
                          kNotifyStopped = 2021;
// The server's window work that the client does: charts, the program's
// windowing objects, function keys and session printing.
inline constexpr uint16_t kRequestChart = 2011, kOpenPendingWIObject = 2012, kSetFunctionKey = 2014,
                          kGetFunctionKey = 2015, kWISet = 2016, kWIGet = 2017,
                          kWIEventService = 2018, kWIObjectVisible = 2019,
                          kWICurrentEventObject = 2020, kSessionPrint = 2022;
// The client's windows asking about the server's workspace.
inline constexpr uint16_t kCountNames = 1011, kListNames = 1012, kGetDefinition = 1013,
                          kFixDefinition = 1014, kCountSymbols = 1015, kBeginSymbols = 1016,
                          kEndSymbols = 1017, kNextSymbol = 1018, kFindSymbol = 1019,
                          kGetSymbolName = 1020, kGetNameClass = 1021, kGetValueFlags = 1022,
                          kIsChartable = 1023, kHasLatentExpression = 1024,
                          kGetMountEntryWidth = 1025, kGetMountTable = 1026, kSetMountTable = 1027,
                          kGetExternalDeclaration = 1028, kGetStopLines = 1029, kSetStopLine = 1030,
                          kFetchVariable = 1033, kGetVariableValue = 1034, kGetVariableType = 1035;
inline constexpr uint16_t kReply = 3000, kErrorReply = 3001;
inline constexpr uint16_t kFirstClientRequest = 1000, kLastClientRequest = 1039;
inline constexpr uint16_t kFirstServerRequest = 2000, kLastServerRequest = 2054;
}  // namespace link_code

// The NONCE ERROR status of an error reply to a code the receiver does not
// serve.
inline constexpr uint32_t kLinkNotServed = 24;

struct LinkHeader {
  uint32_t reserved;
  uint32_t payloadLength;
  uint8_t byteOrder;  // 0 little-endian, else big-endian
  uint8_t format;     // 4
  uint8_t reserved2;
  uint8_t flags;  // bit 0: attention
  uint16_t code;
  uint16_t itemCount;
  uint32_t status;
  uint8_t reserved3[12];
};
static_assert(sizeof(LinkHeader) == 32);

// The bytes an item of n data bytes takes, header included.
constexpr uint64_t LinkItemBytes(uint64_t n) {
  return n <= 8 ? link_item::kSmallestBytes : ((n - 1) & ~uint64_t(7)) + link_item::kSmallestBytes;
}

class APLLink {
 public:
  static constexpr uint32_t kStandingBytes = 0x102000;
  static constexpr uint32_t kHeaderBytes = 32;
  // No message from a peer may be longer than this: a header claiming
  // more is a protocol failure, not an allocation.
  static constexpr uint32_t kDefaultLargestMessage = 64u << 20;
  // Once a message has begun, its remaining bytes must arrive within this
  // many milliseconds; a write must complete within it too.
  static constexpr int kDefaultPartTimeoutMs = 30000;

  // A link on a secured connection (taken over: the link closes it), or
  // on none until Adopt.
  APLLink();
  explicit APLLink(LinkStream stream);
  virtual ~APLLink();
  APLLink(const APLLink&) = delete;
  APLLink& operator=(const APLLink&) = delete;

  // The descriptor to wait on for the peer's next bytes (-1 when
  // unconnected); they are read only through the link.
  int Socket() const { return stream_.Socket(); }
  // Takes over a secured connection (one held before is closed).
  void Adopt(LinkStream stream);
  // Shuts the connection down both ways and closes it; the link is then
  // unconnected.  Safe to call more than once.
  void Close();
  // Why the link last failed, as a log tells it: how the connection
  // ended (closed, broken, or a record that did not verify), or what was
  // wrong with a message.  Empty while it has not failed.
  const std::string& FailureReason() const { return failureReason_; }
  void SetLargestMessage(uint32_t bytes) { largestMessage_ = bytes; }
  void SetPartTimeout(int milliseconds) { partTimeoutMs_ = milliseconds; }

  // --- building and sending ---
  void StartRequest(uint16_t code, uint64_t sizeHint = 0);
  void StartReply(uint64_t sizeHint = 0) { StartRequest(link_code::kReply, sizeHint); }
  // Kinds 0 to 4: the value at `value` (an int32, a double, a NUL-terminated
  // string, an exchange array of its own length word); null appends a null.
  void AddItem(uint32_t kind, const void* value);
  void AddInt(int32_t v) { AddItem(link_item::kInteger, &v); }
  void AddHandle(int32_t v) { AddItem(link_item::kHandle, &v); }
  void AddDouble(double v) { AddItem(link_item::kDouble, &v); }
  void AddString(const std::string& s);
  void AddBlock(const void* data, uint32_t length);
  void Send();
  // Keeps the message built to go with the next one sent: queued messages
  // go, in order, with the next Send, before any wait for a message, or at
  // SendQueued, in one write.
  void Queue();
  void SendQueued();
  void SendError(uint32_t status);
  void RetireReply();
  // The client's interrupt: rides on an open reply, else goes at once as a
  // header-only attention message.
  void SendAttention();

  // --- receiving ---
  // Waits at most `timeoutMs` for a message to begin (negative: without a
  // limit); then the whole message must follow within the part time-out.
  // Attention messages are swallowed and marked on the next message.
  const LinkHeader& Receive(int timeoutMs = -1);
  const LinkHeader& Transact(int timeoutMs = -1) {
    Send();
    return Receive(timeoutMs);
  }
  // Whether the peer has asked for attention (server end), without waiting.
  bool PollAttention();
  // Takes an attention message that has come, without waiting and without
  // taking anything else: false when none is the next thing to read (what
  // has come stays for the next Receive).  A client waiting for its user
  // hears a server that is told to end this way.
  bool TakeWaitingAttention();
  // Whether bytes of a message wait to be received, without waiting.
  bool MessageWaiting() const;
  // Whether received bytes wait in the link's own buffer or in its TLS
  // session.  A wait for the next message looks here first: the socket
  // alone would not show them.
  bool Buffered() const { return inboxAt_ < inboxEnd_ || stream_.Pending(); }
  bool AttentionFlag() const { return (received().flags & 1) != 0; }
  const LinkHeader& received() const {
    return *reinterpret_cast<const LinkHeader*>(receive_.data());
  }
  uint16_t ItemCount() const { return received().itemCount; }
  uint32_t ItemKind(uint32_t index) const;

  int32_t GetInt(uint32_t index) const;
  double GetDouble(uint32_t index) const;
  // The text of a string item (nullptr for a null item) and its length.
  const char* GetString(uint32_t index, uint32_t* length = nullptr) const;
  const uint8_t* GetBlock(uint32_t index, uint32_t& count) const;
  // The exchange array of an array item (nullptr for a null item) and its
  // length.
  const uint8_t* GetArray(uint32_t index, uint32_t* length = nullptr) const;
  // 0 after copying; 4 when it is longer than `capacity`; 28 for a null.
  int CopyArrayItem(uint32_t index, uint8_t* buffer, uint64_t capacity) const;
  int CopyBlockItem(uint32_t index, uint8_t* buffer, uint64_t capacity) const;

  // Whether the last message received used an enlarged buffer (for tests).
  bool ReceiveBufferEnlarged() const { return receive_.size() > kStandingBytes; }
  // Sends bytes as they stand, a message as a foreign or hostile peer
  // builds it, or part of one (for tests).
  void SendRaw(const std::vector<uint8_t>& bytes) { WriteFully(bytes.data(), bytes.size()); }
  // The bytes of the message being built, header and items (for tests).
  std::vector<uint8_t> SendBuffer() const {
    const auto end = send_.begin() + kHeaderBytes +
                     reinterpret_cast<const LinkHeader*>(send_.data())->payloadLength;
    return std::vector<uint8_t>(send_.begin(), end);
  }

  // --- checking received bytes (also the fuzz target's entry) ---
  // Converts a message of `bytes` bytes (header included, exactly its
  // header's size) to this machine's order when it is marked big-endian,
  // and checks every item.  Returns an empty string when it is sound, else
  // what is wrong; `offsets` receives each item's offset.
  static std::string CheckMessage(uint8_t* message, uint64_t bytes,
                                  std::vector<uint32_t>& offsets);
  // Turns a header round when its byte-order byte is set.
  static void SwapHeader(LinkHeader& header);

 private:
  [[noreturn]] void Fail(const std::string& why) const;
  // The connection has ended under the link: the failure says it was lost,
  // and the reason how.
  [[noreturn]] void Lost() const;
  void AppendItem(uint32_t kind, uint32_t count, const void* data, uint64_t dataBytes);
  // Reads exactly n bytes at p; the first byte waits at most firstTimeoutMs.
  void ReadFully(uint8_t* p, size_t n, int firstTimeoutMs);
  void WriteFully(const uint8_t* p, size_t n);
  const uint8_t* Item(uint32_t index, uint32_t kind, bool nullAllowed) const;
  LinkHeader& sending() { return *reinterpret_cast<LinkHeader*>(send_.data()); }

  LinkStream stream_;
  // Bytes read from the connection ahead of what a read asked for: one read
  // takes whatever has arrived, on a busy link several messages at once.
  LinkBuffer inbox_;
  size_t inboxAt_ = 0, inboxEnd_ = 0;
  LinkBuffer receive_;
  LinkBuffer send_;
  std::vector<uint8_t> outbox_;
  std::vector<uint32_t> itemOffsets_;
  bool attentionSeen_ = false;
  mutable std::string failureReason_;
  uint32_t largestMessage_ = kDefaultLargestMessage;
  int partTimeoutMs_ = kDefaultPartTimeoutMs;
};

}  // namespace zelk
