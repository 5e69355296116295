// Small file systems of a test's own, seen by one child process alone: the
// child enters a mount namespace of its own (as root, or as the root of a
// user namespace of its own where unprivileged users may make one) and
// mounts them there.  They go when the child ends; nothing outside sees
// them, and the machine's own mounts are never touched.  A full disc is a
// tmpfs of a few hundred kilobytes; a read-only disc is a bind mount of a
// writable one, made read-only, so the same files are reached both ways.
#pragma once

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace zelk::test {

struct PrivateMount {
  std::string target;    // an existing folder
  std::string size;      // a tmpfs of this size ("256k"), or empty
  std::string bindOf;    // else a bind mount of this folder
  bool readOnly = false;
};

namespace private_mounts {

inline bool WriteText(const char* path, const std::string& text) {
  const int fd = open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool written = write(fd, text.data(), text.size()) == ssize_t(text.size());
  close(fd);
  return written;
}

// Enters namespaces of the process's own: a mount namespace, inside a user
// namespace where the process is root when it is not root already.
inline bool EnterNamespaces() {
  if (geteuid() == 0 && unshare(CLONE_NEWNS) == 0) return true;
  const uid_t uid = geteuid();
  const gid_t gid = getegid();
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) return false;
  return WriteText("/proc/self/setgroups", "deny") &&
         WriteText("/proc/self/uid_map", "0 " + std::to_string(uid) + " 1") &&
         WriteText("/proc/self/gid_map", "0 " + std::to_string(gid) + " 1");
}

}  // namespace private_mounts

// In a child just forked: enters namespaces of its own and makes the mounts
// in order (a bind mount after the folder it binds).  False when the system
// does not allow it.
inline bool EnterPrivateMounts(const std::vector<PrivateMount>& mounts) {
  if (!private_mounts::EnterNamespaces()) return false;
  // Nothing mounted here reaches the namespace this one came from.
  if (mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return false;
  for (const PrivateMount& m : mounts) {
    if (!m.size.empty()) {
      const std::string options = "size=" + m.size + ",mode=0777";
      if (mount("tmpfs", m.target.c_str(), "tmpfs", 0, options.c_str()) != 0) return false;
    } else if (mount(m.bindOf.c_str(), m.target.c_str(), nullptr, MS_BIND, nullptr) != 0) {
      return false;
    }
    if (m.readOnly &&
        mount(nullptr, m.target.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0)
      return false;
  }
  return true;
}

// Whether a child may make these mounts here (tried in a child of its own).
inline bool PrivateMountsAvailable(const std::vector<PrivateMount>& mounts) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) _exit(EnterPrivateMounts(mounts) ? 0 : 1);
  int status = 0;
  return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace zelk::test
