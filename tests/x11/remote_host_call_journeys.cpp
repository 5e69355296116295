// A shell command asked for by an interpreter server, run on this machine
// only when the user says so: with the setting server_host_calls at "ask",
// a child session on a server of the test's own (loopback, ended by its
// PID) runs )HOST, and the box that names the command is answered with a
// real click, No and then Yes.
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "link/link_key.h"
#include "link/link_test_support.h"
#include "x11/journey.h"

namespace zelk::journey {
namespace {

// The server's key where the application looks for it, as a user copies
// the key file.
bool GiveKey(const App& app, const test::ServerProcess& server) {
  const std::string folder = app.Home() + "/config/ZELK";
  std::filesystem::create_directories(folder);
  const std::string path = folder + "/" + kLinkKeyFileName;
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  if (fd < 0) return false;
  const std::string text = LinkKeyText(server.Key()) + "\n";
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  return written;
}

// Opens a child session on the server as a user types it in the first
// session; answers the child's window title, empty when it did not come to
// the front with a clear workspace.
std::string OpenChild(App& app, const test::ServerProcess& server) {
  if (!GiveKey(app, server)) return "";
  const std::string first = app.ActiveTitle();
  app.TypeLine("'T' ⎕WI 'New' 'APL' ('host' '127.0.0.1') ('port' " + std::to_string(server.port()) + ")");
  app.TypeLine("'T' ⎕WI 'open'");
  std::string child;
  app.WaitFor([&] {
    for (const WindowRow& row : app.Windows())
      if (row.active && row.title.find("Session") != std::string::npos && row.title.find("Session 1") == std::string::npos &&
          row.title != "ZELK Session") {
        child = row.title;
        return true;
      }
    return false;
  }, 15000);
  if (child.empty()) return "";
  const bool cleared =
      app.WaitFor([&] { return app.Ask("sessionof " + child).find("CLEAR WS") != std::string::npos; }, 10000);
  return cleared ? child : "";
}

TEST(RemoteHostCallJourney, TheUserAnswersTheServersShellCommand) {
  test::ServerProcess server;
  App app("*server_host_calls: ask\n");
  ASSERT_TRUE(app.Started()) << app.Errors();
  const std::string child = OpenChild(app, server);
  ASSERT_NE(child, "") << app.ActiveTitle() << "\n" << app.SessionText() << server.ErrorText() << app.Errors();
  auto childText = [&] { return app.Ask("sessionof " + child); };
  const std::string marker = app.Home() + "/ran";

  app.TypeLine(")HOST touch " + marker);
  ASSERT_TRUE(app.WaitForActive("ZELK Warning", 10000)) << app.ActiveTitle() << "\n" << childText();
  app.Screenshot("asked");
  ASSERT_TRUE(app.ClickControl("ZELK Warning", "No"));
  ASSERT_TRUE(app.WaitFor([&] { return childText().find("Refused by the client") != std::string::npos; }))
      << childText();
  EXPECT_FALSE(std::filesystem::exists(marker));

  ASSERT_TRUE(app.WaitForActive(child)) << app.ActiveTitle();
  app.TypeLine(")HOST touch " + marker);
  ASSERT_TRUE(app.WaitForActive("ZELK Warning", 10000)) << app.ActiveTitle() << "\n" << childText();
  ASSERT_TRUE(app.ClickControl("ZELK Warning", "Yes"));
  EXPECT_TRUE(app.WaitFor([&] { return std::filesystem::exists(marker); })) << childText();
  ASSERT_TRUE(app.WaitForActive(child)) << app.ActiveTitle();
  app.Screenshot("allowed");
  EXPECT_TRUE(app.Running()) << app.Errors();
}

}  // namespace
}  // namespace zelk::journey
