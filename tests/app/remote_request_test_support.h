// A remote task on one end of a secured socket pair, the test as its
// server on the other: the task serves each request on the test's thread,
// so the test may say anything, in any order, and wait as long as it likes
// between two requests, which no real server can be made to do on cue.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <utility>

#include "app/apl_task_remote.h"
#include "app/front_end.h"
#include "link/apl_link.h"
#include "support/secured_link_pair.h"
#include "support/temporary_folder.h"

namespace zelk::testing {

struct RemoteTaskOnAPair {
  test::TemporaryFolder home;
  FrontEnd frontEnd;
  std::unique_ptr<APLTaskRemote> task;
  std::unique_ptr<APLLink> server;

  // Makes the pair and the task on its client end; called once the front
  // end's settings are as the test wants them.
  void Connect() {
    LinkStream serverEnd, clientEnd;
    EXPECT_TRUE(test::MakeSecuredPair(serverEnd, clientEnd));
    task = std::make_unique<APLTaskRemote>(frontEnd, std::move(clientEnd), "localhost", 0);
    server = std::make_unique<APLLink>(std::move(serverEnd));
  }
  // Sends a request built by `build`, serves it and receives the reply.
  const LinkHeader& Ask(uint16_t code, const std::function<void(APLLink&)>& build) {
    server->StartRequest(code);
    build(*server);
    server->Send();
    const LinkHeader& h = task->Link().Receive(1000);
    task->ServeServerRequest(h);
    return server->Receive(1000);
  }
};

}  // namespace zelk::testing
