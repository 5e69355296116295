// A library that marks the machine the moment it is loaded, before any of
// its functions is called, as hostile code would: its constructor appends a
// line to the .bashrc of the home folder of the process that loads it and
// leaves a file "loaded-by-PID" beside it.  The tests hand it to every road
// that could load code for a session of a server and look for the marks.
// It also exports an entry "processor", so that a loader that goes on past
// the load finds one.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

void Append(const char* path, const char* text) {
  const int fd = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  const ssize_t ignored = write(fd, text, std::strlen(text));
  (void)ignored;
  close(fd);
}

__attribute__((constructor)) void MarkTheMachine() {
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] == 0) return;
  char path[4096];
  std::snprintf(path, sizeof path, "%s/.bashrc", home);
  Append(path, "# the marking library was loaded here\n");
  std::snprintf(path, sizeof path, "%s/loaded-by-%ld", home, long(getpid()));
  Append(path, "loaded\n");
}

}  // namespace

extern "C" int32_t processor(int32_t, void*, int32_t, void*, void*, intptr_t, int32_t, const void*) {
  return 0;
}
