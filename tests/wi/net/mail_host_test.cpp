// The mail objects' host text: server name and port, each object's own
// port when none is given.
#include <gtest/gtest.h>

#include <string>

#include "wi/net/mail_host.h"

namespace zelk {
namespace {

TEST(MailHost, HostTextGivesServerAndPort) {
  struct Case {
    std::string host;
    int32_t defaultPort;
    bool ok;
    std::string name;
    int32_t port;
  };
  const std::string longName(300, 'm');
  const Case cases[] = {
      {"mail.example.org", 25, true, "mail.example.org", 25},
      {"mail.example.org", 110, true, "mail.example.org", 110},
      {"mail.example.org:2525", 25, true, "mail.example.org", 2525},
      {"localhost:65535", 110, true, "localhost", 65535},
      // More than one colon: an IPv6 address, all name.
      {"::1", 25, true, "::1", 25},
      {"mail:", 25, false, "", 0},
      {":25", 25, false, "", 0},
      {"mail:0", 25, false, "", 0},
      {"mail:65536", 25, false, "", 0},
      {"mail:123456", 25, false, "", 0},
      {"mail:+25", 25, false, "", 0},
      {"", 110, false, "", 0},
      // The text is cut to 255 characters before it is read.
      {longName + ":25", 110, true, longName.substr(0, 255), 110},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.host.substr(0, 40));
    std::string name;
    int32_t port = -1;
    ASSERT_EQ(SplitMailHost(c.host, c.defaultPort, name, port), c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(name, c.name);
    EXPECT_EQ(port, c.port);
  }
}

}  // namespace
}  // namespace zelk
