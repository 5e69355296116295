// The application folder: where the running program stands, the stored
// workspace found and read at start-up, and the builder of new folders.
#include "host/system/standalone_app.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>

#include "base/error_codes.h"

namespace zelk {
namespace fs = std::filesystem;

namespace {

constexpr char kAppSuffix[] = ".app";
constexpr char kResourcesFolder[] = "Resources";
constexpr char kStoredWorkspace[] = "Workspace";
constexpr char kResourceSuffix[] = ".rsrc";
constexpr char kDevelopmentResourceFile[] = "zelk.rsrc";
constexpr char kPackageInfo[] = "APPL????";
constexpr char kBundleIdentifier[] = "org.zelk.standalone";

bool EndsWithAppSuffix(const std::string& name) {
  const size_t n = sizeof kAppSuffix - 1;
  if (name.size() < n) return false;
  for (size_t i = 0; i < n; ++i) {
    const char c = name[name.size() - n + i];
    const char lower = (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c;
    if (lower != kAppSuffix[i]) return false;
  }
  return true;
}

std::string XmlEscaped(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default: out += c;
    }
  }
  return out;
}

// Writes the pieces as a whole new file; false on any failure.
bool WriteWholeFile(const fs::path& path, std::span<const std::span<const uint8_t>> pieces) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return false;
  for (std::span<const uint8_t> piece : pieces)
    out.write(reinterpret_cast<const char*>(piece.data()), std::streamsize(piece.size()));
  out.flush();
  const bool written = bool(out);
  out.close();
  return written && !out.fail();
}

bool WriteTextFile(const fs::path& path, const std::string& text) {
  const std::span<const uint8_t> bytes(reinterpret_cast<const uint8_t*>(text.data()), text.size());
  return WriteWholeFile(path, std::span(&bytes, 1));
}

// A name beside the destination that nothing holds yet.
fs::path TemporarySibling(const fs::path& destination) {
  std::random_device random;
  for (int attempt = 0; attempt < 100; ++attempt) {
    fs::path candidate = destination;
    candidate += ".partial-" + std::to_string(random() % 1000000);
    std::error_code error;
    if (!fs::exists(fs::symlink_status(candidate, error))) return candidate;
  }
  return {};
}

// Removes a half-built folder when it goes out of scope, unless kept.
class HalfBuilt {
 public:
  explicit HalfBuilt(fs::path path) : path_(std::move(path)) {}
  ~HalfBuilt() {
    if (path_.empty()) return;
    std::error_code error;
    fs::remove_all(path_, error);
  }
  void Keep() { path_.clear(); }

 private:
  fs::path path_;
};

}  // namespace

ApplicationFiles ApplicationFilesOf(const std::string& executable) {
  ApplicationFiles files;
  files.executable = executable;
  const fs::path program(executable);
  const fs::path folder = program.parent_path();
  if (EndsWithAppSuffix(folder.filename().string())) {
    files.bundle = folder.string();
    files.resourceFile =
        (folder / kResourcesFolder / (program.filename().string() + kResourceSuffix)).string();
  } else {
    files.resourceFile = (folder / kDevelopmentResourceFile).string();
  }
  return files;
}

ApplicationFiles RunningApplication() {
  std::error_code error;
  const fs::path program = fs::read_symlink("/proc/self/exe", error);
  if (error) return {};
  return ApplicationFilesOf(program.string());
}

std::string BundledWorkspacePath(const std::string& bundle) {
  return (fs::path(bundle) / kResourcesFolder / kStoredWorkspace).string();
}

int64_t FindBundledWorkspace(const std::string& bundle) {
  if (bundle.empty()) return 0;
  std::ifstream in(BundledWorkspacePath(bundle), std::ios::binary);
  if (!in) return 0;
  in.seekg(0, std::ios::end);
  const int64_t length = int64_t(in.tellg());
  if (length - kBundledSizeBytes < kSmallestBundledImage) return 0;
  in.seekg(0);
  uint32_t kilobytes = 0;
  in.read(reinterpret_cast<char*>(&kilobytes), sizeof kilobytes);
  if (!in) return 0;
  return kilobytes == 0 ? -1 : int64_t(kilobytes);
}

// --- the stored workspace as a workspace file ----------------------------------

int BundledWorkspaceFileCalls::Open(const char* path, int flags, mode_t mode) {
  const int fd = WorkspaceFileCalls::Open(path, flags, mode);
  if (fd < 0 || stored_ != path || (flags & O_ACCMODE) != O_RDONLY) return fd;
  if (lseek(fd, kBundledSizeBytes, SEEK_SET) != kBundledSizeBytes) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return -1;
  }
  storedDescriptors_.insert(fd);
  return fd;
}

