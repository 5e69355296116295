// A hostile client answering the interpreter server's file requests: the
// server's workspace files and native files of a session on the client's
// disc make their requests, and the client answers each with what the
// bytes say: items of any kind or none, blocks of any length (longer than
// asked for, longer than a piece), counts and statuses of any value, error
// replies and attention bits.  Whatever comes, the server copies no more
// than it made room for (every buffer is exactly its size, with guard
// bytes after it), and each operation ends with a result of its own.  The
// connection and the workspace are made once and serve input after input.
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/exchange/exchange_arrays.h"
#include "interpreter/engine/recovery.h"
#include "link/apl_link.h"
#include "server/client_component_files.h"
#include "server/client_host_services.h"
#include "server/client_native_host.h"
#include "server/server_host_files.h"
#include "server/server_task.h"
#include "support/secured_link_pair.h"
#include "support/test_workspace.h"

namespace {

constexpr uint8_t kGuard = 0xEE;
constexpr size_t kGuardBytes = 16;
// Replies answered from the bytes; later requests get an error reply.
constexpr int kMostReplies = 400;

class Bytes {
 public:
  Bytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool Empty() const { return at_ >= size_; }
  uint8_t Next8() { return at_ < size_ ? data_[at_++] : 0; }
  uint32_t Next32() {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = v << 8 | Next8();
    return v;
  }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
};

// A buffer of `n` bytes with guard bytes after it, which nothing may
// touch.  The megabyte ones are made once and kept: making and clearing
// them for every input would cost more than the input's requests.
struct Guarded {
  std::vector<uint8_t>& bytes;
  size_t n;
  static std::vector<uint8_t>& Kept(size_t n) {
    static std::vector<std::vector<uint8_t>> kept;
    for (std::vector<uint8_t>& b : kept)
      if (b.size() == n + kGuardBytes) return b;
    return kept.emplace_back(n + kGuardBytes);
  }
  explicit Guarded(size_t size) : bytes(Kept(size)), n(size) {
    std::memset(bytes.data() + n, kGuard, kGuardBytes);
  }
  uint8_t* data() { return bytes.data(); }
  void Check(size_t) const {
    for (size_t i = n; i < bytes.size(); ++i)
      if (bytes[i] != kGuard) std::abort();
  }
};

int32_t Number(Bytes& in) {
  static constexpr int32_t kInteresting[] = {0, 1, 3, 5, -1, 4, 20, 24, 68, 104, 16, 0x101000, 0x101001,
                                             INT32_MAX, INT32_MIN};
  const uint8_t pick = in.Next8();
  if (pick < 200) return kInteresting[pick % (sizeof kInteresting / sizeof kInteresting[0])];
  return int32_t(in.Next32());
}

uint32_t BlockLength(Bytes& in) {
  static constexpr uint32_t kLengths[] = {0, 1, 4, 16, 17, 20, 30, 100, 0x101000, 0x101001};
  const uint8_t pick = in.Next8();
  if (pick < 200) return kLengths[pick % (sizeof kLengths / sizeof kLengths[0])];
  return in.Next32() % 0x102000;
}

// One reply made of the bytes.
void Answer(zelk::APLLink& client, Bytes& in) {
  client.StartReply();
  const uint8_t shape = in.Next8();
  if (shape % 8 == 7) {
    client.SendError(in.Next32());
    client.RetireReply();
    return;
  }
  const int items = in.Next8() % 6;
  for (int i = 0; i < items; ++i) {
    switch (in.Next8() % 7) {
      case 0: client.AddInt(Number(in)); break;
      case 1: client.AddDouble(double(Number(in))); break;
      case 2: {
        std::string text(in.Next8() % 64, 'a');
        for (char& c : text) c = char(in.Next8() | 1);
        if (in.Next8() % 4 == 0) text += "\r\n";
        client.AddString(text);
        break;
      }
      case 3: {
        uint8_t array[64] = {};
        const uint8_t letters[] = "Hello";
        if (in.Next8() % 2 == 0 && zelk::XArrayMakeBytes(array, letters, 5, sizeof array) == 0)
          client.AddItem(zelk::link_item::kArray, array);
        else
          client.AddItem(zelk::link_item::kArray, nullptr);
        break;
      }
      case 4: client.AddHandle(Number(in)); break;
      case 5: {
        static const std::vector<uint8_t> filler(0x102000, 'b');
        client.AddBlock(filler.data(), BlockLength(in));
        break;
      }
      default: client.AddItem(zelk::link_item::kNull, nullptr); break;
    }
  }
  if (shape & 0x10) client.SendAttention();
  client.Send();
  client.RetireReply();
}

// The client's folders, so that the session's files are the client's.
void AnswerClientInformation(zelk::APLLink& client) {
  client.StartReply();
  for (int i = 0; i < 10; ++i) client.AddString("/client/lib" + std::to_string(i));
  client.AddString("/client/Documents");
  client.AddString("/");
  client.AddString("LINUX");
  client.Send();
  client.RetireReply();
}

constexpr size_t kLarge = zelk::ClientHostServices::kLargestPiece + 100;

// What the server writes: more than a piece, or (the most of the time,
// as moving a megabyte through the connection costs more than the rest of
// an input) a few bytes.
std::span<const uint8_t> written;
std::span<const uint8_t> Written() { return written; }
void ChooseWritten(bool large) {
  static const std::vector<uint8_t> data(kLarge, 'd');
  written = std::span<const uint8_t>(data.data(), large ? kLarge : 100);
}

// The session's hosts of files on the client's disc, made for each input.
struct Hosts {
  Hosts(zelk::ServerTask& task, zelk::ClientHostServices& services)
      : services(services),
        files(task, services, [] { return zelk::LibraryFolders{}; }),
        native(services, [this] { return files.Folders(); }, 0),
        components(services, [this] { return files.Folders(); }, 0, nullptr, zelk::HostFileTiming{2, 0, 0}) {}
  zelk::ClientHostServices& services;
  zelk::ClientWorkspaceFiles files;
  zelk::ClientNativeHost native;
  zelk::ClientComponentFiles components;
  int32_t error = 0;
};

// A native file the client says it opened (a descriptor only the client's
// answer makes).
int OpenNative(Hosts& h) { return h.native.OpenExisting("/client/lib0/f", 2, h.error); }

// A component file tied as the operation's first argument says: shared,
// exclusive, or for reading.
zelk::HostFileRef TieComponentFile(Hosts& h, int how) {
  zelk::HostFileRef ref = zelk::kNoFile;
  if (how == 2)
    h.components.OpenFileRead("/client/lib0/c.aqf", ref, h.error);
  else
    h.components.OpenFileReadWrite("/client/lib0/c.aqf", how == 1, ref, h.error);
  return ref;
}

// Every operation of the session's files, each against whatever comes.  An
// input runs one (its first byte chooses), with what it needs first (a
// descriptor, a tie), or all of them in turn.
using Operation = void (*)(Hosts&);
const Operation kOperations[] = {
    // The workspace files.
    [](Hosts& h) {
      Guarded buffer(kLarge);
      uint64_t got = 0;
      h.services.ReadClientFile(1, kLarge, buffer.data(), got);
      if (got > kLarge) std::abort();
      buffer.Check(kLarge);
    },
    [](Hosts& h) {
      Guarded buffer(30);
      uint64_t got = 0;
      h.services.LoadClientWorkspace("W", 30, buffer.data(), got);
      if (got > 30) std::abort();
      buffer.Check(30);
      h.files.ProbeWhole("/client/lib0/W", 30, buffer.data(), h.error);
      buffer.Check(30);
    },
    [](Hosts& h) {
      const std::span<const uint8_t> pieces[] = {Written()};
      h.files.SaveWhole("/client/lib0/W", pieces, h.error);
    },
    [](Hosts& h) { h.files.WholeSize("/client/lib0/W", h.error); },
    [](Hosts& h) { h.files.DeleteWhole("/client/lib0/W", h.error); },
    [](Hosts& h) { h.files.WorkspaceNames("/client/lib0", 0); },
    [](Hosts& h) {
      Guarded buffer(64);
      h.files.FolderMatrix("/client/lib0", buffer.data(), 64);
      buffer.Check(64);
    },
    [](Hosts& h) { h.files.ErrorText(h.error); },
    // The native files.
    [](Hosts& h) { h.native.PathExists("/client/lib0/f", h.error); },
    [](Hosts& h) { h.native.CreateTruncate("/client/lib0/g", 0644, h.error); },
    [](Hosts& h) { h.native.Seek(OpenNative(h), 0, 2, h.error); },
    [](Hosts& h) {
      const int d = OpenNative(h);
      Guarded buffer(kLarge);
      const int64_t n = h.native.Read(d, buffer.data(), kLarge, h.error);
      if (n > int64_t(kLarge)) std::abort();
      buffer.Check(kLarge);
    },
    [](Hosts& h) {
      const int d = OpenNative(h);
      Guarded buffer(3);
      const int64_t n = h.native.Read(d, buffer.data(), 3, h.error);
      if (n > 3) std::abort();
      buffer.Check(3);
    },
    [](Hosts& h) { h.native.Write(OpenNative(h), Written().data(), Written().size(), h.error); },
    [](Hosts& h) { h.native.ResizeOpen(OpenNative(h), 10, 20, h.error); },
    [](Hosts& h) { h.native.Truncate(OpenNative(h), 5, h.error); },
    [](Hosts& h) { h.native.Rename("/client/lib0/f", "/client/lib0/h", h.error); },
    [](Hosts& h) { h.native.Remove("/client/lib0/h", h.error); },
    [](Hosts& h) {
      uint8_t type[4] = {}, creator[4] = {};
      h.native.GetTypeCreatorInternal("/client/lib0/h", type, creator, h.error);
      zelk::FileTypeCreator codes{};
      h.native.GetTypeCreator("/client/lib0/h", codes, h.error);
      h.native.SetTypeCreator("/client/lib0/h", type, nullptr, h.error);
    },
    [](Hosts& h) {
      const int32_t arguments[4] = {1, 0, 10, 0};
      std::string message;
      h.native.Lock(OpenNative(h), arguments, message, h.error);
    },
    [](Hosts& h) { h.native.Close(OpenNative(h), h.error); },
    [](Hosts& h) { h.native.ErrorText(h.error); },
    [](Hosts& h) {
      std::string name;
      h.services.NextClientLibraryEntry('A', name);
    },
    [](Hosts& h) { h.services.GetClientErrorText(); },
    // The component files: every read is exactly its size.
    [](Hosts& h) { h.components.CreateFile("/client/lib0/c.aqf", h.error); },
    [](Hosts& h) {
      for (int how = 0; how < 3; ++how) {
        const zelk::HostFileRef ref = TieComponentFile(h, how);
        Guarded buffer(kLarge);
        h.components.ReadAt(ref, 40, buffer.data(), kLarge, h.error);
        buffer.Check(kLarge);
      }
    },
    [](Hosts& h) {
      const zelk::HostFileRef ref = TieComponentFile(h, 0);
      h.components.WriteAt(ref, 8, Written().data(), Written().size(), h.error);
    },
    [](Hosts& h) { h.components.FileSize(TieComponentFile(h, 1), h.error); },
    [](Hosts& h) {
      const zelk::HostFileRef ref = TieComponentFile(h, 0);
      h.components.LockFile(ref, 0, h.error);
      h.components.UnlockFile(ref, h.error);
    },
    [](Hosts& h) {
      const zelk::HostFileRef shared = TieComponentFile(h, 0), reading = TieComponentFile(h, 2);
      h.components.SameFile(reading, shared);
    },
    [](Hosts& h) { h.components.RenameFile("/client/lib0/c.aqf", "/client/lib0/d.aqf", h.error); },
    [](Hosts& h) { h.components.ListComponentFolder("/client/lib0"); },
    [](Hosts& h) {
      zelk::HostFileRef ref = TieComponentFile(h, 2);
      h.components.CloseFile(ref, h.error);
    },
    [](Hosts& h) { h.components.DeleteFile("/client/lib0/d.aqf", h.error); },
    [](Hosts& h) { h.components.ErrorText(h.error); },
};
constexpr size_t kOperationCount = sizeof kOperations / sizeof kOperations[0];

// One operation, or (`which` past the last) every one in turn.
void Operations(zelk::ServerTask& task, zelk::ClientHostServices& services, size_t which) {
  task.ClientHost();
  Hosts hosts(task, services);
  if (which < kOperationCount) return kOperations[which](hosts);
  for (Operation operation : kOperations) operation(hosts);
}

// Inputs one workspace serves before a new one takes over.
constexpr int kInputsPerWorkspace = 1000;

// What serves the inputs, made once: both ends of a secured connection,
// the session's workspace, and the client's thread, which answers the
// server's requests for one input at a time while the operations run on
// the fuzzer's own.  A new connection follows an input that left either
// end out of step.
class Serving {
 public:
  Serving() {
    if (pipe2(done_, O_CLOEXEC | O_NONBLOCK) != 0) std::abort();
    Renew();
    std::thread([this] { AnswerInputs(); }).detach();
  }
  zelk::APLLink server;
  std::unique_ptr<zelk::Workspace> ws;
  int inputs = 0;

