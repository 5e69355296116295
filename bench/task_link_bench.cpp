// The task link beside plain sockets doing the same work on loopback: a
// request and its reply through two links (over TLS, as every link runs)
// against a plain TCP ping-pong of the same byte counts; and 100,000 lines of output from an interpreter
// server reaching a client against the same lines from the terminal's own
// local task (each run includes starting the program).
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "link/apl_link.h"
#include "link/link_key.h"
#include "link/link_test_support.h"
#include "support/secured_link_pair.h"

extern char** environ;

namespace zelk {
namespace {

// A connected loopback TCP pair (no Nagle delay on either end).
void TcpPair(int& a, int& b) {
  std::string error;
  int port = 0;
  const int listener = ListenLinkSocket("127.0.0.1", 0, port, error);
  a = ConnectLinkSocket("127.0.0.1", port, 5000, error);
  b = accept(listener, nullptr, nullptr);
  const int one = 1;
  setsockopt(b, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  close(listener);
}

void ReadAll(int fd, uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t r = recv(fd, p, n, 0);
    if (r <= 0) return;
    p += r;
    n -= size_t(r);
  }
}

void WriteAll(int fd, const uint8_t* p, size_t n) {
  while (n > 0) {
    const ssize_t w = send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return;
    p += w;
    n -= size_t(w);
  }
}

// An output request of `bytes` characters and its one-integer reply.
void BM_LinkRoundTrip(benchmark::State& state) {
  const size_t bytes = size_t(state.range(0));
  int a, b;
  TcpPair(a, b);
  LinkStream serverEnd, clientEnd;
  if (!test::SecureConnectedPair(b, a, serverEnd, clientEnd)) state.SkipWithError("no handshake");
  APLLink client(std::move(clientEnd)), server(std::move(serverEnd));
  std::thread peer([&] {
    try {
      for (;;) {
        server.Receive();
        server.StartReply();
        server.AddInt(-1);
        server.Send();
        server.RetireReply();
      }
    } catch (const LinkFailure&) {
    }
  });
  const std::string text(bytes, 'x');
  for (auto _ : state) {
    client.StartRequest(link_code::kOutput);
    client.AddString(text);
    client.AddInt(0);
    client.Transact();
    benchmark::DoNotOptimize(client.GetInt(0));
  }
  client.Close();
  peer.join();
}
BENCHMARK(BM_LinkRoundTrip)->Arg(64)->Arg(512)->Arg(65536);

// The same bytes each way as plain writes and reads.
void BM_PlainTcpPingPong(benchmark::State& state) {
  const size_t request = 32 + LinkItemBytes(size_t(state.range(0)) + 1) + 24, reply = 32 + 24;
  int a, b;
  TcpPair(a, b);
  std::thread peer([&] {
    std::vector<uint8_t> in(request), out(reply);
    for (;;) {
      size_t got = 0;
      while (got < request) {
        const ssize_t r = recv(b, in.data() + got, request - got, 0);
        if (r <= 0) return;
        got += size_t(r);
      }
      WriteAll(b, out.data(), reply);
    }
  });
  std::vector<uint8_t> out(request, 'x'), in(reply);
  for (auto _ : state) {
    WriteAll(a, out.data(), request);
    ReadAll(a, in.data(), reply);
    benchmark::DoNotOptimize(in[0]);
  }
  shutdown(a, SHUT_RDWR);
  close(a);
  peer.join();
  close(b);
}
BENCHMARK(BM_PlainTcpPingPong)->Arg(64)->Arg(512)->Arg(65536);

// Monadic ⍪ ravels here: the lines are a one-column matrix.
constexpr const char* kLinesExpression = "(100000 1)⍴⍳100000";

void RemoteSession(benchmark::State& state, const char* expression) {
  test::ServerProcess server;
  for (auto _ : state) {
    test::LinkClient client(server.port(), server.Key());
    client.lines = {expression, ")OFF"};
    // Counted, not kept, as the local run's output is.
    client.keepOutput = false;
    client.RunSession();
    benchmark::DoNotOptimize(client.outputBytes);
  }
}
void BM_RemoteTaskLines(benchmark::State& state) { RemoteSession(state, kLinesExpression); }
BENCHMARK(BM_RemoteTaskLines)->Unit(benchmark::kMillisecond)->Iterations(3);
void BM_RemoteTaskStart(benchmark::State& state) { RemoteSession(state, "1"); }
BENCHMARK(BM_RemoteTaskStart)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LocalTaskLines(benchmark::State& state) {
  for (auto _ : state) {
    int in[2], out[2];
    if (pipe(in) != 0 || pipe(out) != 0) state.SkipWithError("no pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    char program[] = ZELK_BINARY;
    char noecho[] = "-noecho";
    char* argv[] = {program, noecho, nullptr};
    pid_t pid = -1;
    posix_spawn(&pid, ZELK_BINARY, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(in[0]);
    close(out[1]);
    const std::string input = std::string(kLinesExpression) + "\n)OFF\n";
    WriteAll(in[1], reinterpret_cast<const uint8_t*>(input.data()), input.size());
    close(in[1]);
    size_t total = 0;
    char buffer[65536];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) total += size_t(n);
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    benchmark::DoNotOptimize(total);
  }
}
BENCHMARK(BM_LocalTaskLines)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zelk