int BundledWorkspaceFileCalls::Stat(int fd, struct stat& info) {
  const int result = WorkspaceFileCalls::Stat(fd, info);
  if (result == 0 && storedDescriptors_.count(fd))
    info.st_size = info.st_size > kBundledSizeBytes ? info.st_size - kBundledSizeBytes : 0;
  return result;
}

int BundledWorkspaceFileCalls::Close(int fd) {
  storedDescriptors_.erase(fd);
  return WorkspaceFileCalls::Close(fd);
}

// --- the builder -------------------------------------------------------------

std::string StandaloneFolderPath(const std::string& destination) {
  std::string folder = destination;
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  const std::string name = fs::path(folder).filename().string();
  if (!EndsWithAppSuffix(name) || name.size() == sizeof kAppSuffix - 1) folder += kAppSuffix;
  return folder;
}

std::string StandaloneAppName(const std::string& folderPath) {
  const std::string name = fs::path(folderPath).filename().string();
  return name.substr(0, name.size() - (sizeof kAppSuffix - 1));
}

std::string StandaloneInfoPlist(const std::string& appName) {
  const std::string name = XmlEscaped(appName);
  const std::pair<const char*, std::string> entries[] = {
      {"CFBundleDevelopmentRegion", "English"},
      {"CFBundleExecutable", name},
      {"CFBundleIdentifier", kBundleIdentifier},
      {"CFBundleInfoDictionaryVersion", "6.0"},
      {"CFBundleName", name},
      {"CFBundlePackageType", "APPL"},
      {"CFBundleSignature", "????"},
      {"CFBundleVersion", "1.0"},
  };
  std::string text =
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE plist PUBLIC \"-//Apple Computer//DTD PLIST 1.0//EN\" "
      "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
      "<plist version=\"1.0\">\n"
      "<dict>\n";
  for (const auto& [key, value] : entries) {
    text += "\t<key>";
    text += key;
    text += "</key>\n\t<string>";
    text += value;
    text += "</string>\n";
  }
  text += "</dict>\n</plist>\n";
  return text;
}

int PackageStandaloneApp(const std::string& destination, const ApplicationFiles& source,
                         uint32_t sizeKilobytes, std::span<const std::span<const uint8_t>> image) {
  if (source.executable.empty() || destination.empty()) return errc::kFileIo;
  const fs::path folder(StandaloneFolderPath(destination));
  const std::string name = StandaloneAppName(folder.string());
  if (name.empty() || name == "." || name == "..") return errc::kFileIo;

  const fs::path building = TemporarySibling(folder);
  if (building.empty()) return errc::kFileIo;
  std::error_code error;
  if (!fs::create_directory(building, error) || error) return errc::kFileIo;
  HalfBuilt cleanup(building);

  const fs::path resources = building / kResourcesFolder;
  if (!fs::create_directory(resources, error) || error) return errc::kFileIo;
  const fs::path program = building / name;
  if (!fs::copy_file(source.executable, program, error) || error) return errc::kFileIo;
  fs::permissions(program, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                               fs::perms::others_read | fs::perms::others_exec,
                  error);
  if (error) return errc::kFileIo;
  if (!fs::copy_file(source.resourceFile, resources / (name + kResourceSuffix), error) || error)
    return errc::kFileIo;
  if (!WriteTextFile(building / "Info.plist", StandaloneInfoPlist(name))) return errc::kFileIo;
  if (!WriteTextFile(building / "PkgInfo", kPackageInfo)) return errc::kFileIo;

  std::vector<std::span<const uint8_t>> pieces;
  pieces.emplace_back(reinterpret_cast<const uint8_t*>(&sizeKilobytes), sizeof sizeKilobytes);
  pieces.insert(pieces.end(), image.begin(), image.end());
  if (!WriteWholeFile(resources / kStoredWorkspace, pieces)) return errc::kFileIo;

  // Only a complete folder takes the destination's place; what stood there
  // goes aside first and comes back if the new folder cannot take its place.
  fs::path replaced;
  if (fs::exists(fs::symlink_status(folder, error))) {
    replaced = TemporarySibling(folder);
    if (replaced.empty()) return errc::kFileIo;
    fs::rename(folder, replaced, error);
    if (error) return errc::kFileIo;
  }
  fs::rename(building, folder, error);
  if (error) {
    if (!replaced.empty()) fs::rename(replaced, folder, error);
    return errc::kFileIo;
  }
  cleanup.Keep();
  if (!replaced.empty()) fs::remove_all(replaced, error);
  return 0;
}

}  // namespace zelk
