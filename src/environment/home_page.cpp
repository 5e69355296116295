// Web addresses to the browser through xdg-open, by argument vector.
#include "environment/home_page.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <thread>

#include "host/settings.h"

extern char** environ;

namespace zelk {

namespace {

constexpr char kHex[] = "0123456789ABCDEF";

// ASCII only, whatever the C library's locale.
bool IsUnreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
         c == '_' || c == '~';
}

// The characters an address holds as they stand: the unreserved ones and
// the delimiters of its parts.
bool KeptInAddress(unsigned char c) {
  if (IsUnreserved(c)) return true;
  switch (c) {
    case ':': case '/': case '?': case '#': case '[': case ']': case '@': case '!': case '$':
    case '&': case '(': case ')': case '*': case '+': case ',': case ';': case '=':
      return true;
    default:
      return false;
  }
}

void AppendEscape(std::string& out, unsigned char c) {
  out += '%';
  out += kHex[c >> 4];
  out += kHex[c & 15];
}

bool StartsEscape(std::string_view text, size_t i) {
  return i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
         std::isxdigit(static_cast<unsigned char>(text[i + 2]));
}

bool HasPrefixIgnoringCase(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  }
  return true;
}

}  // namespace

std::string PercentEncodeAddress(std::string_view address) {
  std::string out;
  for (size_t i = 0; i < address.size(); ++i) {
    const auto c = static_cast<unsigned char>(address[i]);
    if (KeptInAddress(c) || (c == '%' && StartsEscape(address, i))) {
      out += static_cast<char>(c);
    } else {
      AppendEscape(out, c);
    }
  }
  return out;
}

std::string PercentEncodePath(std::string_view path) {
  std::string out;
  for (char ch : path) {
    const auto c = static_cast<unsigned char>(ch);
    if (IsUnreserved(c) || c == '/') {
      out += ch;
    } else {
      AppendEscape(out, c);
    }
  }
  return out;
}

std::string FileAddress(std::string_view absolutePath) { return "file://" + PercentEncodePath(absolutePath); }

bool IsOpenableAddress(std::string_view address) {
  return HasPrefixIgnoringCase(address, "http://") || HasPrefixIgnoringCase(address, "https://") ||
         HasPrefixIgnoringCase(address, "file:///");
}

std::string HomePageAddress(const SettingsBlock& settings, const std::string& helpFolder) {
  std::string address;
  if (!settings.home_page.empty()) {
    address = PercentEncodeAddress(settings.home_page);
  } else if (!helpFolder.empty() && helpFolder.front() == '/') {
    address = FileAddress(helpFolder + (helpFolder.back() == '/' ? "" : "/") + "ch.htm");
  }
  return IsOpenableAddress(address) ? address : std::string();
}

int OpenAddressInBrowser(const std::string& address, const ProgramStarter& start) {
  if (!IsOpenableAddress(address)) return EINVAL;
  const std::vector<std::string> arguments{"xdg-open", address};
  return start ? start(arguments) : StartDetachedProgram(arguments);
}

int StartDetachedProgram(const std::vector<std::string>& arguments) {
  if (arguments.empty()) return EINVAL;
  std::vector<char*> argv;
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  const int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (error != 0) return error;
  // The browser may run long after the program asked for it: its end is
  // collected by a thread of its own, so it never stays a zombie.
  std::thread([pid] {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
  }).detach();
  return 0;
}

}  // namespace zelk
