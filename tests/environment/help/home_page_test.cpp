// The home page's address (the setting, or the local help contents),
// percent-encoded, refused unless it is a web or file address, and handed
// to xdg-open as one argument.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "environment/help/home_page.h"
#include "host/settings/settings.h"
#include "support/temporary_folder.h"

namespace zelk {
namespace {

TEST(HomePageAddresses, EncodingAndRefusals) {
  struct Case {
    const char* name;
    const char* setting;
    const char* helpFolder;
    const char* address;  // "" refused
  };
  const Case cases[] = {
      {"plain", "https://example.org/zelk", "", "https://example.org/zelk"},
      {"query and fragment kept", "https://x.org/a?b=1&c=2#top", "", "https://x.org/a?b=1&c=2#top"},
      {"blanks and quotes escaped", "https://x.org/a b\"c", "", "https://x.org/a%20b%22c"},
      {"an escape kept, a bare % escaped", "https://x.org/%41%zz", "", "https://x.org/%41%25zz"},
      {"non-ASCII bytes", "https://x.org/\xC3\xA9", "", "https://x.org/%C3%A9"},
      {"a shell's characters go as data", "https://x.org/;$(rm -rf ~)`x`", "",
       "https://x.org/;$(rm%20-rf%20~)%60x%60"},
      {"control characters", "https://x.org/\n-a", "", "https://x.org/%0A-a"},
      {"an option is refused", "--help", "", ""},
      {"another scheme is refused", "javascript:alert(1)", "", ""},
      {"a program is refused", "/usr/bin/xterm", "", ""},
      {"the help contents", "", "/opt/zelk/help/HTML", "file:///opt/zelk/help/HTML/ch.htm"},
      {"a help folder with blanks", "", "/opt/my zelk/help/HTML/", "file:///opt/my%20zelk/help/HTML/ch.htm"},
      {"no help folder", "", "", ""},
      {"a relative help folder", "", "help/HTML", ""},
  };
  for (const Case& c : cases) {
    SettingsBlock settings;
    settings.home_page = c.setting;
    EXPECT_EQ(HomePageAddress(settings, c.helpFolder), c.address) << c.name;
  }
}

TEST(HomePageAddresses, TheBrowserGetsTheAddressAsOneArgument) {
  std::vector<std::string> seen;
  auto record = [&](const std::vector<std::string>& arguments) {
    seen = arguments;
    return 0;
  };
  EXPECT_EQ(OpenAddressInBrowser("https://x.org/a%20b", record), 0);
  EXPECT_EQ(seen, (std::vector<std::string>{"xdg-open", "https://x.org/a%20b"}));
  seen.clear();
  EXPECT_NE(OpenAddressInBrowser("-x", record), 0);
  EXPECT_TRUE(seen.empty());
}

TEST(HomePageAddresses, XdgOpenIsStartedWithoutAShell) {
  test::TemporaryFolder folder;
  const std::string script = folder.path() + "/xdg-open";
  const std::string out = folder.path() + "/arguments";
  {
    std::ofstream file(script);
    file << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"" << out << ".part\"\nmv \""
         << out << ".part\" \"" << out << "\"\n";
  }
  ASSERT_EQ(chmod(script.c_str(), 0700), 0);
  const char* old = std::getenv("PATH");
  const std::string saved = old ? old : "";
  setenv("PATH", (folder.path() + ":" + saved).c_str(), 1);
  const int started = OpenAddressInBrowser("https://x.org/$(touch%20pwned)");
  setenv("PATH", saved.c_str(), 1);
  ASSERT_EQ(started, 0);
  // The script runs on its own; wait for its file (the end of the wait is
  // not what is tested).
  for (int i = 0; i < 1000 && access(out.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::ifstream in(out);
  std::string line, lines;
  while (std::getline(in, line)) lines += line + "\n";
  EXPECT_EQ(lines, "https://x.org/$(touch%20pwned)\n");
  EXPECT_NE(access((folder.path() + "/pwned").c_str(), F_OK), 0);
}

}  // namespace
}  // namespace zelk
