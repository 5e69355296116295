// A server task over a secured socket pair, the test playing its client at
// the other end.
#pragma once

#include <gtest/gtest.h>

#include "interpreter/engine/image.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "link/apl_link.h"
#include "server/server_task.h"
#include "support/secured_link_pair.h"

namespace zelk::test {

struct ServerOnSocketPair {
  Workspace ws{size_t(1) << 20, InterpreterVocabulary()};
  APLLink client, server;
  ServerTask task{ws, server, 0};
  ServerOnSocketPair() {
    LinkStream s, c;
    EXPECT_TRUE(MakeSecuredPair(s, c));
    client.Adopt(std::move(c));
    server.Adopt(std::move(s));
  }
};

}  // namespace zelk::test
