// Host folders from the environment, folder creation and the ctime text.
#include "host/files/host_folders.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace zelk {

namespace {

constexpr char kFolderName[] = "ZELK";

// An environment value that names an absolute path, else empty.
std::string AbsoluteValue(const EnvironmentLookup& lookup, const char* name) {
  const char* value = lookup(name);
  if (value == nullptr || value[0] != '/') return {};
  return value;
}

std::string WithoutTrailingSlashes(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

std::string HomeFolder(const EnvironmentLookup& lookup) {
  std::string home = AbsoluteValue(lookup, "HOME");
  if (!home.empty()) return WithoutTrailingSlashes(home);
  long size = sysconf(_SC_GETPW_R_SIZE_MAX);
  std::vector<char> buffer(size > 0 ? size_t(size) : 16384);
  passwd entry{};
  passwd* found = nullptr;
  if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found &&
      found->pw_dir && found->pw_dir[0] == '/')
    return WithoutTrailingSlashes(found->pw_dir);
  return {};
}

std::string RunningExecutable() {
  std::vector<char> buffer(4096);
  const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
  if (n <= 0 || size_t(n) >= buffer.size()) return {};
  return std::string(buffer.data(), size_t(n));
}

bool IsFolder(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

HostFolders HostFoldersFromEnvironment(const EnvironmentLookup& given) {
  const EnvironmentLookup lookup =
      given ? given : EnvironmentLookup([](const char* name) { return std::getenv(name); });
  const std::string home = HomeFolder(lookup);
  std::string config = WithoutTrailingSlashes(AbsoluteValue(lookup, "XDG_CONFIG_HOME"));
  if (config.empty() && !home.empty()) config = home + "/.config";
  std::string data = WithoutTrailingSlashes(AbsoluteValue(lookup, "XDG_DATA_HOME"));
  if (data.empty() && !home.empty()) data = home + "/.local/share";

  HostFolders folders;
  if (!config.empty()) folders.preferences = config + "/" + kFolderName;
  if (!data.empty()) folders.workspaces = data + "/" + kFolderName + "/workspaces";
  folders.application = AppFolderFromExecutable(RunningExecutable());
  return folders;
}

std::string AppFolderFromExecutable(std::string_view executablePath) {
  const size_t slash = executablePath.rfind('/');
  if (slash == std::string_view::npos) return {};
  std::string folder(executablePath.substr(0, slash));
  const size_t parent = folder.rfind('/');
  if (parent != std::string::npos && folder.size() - parent - 1 == 3) {
    std::string last = folder.substr(parent + 1);
    for (char& c : last) c = char(c | 0x20);
    if (last == "bin") folder.erase(parent);
  }
  return folder.empty() ? std::string("/") : folder;
}

bool EnsureFolder(const std::string& path) {
  if (path.empty()) return false;
  if (IsFolder(path)) return true;
  // Parents first, each created only when it is missing.
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string parent = path.substr(0, slash);
    if (mkdir(parent.c_str(), 0700) != 0 && errno != EEXIST) return false;
  }
  if (mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) return false;
  return IsFolder(path);
}

std::string PathInAppFolder(const HostFolders& folders, std::string_view subfolder,
                            std::string_view name) {
  if (folders.application.empty()) return {};
  std::string path = folders.application;
  if (path.back() != '/') path += '/';
  if (!subfolder.empty()) path.append(subfolder).append("/");
  path.append(name);
  return path;
}

std::string PreferencesFilePath(const HostFolders& folders) {
  if (folders.preferences.empty()) return {};
  EnsureFolder(folders.preferences);
  return folders.preferences + "/" + kPreferenceFileName;
}

std::string PathInPreferencesFolder(const HostFolders& folders, std::string_view name) {
  if (folders.preferences.empty()) return {};
  return folders.preferences + "/" + std::string(name);
}

std::string DefaultWorkspaceFolder(const HostFolders& folders) {
  if (folders.workspaces.empty()) return {};
  EnsureFolder(folders.workspaces);
  return folders.workspaces;
}

std::string CtimeText(std::time_t when) {
  static constexpr const char* kDays[7] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
  static constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  std::tm local{};
  if (localtime_r(&when, &local) == nullptr) return "\n";
  char text[64];
  std::snprintf(text, sizeof text, "%.3s %.3s%3d %.2d:%.2d:%.2d %lld\n",
                kDays[(local.tm_wday % 7 + 7) % 7], kMonths[(local.tm_mon % 12 + 12) % 12],
                local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                1900LL + local.tm_year);
  return text;
}

std::string TemporaryFolderBase() {
  const std::string tmp = AbsoluteValue([](const char* name) { return std::getenv(name); }, "TMPDIR");
  return tmp.empty() ? "/tmp" : WithoutTrailingSlashes(tmp);
}

std::string MakePrivateSaveFolder(std::string& failure) {
  // The user's name, as far as it is plain in a path; the number else.
  std::string user;
  if (const passwd* entry = getpwuid(geteuid()); entry != nullptr && entry->pw_name != nullptr)
    for (const char* c = entry->pw_name; *c != '\0' && user.size() < 32; ++c)
      if ((*c >= 'a' && *c <= 'z') || (*c >= 'A' && *c <= 'Z') || (*c >= '0' && *c <= '9') || *c == '.' ||
          *c == '_' || *c == '-')
        user += *c;
  if (user.empty()) user = std::to_string(geteuid());
  std::vector<std::string> places = {TemporaryFolderBase()};
  if (places.front() != "/tmp") places.push_back("/tmp");
  int error = ENOENT;
  for (const std::string& place : places) {
    std::string name = place + "/ZELK-saved-work-" + user + "-XXXXXX";
    // mkdir makes the folder only where nothing is, a link included.
    if (mkdtemp(name.data()) == nullptr) {
      error = errno;
      continue;
    }
    // The folder made, opened without following a link that took its
    // place meanwhile, and its mode set exactly (the umask may narrow it).
    const int fd = open(name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    const bool own = fd >= 0 && fstat(fd, &info) == 0 && S_ISDIR(info.st_mode) && info.st_uid == geteuid() &&
                     fchmod(fd, S_IRWXU) == 0;
    error = own ? 0 : (errno != 0 ? errno : EPERM);
    if (fd >= 0) close(fd);
    if (own) return name + "/";
  }
  failure = std::strerror(error);
  return {};
}

}  // namespace zelk
