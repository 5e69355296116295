// A file that takes an inode given back.  File systems give a freed inode
// to a later file, often the very next one made beside it: a file known
// only by its device and inode is then taken for the one that went.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace zelk::test {

// The inode of the file at `path` (0 when there is none).
inline uint64_t InodeOf(const std::string& path) {
  struct stat info {};
  return lstat(path.c_str(), &info) == 0 ? uint64_t(info.st_ino) : 0;
}

// Removes the file at `path`, as its owner would, and makes a file with
// `text` at `replacement` (the same path or another) that takes its inode,
// born later than it: a file system keeps birth times in steps of a few
// milliseconds, and a file a person makes after another is born in a later
// step.  False when no new file took the inode within the tries (the file
// system does not give inodes again so soon, or another process took it
// first).
inline bool ReplaceByFileAtItsInode(const std::string& path, const std::string& replacement,
                                    const std::string& text) {
  const auto birth = [](const std::string& at, struct statx& info) {
    return statx(AT_FDCWD, at.c_str(), AT_SYMLINK_NOFOLLOW, STATX_INO | STATX_BTIME, &info) == 0 &&
           (info.stx_mask & STATX_BTIME) != 0;
  };
  struct statx old {};
  const bool born = birth(path, old);
  if (!born) old.stx_ino = InodeOf(path);
  if (old.stx_ino == 0) return false;
  const size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash);
  const std::string probe = folder + "/.later-probe";
  for (int k = 0; born && k < 100000; ++k) {
    std::ofstream(probe, std::ios::binary) << "probe";
    struct statx now {};
    const bool later = birth(probe, now) && (now.stx_btime.tv_sec != old.stx_btime.tv_sec ||
                                             now.stx_btime.tv_nsec != old.stx_btime.tv_nsec);
    unlink(probe.c_str());
    if (later) break;
  }
  if (unlink(path.c_str()) != 0) return false;
  std::vector<std::string> tried;
  bool placed = false;
  for (int k = 0; k < 256 && !placed; ++k) {
    const std::string candidate = folder + "/.inode-" + std::to_string(k);
    std::ofstream(candidate, std::ios::binary) << text;
    if (InodeOf(candidate) == old.stx_ino) {
      placed = std::rename(candidate.c_str(), replacement.c_str()) == 0;
    } else {
      tried.push_back(candidate);
    }
  }
  for (const std::string& other : tried) unlink(other.c_str());
  return placed && InodeOf(replacement) == old.stx_ino;
}

}  // namespace zelk::test
