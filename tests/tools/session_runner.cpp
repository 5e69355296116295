// Runs one session test: feeds the typed lines of a .session file to zelk on
// standard input and compares the transcript it writes with the file, byte
// for byte, printing a readable diff when they differ.
//
// A .session file is the screen as a user sees it.  Lines that begin with the
// six-blank prompt are typed lines; every other line is expected output.  An
// output line that itself begins with six blanks (or with a backslash) is
// written with one backslash in front, which the runner removes.  What zelk
// prints before its first prompt (the banner) is not compared.
//
// A line that begins with ⌨ (U+2328, a character zelk never prints) types
// bytes that a typed line cannot hold: the rest of the line is fed as it
// stands once its escapes are replaced (\r, \n, \t, \\ and \xHH for any
// byte), with no line end added, and is not itself part of the transcript.
// What zelk shows for it (the echoed lines begin with the prompt, so they
// carry the backslash) follows as expected output.
//
//   session_runner [--heap-check] ZELK FILE.session
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kPrompt = "      ";
const std::string kTypedBytes = "\xE2\x8C\xA8";  // ⌨
constexpr int kTimeoutSeconds = 120;

std::vector<std::string> SplitLines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  std::istringstream in(text);
  while (std::getline(in, line)) lines.push_back(line);
  return lines;
}

bool StartsWith(const std::string& s, const std::string& prefix) {
  return s.compare(0, prefix.size(), prefix) == 0;
}

// The bytes of a ⌨ line, escapes replaced; a malformed escape is a fault of
// the test file.
std::string UnescapeTypedBytes(const std::string& text, const std::string& path) {
  std::string bytes;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      bytes += text[i];
      continue;
    }
    const char kind = i + 1 < text.size() ? text[i + 1] : '\0';
    ++i;
    if (kind == 'r') {
      bytes += '\r';
    } else if (kind == 'n') {
      bytes += '\n';
    } else if (kind == 't') {
      bytes += '\t';
    } else if (kind == '\\') {
      bytes += '\\';
    } else if (kind == 'x' && i + 2 < text.size() && std::isxdigit(uint8_t(text[i + 1])) &&
               std::isxdigit(uint8_t(text[i + 2]))) {
      bytes += char(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      i += 2;
    } else {
      std::cerr << path << ": bad escape in a typed-bytes line: " << text << "\n";
      std::exit(2);
    }
  }
  return bytes;
}

std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::cerr << "cannot read " << path << "\n";
    std::exit(2);
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

struct RunResult {
  std::string output;
  int status = 0;
  bool timedOut = false;
};

RunResult RunZelk(const std::string& zelk, const std::string& input, bool heapCheck) {
  char inputPath[] = "/tmp/zelk-session-XXXXXX";
  int inputFd = mkstemp(inputPath);
  if (inputFd < 0 || write(inputFd, input.data(), input.size()) != ssize_t(input.size())) {
    std::perror("session input");
    std::exit(2);
  }
  lseek(inputFd, 0, SEEK_SET);
  unlink(inputPath);

  int pipeFds[2];
  if (pipe(pipeFds) != 0) {
    std::perror("pipe");
    std::exit(2);
  }
  pid_t child = fork();
  if (child == 0) {
    dup2(inputFd, 0);
    dup2(pipeFds[1], 1);
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(inputFd);
    if (heapCheck) setenv("ZELK_HEAPCHECK", "1", 1);
    execl(zelk.c_str(), zelk.c_str(), static_cast<char*>(nullptr));
    std::perror("exec zelk");
    _exit(127);
  }
  close(pipeFds[1]);
  close(inputFd);

  RunResult result;
  bool finished = false;
  std::thread watchdog([&] {
    for (int i = 0; i < kTimeoutSeconds * 10 && !finished; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    if (!finished) {
      result.timedOut = true;
      kill(child, SIGKILL);
    }
  });
  char buffer[65536];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(pipeFds[0]);
  waitpid(child, &result.status, 0);
  finished = true;
  watchdog.join();
  return result;
}

// A line diff from the longest common subsequence: "-" expected, "+" actual.
void PrintDiff(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  const size_t n = expected.size(), m = actual.size();
  std::vector<std::vector<int>> lcs(n + 1, std::vector<int>(m + 1, 0));
  for (size_t i = n; i-- > 0;)
    for (size_t j = m; j-- > 0;)
      lcs[i][j] = expected[i] == actual[j] ? lcs[i + 1][j + 1] + 1
                                           : std::max(lcs[i + 1][j], lcs[i][j + 1]);
  size_t i = 0, j = 0;
  while (i < n || j < m) {
    if (i < n && j < m && expected[i] == actual[j]) {
      std::cout << "  " << expected[i] << "\n";
      ++i, ++j;
    } else if (j < m && (i == n || lcs[i][j + 1] >= lcs[i + 1][j])) {
      std::cout << "+ " << actual[j] << "\n";
      ++j;
    } else {
      std::cout << "- " << expected[i] << "\n";
      ++i;
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool heapCheck = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--heap-check") == 0) {
    heapCheck = true;
    ++arg;
  }
  if (argc - arg != 2) {
    std::cerr << "usage: session_runner [--heap-check] ZELK FILE.session\n";
    return 2;
  }
  const std::string zelk = argv[arg];
  const std::string path = argv[arg + 1];

  std::string input;
  std::vector<std::string> expected;
  for (const std::string& line : SplitLines(ReadFile(path))) {
    if (StartsWith(line, kTypedBytes)) {
      input += UnescapeTypedBytes(line.substr(kTypedBytes.size()), path);
    } else if (StartsWith(line, kPrompt)) {
      input += line.substr(kPrompt.size()) + "\n";
      expected.push_back(line);
    } else if (StartsWith(line, "\\")) {
      expected.push_back(line.substr(1));
    } else {
      expected.push_back(line);
    }
  }

  RunResult run = RunZelk(zelk, input, heapCheck);
  std::vector<std::string> actual = SplitLines(run.output);
  // Drop the banner: everything before the first prompt.
  size_t firstPrompt = 0;
  while (firstPrompt < actual.size() && !StartsWith(actual[firstPrompt], kPrompt)) ++firstPrompt;
  if (firstPrompt == actual.size()) firstPrompt = 0;
  actual.erase(actual.begin(), actual.begin() + long(firstPrompt));

  bool ok = actual == expected;
  if (run.timedOut) {
    std::cout << "zelk did not finish within " << kTimeoutSeconds << " seconds\n";
    ok = false;
  } else if (!WIFEXITED(run.status) || WEXITSTATUS(run.status) != 0) {
    std::cout << "zelk ended abnormally (status " << run.status << ")\n";
    ok = false;
  }
  if (actual != expected) {
    std::cout << "transcript differs from " << path << " (- expected, + actual):\n";
    PrintDiff(expected, actual);
  }
  return ok ? 0 : 1;
}
