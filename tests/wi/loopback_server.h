// A test server on the loopback interface: a script of tests/wi run by
// python3, which writes its port as its first line; ended by its process id.
#pragma once

#include <signal.h>
#include <stdio.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace zelk::qwi_test {

struct LoopbackServer {
  pid_t pid = 0;
  int port = 0;

  // The interpreter itself, asked once: a launcher in front of it (a
  // version manager's shim) can take seconds to start each server.
  static const std::string& Python() {
    static const std::string path = [] {
      std::string found;
      if (FILE* ask = popen("python3 -c 'import sys; print(sys.executable)' 2>/dev/null", "r")) {
        char line[4096];
        if (fgets(line, sizeof line, ask) != nullptr) found = line;
        pclose(ask);
      }
      while (!found.empty() && (found.back() == '\n' || found.back() == '\r')) found.pop_back();
      return found.empty() || access(found.c_str(), X_OK) != 0 ? std::string("python3") : found;
    }();
    return path;
  }

  // Starts tests/wi/<script> with the arguments; port stays 0 on failure.
  void Start(const std::string& script, const std::vector<std::string>& arguments = {}) {
    int out[2];
    if (pipe(out) != 0) return;
    const std::string path = std::string(ZELK_TESTS_DIR) + "/wi/" + script;
    std::vector<std::string> words{Python(), path};
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& word : words) argv.push_back(word.data());
    argv.push_back(nullptr);
    pid = fork();
    if (pid == 0) {
      // The server goes with the test process, also when that one dies.
      prctl(PR_SET_PDEATHSIG, SIGTERM);
      dup2(out[1], 1);
      close(out[0]);
      close(out[1]);
      execvp(argv[0], argv.data());
      _exit(127);
    }
    close(out[1]);
    std::string line;
    char c;
    while (pid > 0 && read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    port = line.empty() ? 0 : std::stoi(line);
  }
  void Stop() {
    if (pid > 0) {
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    pid = 0;
    port = 0;
  }
};

}  // namespace zelk::qwi_test
