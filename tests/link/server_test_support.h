// A server task over a socket pair, the test playing its client at the
// other end.
#pragma once

#include <sys/socket.h>

#include <gtest/gtest.h>

#include "interpreter/engine/image.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/apl_link.h"
#include "server/server_task.h"

namespace zelk::test {

struct ServerOnSocketPair {
  Workspace ws{size_t(1) << 20, InterpreterVocabulary()};
  APLLink client, server;
  ServerTask task{ws, server, 0};
  ServerOnSocketPair() {
    int fds[2];
    EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds), 0);
    client.Adopt(fds[0]);
    server.Adopt(fds[1]);
  }
};

}  // namespace zelk::test