  // Runs `operations` while the client answers with `replies`: true when
  // both ends are still in step.
  template <typename Operations>
  bool Serve(const uint8_t* replies, size_t size, Operations operations) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      in_ = Bytes(replies, size);
      answering_ = true;
      failed_ = false;
    }
    changed_.notify_all();
    bool failed = false;
    try {
      operations();
    } catch (const zelk::LinkFailure&) {
      failed = true;
    } catch (const zelk::EndSession&) {
      failed = true;
    }
    const char c = 1;
    if (write(done_[1], &c, 1) != 1) std::abort();
    {
      std::unique_lock<std::mutex> hold(lock_);
      changed_.wait(hold, [this] { return !answering_; });
      failed = failed || failed_;
    }
    char sink[16];
    while (read(done_[0], sink, sizeof sink) > 0) {
    }
    // What either end left unread puts the connection out of step.
    if (failed || client_.Buffered() || client_.MessageWaiting() || server.Buffered() || server.MessageWaiting()) {
      Renew();
      return false;
    }
    return true;
  }

 private:
  void Renew() {
    zelk::LinkStream serverEnd, clientEnd;
    if (!zelk::test::MakeSecuredPair(serverEnd, clientEnd)) std::abort();
    client_.Adopt(std::move(clientEnd));
    server.Adopt(std::move(serverEnd));
    client_.SetPartTimeout(1000);
    server.SetPartTimeout(1000);
  }

  // The client's thread: for each input, answers what the server asks
  // until the operations are over.
  void AnswerInputs() {
    for (;;) {
      Bytes in(nullptr, 0);
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [this] { return answering_; });
        in = in_;
      }
      const bool failed = AnswerOneInput(in);
      {
        std::lock_guard<std::mutex> hold(lock_);
        answering_ = false;
        failed_ = failed;
      }
      changed_.notify_all();
    }
  }

  // True when the link failed under the client.
  bool AnswerOneInput(Bytes& in) {
    int replies = 0;
    for (;;) {
      if (!client_.Buffered()) {
        pollfd waits[2] = {{client_.Socket(), POLLIN, 0}, {done_[0], POLLIN, 0}};
        poll(waits, 2, -1);
        // Once the operations are over, nothing more is asked.
        if (waits[1].revents != 0 && (waits[0].revents & POLLIN) == 0) return false;
      }
      try {
        const zelk::LinkHeader& h = client_.Receive(1000);
        if (h.code == zelk::link_code::kClientInformation) {
          AnswerClientInformation(client_);
        } else if (replies++ < kMostReplies && !in.Empty()) {
          Answer(client_, in);
        } else {
          client_.StartReply();
          client_.SendError(zelk::kLinkNotServed);
          client_.RetireReply();
        }
      } catch (const zelk::LinkFailure&) {
        // A server still waiting for a reply finds the link gone.
        client_.Close();
        return true;
      }
    }
  }

  zelk::APLLink client_;
  std::mutex lock_;
  std::condition_variable changed_;
  Bytes in_{nullptr, 0};
  bool answering_ = false, failed_ = false;
  // The word that the operations are over.
  int done_[2] = {-1, -1};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4000) return 0;
  static Serving* const serving = new Serving();
  if (serving->ws == nullptr || ++serving->inputs > kInputsPerWorkspace) {
    serving->ws = zelk::test::MakeClearWorkspace(size_t(1) << 20);
    serving->inputs = 0;
  }
  // The first byte: the operation (its low bits), large writes (its top).
  const size_t which = size > 0 ? (data[0] & 0x7F) % (kOperationCount + 1) : kOperationCount;
  ChooseWritten(size > 0 && (data[0] & 0x80) != 0);
  zelk::ServerTask task(*serving->ws, serving->server, 0);
  zelk::ClientHostServices services(task);
  serving->Serve(data + (size > 0 ? 1 : 0), size - (size > 0 ? 1 : 0),
                 [&] { Operations(task, services, which); });
  return 0;
}
