// A hostile client answering the interpreter server's file requests: the
// server's workspace files and native files of a session on the client's
// disc make their requests, and the client answers each with what the
// bytes say: items of any kind or none, blocks of any length (longer than
// asked for, longer than a piece), counts and statuses of any value, error
// replies and attention bits.  Whatever comes, the server copies no more
// than it made room for (every buffer is exactly its size, with guard
// bytes after it), and each operation ends with a result of its own.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "host/exchange_arrays.h"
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

// Every operation of the session's files, each against whatever comes.
void Operations(zelk::ServerTask& task, zelk::ClientHostServices& services) {
  using zelk::ClientHostServices;
  task.ClientHost();
  zelk::ClientWorkspaceFiles files(task, services, [] { return zelk::LibraryFolders{}; });
  zelk::ClientNativeHost native(services, [&] { return files.Folders(); }, 0);
  int32_t error = 0;
  constexpr size_t kLarge = ClientHostServices::kLargestPiece + 100;

  {
    Guarded buffer(kLarge);
    uint64_t got = 0;
    services.ReadClientFile(1, kLarge, buffer.data(), got);
    if (got > kLarge) std::abort();
    buffer.Check(kLarge);
  }
  {
    Guarded buffer(30);
    uint64_t got = 0;
    services.LoadClientWorkspace("W", 30, buffer.data(), got);
    if (got > 30) std::abort();
    buffer.Check(30);
    files.ProbeWhole("/client/lib0/W", 30, buffer.data(), error);
    buffer.Check(30);
  }
  static const std::vector<uint8_t> data(kLarge, 'd');
  const std::span<const uint8_t> piece(data);
  const std::span<const uint8_t> pieces[] = {piece};
  files.SaveWhole("/client/lib0/W", pieces, error);
  files.WholeSize("/client/lib0/W", error);
  files.DeleteWhole("/client/lib0/W", error);
  files.WorkspaceNames("/client/lib0", 0);
  {
    Guarded buffer(64);
    files.FolderMatrix("/client/lib0", buffer.data(), 64);
    buffer.Check(64);
  }
  files.ErrorText(error);

  native.PathExists("/client/lib0/f", error);
  const int d = native.OpenExisting("/client/lib0/f", 2, error);
  native.CreateTruncate("/client/lib0/g", 0644, error);
  native.Seek(d, 0, 2, error);
  {
    Guarded buffer(kLarge);
    const int64_t n = native.Read(d, buffer.data(), kLarge, error);
    if (n > int64_t(kLarge)) std::abort();
    buffer.Check(kLarge);
  }
  {
    Guarded buffer(3);
    const int64_t n = native.Read(d, buffer.data(), 3, error);
    if (n > 3) std::abort();
    buffer.Check(3);
  }
  native.Write(d, data.data(), data.size(), error);
  native.ResizeOpen(d, 10, 20, error);
  native.Truncate(d, 5, error);
  native.Rename("/client/lib0/f", "/client/lib0/h", error);
  native.Remove("/client/lib0/h", error);
  {
    uint8_t type[4] = {}, creator[4] = {};
    native.GetTypeCreatorInternal("/client/lib0/h", type, creator, error);
    zelk::FileTypeCreator codes{};
    native.GetTypeCreator("/client/lib0/h", codes, error);
    native.SetTypeCreator("/client/lib0/h", type, nullptr, error);
  }
  {
    const int32_t arguments[4] = {1, 0, 10, 0};
    std::string message;
    native.Lock(d, arguments, message, error);
  }
  native.Close(d, error);
  native.ErrorText(error);
  std::string name;
  services.NextClientLibraryEntry('A', name);
  services.GetClientErrorText();

  // The component files: every read is exactly its size, whatever the
  // client answers.
  zelk::ClientComponentFiles components(services, [&] { return files.Folders(); }, 0, nullptr,
                                       zelk::HostFileTiming{2, 0, 0});
  components.CreateFile("/client/lib0/c.aqf", error);
  zelk::HostFileRef shared = zelk::kNoFile, exclusive = zelk::kNoFile, reading = zelk::kNoFile;
  components.OpenFileReadWrite("/client/lib0/c.aqf", false, shared, error);
  components.OpenFileReadWrite("/client/lib0/c.aqf", true, exclusive, error);
  components.OpenFileRead("/client/lib0/c.aqf", reading, error);
  for (zelk::HostFileRef ref : {shared, exclusive, reading}) {
    {
      Guarded buffer(kLarge);
      components.ReadAt(ref, 40, buffer.data(), kLarge, error);
      buffer.Check(kLarge);
    }
    components.WriteAt(ref, 8, data.data(), data.size(), error);
    components.FileSize(ref, error);
    components.LockFile(ref, 0, error);
    components.UnlockFile(ref, error);
    components.SameFile(ref, shared);
  }
  components.RenameFile("/client/lib0/c.aqf", "/client/lib0/d.aqf", error);
  components.ListComponentFolder("/client/lib0");
  for (zelk::HostFileRef* ref : {&shared, &exclusive, &reading}) components.CloseFile(*ref, error);
  components.DeleteFile("/client/lib0/d.aqf", error);
  components.ErrorText(error);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 4000) return 0;
  zelk::LinkStream serverEnd, clientEnd;
  if (!zelk::test::MakeSecuredPair(serverEnd, clientEnd)) return 0;
  auto ws = zelk::test::MakeClearWorkspace(size_t(1) << 20);
  zelk::APLLink client(std::move(clientEnd)), server(std::move(serverEnd));
  client.SetPartTimeout(1000);
  server.SetPartTimeout(1000);
  std::atomic<bool> done{false};
  {
    zelk::ServerTask task(*ws, server, 0);
    zelk::ClientHostServices services(task);
    std::thread worker([&] {
      try {
        Operations(task, services);
      } catch (const zelk::LinkFailure&) {
      } catch (const zelk::EndSession&) {
      }
      done = true;
    });
    Bytes in(data, size);
    int replies = 0;
    while (true) {
      pollfd p{client.Socket(), POLLIN, 0};
      if (!client.Buffered() && poll(&p, 1, 5) <= 0) {
        if (done) break;
        continue;
      }
      try {
        const zelk::LinkHeader& h = client.Receive(1000);
        if (h.code == zelk::link_code::kClientInformation) {
          AnswerClientInformation(client);
        } else if (replies++ < kMostReplies && !in.Empty()) {
          Answer(client, in);
        } else {
          client.StartReply();
          client.SendError(zelk::kLinkNotServed);
          client.RetireReply();
        }
      } catch (const zelk::LinkFailure&) {
        break;
      }
    }
    // A server still waiting for a reply finds the link gone.
    if (!done) client.Close();
    worker.join();
  }
  return 0;
}
