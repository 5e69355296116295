// The network objects beside plain C++ doing the same work on loopback:
// 10 MB received and sent by a Socket object against a plain recv or send
// loop, and 1,000 HTTP GETs of 1 KB by an HTTPClient object against a
// plain socket client, each from a server thread of this process.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "host/exchange/exchange_arrays.h"
#include "wi/net/qwi_http_client.h"
#include "wi/net/qwi_socket.h"
#include "wi/tasks/qwi_factory.h"

namespace zelk {
namespace {

constexpr size_t kBytes = 10 << 20;
constexpr int kGets = 1000;

class BenchSite : public QwiTaskSite {
 public:
  QwiSystem* WISystem() override { return system; }
  void OpenPendingWIObject() override {}
  void PauseTask(uint32_t) override {}
  bool PollInterrupt() override { return false; }
  bool TakeInterrupt() override { return false; }
  void FlushTaskOutput() override {}
  void SetPendingResult(uint32_t) override {}
  QwiSystem* system = nullptr;
};

int Listener(int& port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  const int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  socklen_t length = sizeof address;
  getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  port = ntohs(address.sin_port);
  listen(fd, 128);
  return fd;
}

int Connect(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(uint16_t(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  return fd;
}

void SendAll(int fd, const char* data, size_t n) {
  while (n > 0) {
    const ssize_t k = send(fd, data, n, MSG_NOSIGNAL);
    if (k <= 0) return;
    data += k;
    n -= size_t(k);
  }
}

void Drain(int fd, size_t n) {
  std::vector<char> buffer(1 << 20);
  while (n > 0) {
    const ssize_t k = recv(fd, buffer.data(), std::min(n, buffer.size()), 0);
    if (k <= 0) return;
    n -= size_t(k);
  }
}

// A Socket object connected to a plain peer descriptor.
struct SocketPair {
  BenchSite site;
  QwiSystem system{&site};
  QwiSocket* object = nullptr;
  int peer = -1;
  SocketPair() {
    site.system = &system;
    int port = 0;
    const int listener = Listener(port);
    static const uint8_t kClass[] = {0, 0, 0, 0, 24, 0, 0, 0, 11, 0, 4, 0, 6, 0, 0, 0,
                                     0, 0, 0, 0, 0, 0, 0, 0};
    std::vector<uint8_t> className(kClass, kClass + sizeof kClass);
    const char* name = "Socket";
    for (int k = 0; k < 6; ++k) className[16 + k] = HostToInternalChar(uint8_t(name[k]));
    QwiCreateObject(&system, "S", {}, QwiArg{className.data(), className.size()});
    object = dynamic_cast<QwiSocket*>(QwiFindObjectIn(&system, "S", {}));
    object->descriptor = Connect(port);
    object->state = qwi_socket::kConnected;
    peer = accept(listener, nullptr, nullptr);
    close(listener);
  }
  ~SocketPair() {
    close(peer);
    system.Destroy();
  }
};

constexpr int kReceive = 346, kSend = 277, kGet = 347;

void BM_SocketObjectReceives10MB(benchmark::State& state) {
  SocketPair pair;
  const std::string data(kBytes, 'z');
  std::vector<uint8_t> result(1 << 20);
  for (auto _ : state) {
    std::thread sender([&] { SendAll(pair.peer, data.data(), data.size()); });
    size_t got = 0;
    while (got < kBytes) {
      pair.object->Get(kReceive, result.data(), int64_t(result.size()));
      uint32_t n;
      std::memcpy(&n, result.data() + 12, 4);
      got += n;
    }
    sender.join();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_SocketObjectReceives10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainReceives10MB(benchmark::State& state) {
  SocketPair pair;
  const std::string data(kBytes, 'z');
  for (auto _ : state) {
    std::thread sender([&] { SendAll(pair.peer, data.data(), data.size()); });
    Drain(pair.object->descriptor, kBytes);
    sender.join();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_PlainReceives10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SocketObjectSends10MB(benchmark::State& state) {
  SocketPair pair;
  std::vector<uint8_t> argument(16 + kBytes, 'z');
  const uint32_t words[4] = {0, uint32_t(argument.size()), 0x4000B, uint32_t(kBytes)};
  std::memcpy(argument.data(), words, 16);
  for (auto _ : state) {
    std::thread sink([&] { Drain(pair.peer, kBytes); });
    pair.object->Set(kSend, QwiArg{argument.data(), argument.size()});
    sink.join();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_SocketObjectSends10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainSends10MB(benchmark::State& state) {
  SocketPair pair;
  const std::string data(kBytes, 'z');
  for (auto _ : state) {
    std::thread sink([&] { Drain(pair.peer, kBytes); });
    SendAll(pair.object->descriptor, data.data(), data.size());
    sink.join();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kBytes));
}
BENCHMARK(BM_PlainSends10MB)->Unit(benchmark::kMillisecond)->UseRealTime();

// A server thread answering every request with 1 KB of text and closing.
struct PageServer {
  int port = 0;
  int listener = -1;
  std::atomic<bool> stop{false};
  std::thread thread;
  PageServer() {
    listener = Listener(port);
    thread = std::thread([this] {
      const std::string page = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 1024\r\n\r\n" +
                               std::string(1024, 'k');
      std::vector<char> buffer(4096);
      for (;;) {
        const int fd = accept(listener, nullptr, nullptr);
        if (fd < 0 || stop) {
          if (fd >= 0) close(fd);
          return;
        }
        std::string request;
        while (request.find("\r\n\r\n") == std::string::npos) {
          const ssize_t n = recv(fd, buffer.data(), buffer.size(), 0);
          if (n <= 0) break;
          request.append(buffer.data(), size_t(n));
        }
        SendAll(fd, page.data(), page.size());
        close(fd);
      }
    });
  }
  ~PageServer() {
    stop = true;
    close(Connect(port));
    thread.join();
    close(listener);
  }
};

void BM_HTTPClientObject1000Gets(benchmark::State& state) {
  PageServer server;
  BenchSite site;
  QwiSystem system(&site);
  site.system = &system;
  QwiHTTPClient client(&site, &system);
  const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/page";
  std::vector<uint8_t> argument(16 + url.size() + 4, 0);
  const uint32_t words[4] = {0, uint32_t(argument.size()), 0x4000B, uint32_t(url.size())};
  std::memcpy(argument.data(), words, 16);
  for (size_t k = 0; k < url.size(); ++k) argument[16 + k] = HostToInternalChar(uint8_t(url[k]));
  for (auto _ : state) {
    for (int k = 0; k < kGets; ++k) client.Set(kGet, QwiArg{argument.data(), argument.size()});
  }
  system.pendingLargeResult.reset();
}
BENCHMARK(BM_HTTPClientObject1000Gets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_PlainClient1000Gets(benchmark::State& state) {
  PageServer server;
  const std::string request = "GET /page HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
  std::vector<char> buffer(4096);
  for (auto _ : state) {
    for (int k = 0; k < kGets; ++k) {
      const int fd = Connect(server.port);
      SendAll(fd, request.data(), request.size());
      std::string reply;
      for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), 0)) > 0;)
        reply.append(buffer.data(), size_t(n));
      close(fd);
      benchmark::DoNotOptimize(reply);
    }
  }
}
BENCHMARK(BM_PlainClient1000Gets)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace zelk
