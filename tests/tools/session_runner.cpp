// Runs one session test: feeds the typed lines of a .session file to zelk on
// standard input and compares the transcript it writes with the file, byte
// for byte, printing a readable diff when they differ.
//
// A .session file is the screen as a user sees it.  Lines that begin with the
// six-blank prompt, or with the prompt of function definition (a bracketed
// line number such as [12] or [2.5], padded to six columns, and a blank), are
// typed lines; every other line is expected output.  An output line that
// itself begins like a prompt (or with a backslash), such as a listed line of
// a function, is written with one backslash in front, which the runner
// removes.  What zelk
// prints before its first prompt (the banner) is not compared.
//
// A line that begins with ⌨ (U+2328, a character zelk never prints) types
// bytes that a typed line cannot hold: the rest of the line is fed as it
// stands once its escapes are replaced (\r, \n, \t, \\ and \xHH for any
// byte), with no line end added, and is not itself part of the transcript.
// What zelk shows for it (the echoed lines begin with the prompt, so they
// carry the backslash) follows as expected output.
//
// A first line "$ zelk OPTIONS..." starts zelk with those options (split at
// blanks; quotes group words) and compares the transcript from its first
// line, banner included, with the build's version number written VERSION.
// Words NAME=VALUE before "zelk" set environment variables for it, as a
// shell does ("$ ZELK_CLOCK=2003-03-07T14:05:09 zelk" fixes the clock).
//
// A later line "$ zelk OPTIONS..." (NAME=VALUE words allowed before zelk)
// ends that run and starts zelk again, in
// the same home folder (so it finds the files the runs before it left): the
// line stands in the transcript, followed by the new run's, banner included.
//
// Standard error is part of the transcript.  A nonzero exit status adds the
// line "[exit status N]" at the end of its run.  zelk runs with HOME,
// XDG_CONFIG_HOME and XDG_DATA_HOME in a fresh temporary folder, so no test
// reads or writes the user's own preference file.
//
//   session_runner [--heap-check] ZELK FILE.session
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

const std::string kPrompt = "      ";
const std::string kTypedBytes = "\xE2\x8C\xA8";  // ⌨
const std::string kCommandLine = "$ ";
const std::string kProgram = "zelk";
// The limit only tells a hang from a slow run.  The heap check compacts at
// every allocation and verifies the heap after every statement, which under
// the sanitizers on a loaded machine makes a long session many times slower.
constexpr int kTimeoutSeconds = 120;
constexpr int kHeapCheckTimeoutSeconds = 480;

int TimeoutSeconds(bool heapCheck) { return heapCheck ? kHeapCheckTimeoutSeconds : kTimeoutSeconds; }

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

// The width of the definition prompt a line begins with, or 0: "[", a line
// number (digits, then optionally a point and digits), "]", blanks up to
// three characters between the brackets, and one more blank.
size_t DefinitionPromptWidth(const std::string& line) {
  if (line.empty() || line[0] != '[') return 0;
  size_t i = 1;
  while (i < line.size() && std::isdigit(uint8_t(line[i]))) ++i;
  if (i == 1) return 0;
  if (i < line.size() && line[i] == '.') {
    const size_t point = i++;
    while (i < line.size() && std::isdigit(uint8_t(line[i]))) ++i;
    if (i == point + 1) return 0;
  }
  if (i >= line.size() || line[i] != ']') return 0;
  const size_t inner = i - 1;
  const size_t width = (inner < 3 ? 3 : inner) + 3;
  if (line.size() < width) return 0;
  for (size_t k = i + 1; k < width; ++k)
    if (line[k] != ' ') return 0;
  return width;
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

// The words of a command line: blanks separate them, and a quoted part
// (single or double quotes) keeps its blanks.
std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  bool inWord = false;
  char quote = 0;
  for (char c : text) {
    if (quote != 0) {
      if (c == quote)
        quote = 0;
      else
        word += c;
    } else if (c == '"' || c == '\'') {
      quote = c;
      inWord = true;
    } else if (c == ' ') {
      if (inWord) words.push_back(word);
      word.clear();
      inWord = false;
    } else {
      word += c;
      inWord = true;
    }
  }
  if (inWord) words.push_back(word);
  return words;
}

// A temporary home folder, removed with everything zelk left in it.
class TemporaryHome {
 public:
  TemporaryHome() {
    char name[] = "/tmp/zelk-session-home-XXXXXX";
    if (mkdtemp(name) == nullptr) {
      std::perror("temporary home");
      std::exit(2);
    }
    path_ = name;
  }
  ~TemporaryHome() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

// An environment assignment NAME=VALUE of a command line.
bool IsAssignment(const std::string& word) {
  const size_t equals = word.find('=');
  if (equals == std::string::npos || equals == 0) return false;
  for (size_t i = 0; i < equals; ++i)
    if (!(std::isupper(uint8_t(word[i])) || std::isdigit(uint8_t(word[i])) || word[i] == '_'))
      return false;
  return true;
}

struct CommandLine {
  std::vector<std::string> environment;  // NAME=VALUE
  std::vector<std::string> options;
};

// A line "$ [NAME=VALUE...] zelk OPTIONS...", taken apart; false when it
// does not start zelk (an output line may begin with "$ ").
bool ParseCommandLine(const std::string& line, CommandLine& command) {
  std::vector<std::string> words = SplitWords(line.substr(kCommandLine.size()));
  size_t program = 0;
  while (program < words.size() && IsAssignment(words[program])) ++program;
  if (program == words.size() || words[program] != kProgram) return false;
  command.environment.assign(words.begin(), words.begin() + long(program));
  command.options.assign(words.begin() + long(program) + 1, words.end());
  return true;
}

// One start of zelk: its command line ("" for none given), what it is fed
// and the transcript expected of it.
struct Run {
  std::string commandLine;
  CommandLine command;
  std::string input;
  std::vector<std::string> expected;
};

RunResult RunZelk(const std::string& zelk, const CommandLine& command, const std::string& input,
                  bool heapCheck, const TemporaryHome& home) {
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
    dup2(pipeFds[1], 2);
    close(pipeFds[0]);
    close(pipeFds[1]);
    close(inputFd);
    if (heapCheck) setenv("ZELK_HEAPCHECK", "1", 1);
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home.path() + "/config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home.path() + "/data").c_str(), 1);
    for (const std::string& assignment : command.environment) {
      const size_t equals = assignment.find('=');
      setenv(assignment.substr(0, equals).c_str(), assignment.substr(equals + 1).c_str(), 1);
    }
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>("zelk"));
    for (const std::string& option : command.options)
      argv.push_back(const_cast<char*>(option.c_str()));
    argv.push_back(nullptr);
    execv(zelk.c_str(), argv.data());
    std::perror("exec zelk");
    _exit(127);
  }
  close(pipeFds[1]);
  close(inputFd);

  // The watchdog kills a child that runs too long.  The child is not reaped
  // until the watchdog has been joined, so the pid it signals is still the
  // child's own (a zombie at worst), never a process that took the pid over.
  RunResult result;
  std::mutex mutex;
  std::condition_variable ended;
  bool childEnded = false;  // guarded by mutex
  std::atomic<bool> timedOut{false};
  std::thread watchdog([&] {
    std::unique_lock<std::mutex> lock(mutex);
    if (!ended.wait_for(lock, std::chrono::seconds(TimeoutSeconds(heapCheck)), [&] { return childEnded; })) {
      timedOut = true;
      kill(child, SIGKILL);
    }
  });
  char buffer[65536];
  ssize_t n;
  while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0) result.output.append(buffer, n);
  close(pipeFds[0]);
  // Waits for the child to end without reaping it.
  siginfo_t info{};
  while (waitid(P_PID, id_t(child), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
  }
  {
    std::lock_guard<std::mutex> lock(mutex);
    childEnded = true;
  }
  ended.notify_one();
  watchdog.join();
  waitpid(child, &result.status, 0);
  result.timedOut = timedOut;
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

  const std::vector<std::string> lines = SplitLines(ReadFile(path));
  // The runs: each "$ zelk ..." line starts one; lines before the first
  // such line form a run with no options whose banner is not compared.
  std::vector<Run> runs(1);
  for (size_t n = 0; n < lines.size(); ++n) {
    const std::string& line = lines[n];
    CommandLine command;
    if (StartsWith(line, kCommandLine) && ParseCommandLine(line, command)) {
      if (n != 0) runs.emplace_back();
      Run& run = runs.back();
      run.commandLine = line;
      run.command = command;
      if (n != 0) run.expected.push_back(line);
      continue;
    }
    if (n == 0 && StartsWith(line, kCommandLine)) {
      std::cerr << path << ": the command line does not start zelk\n";
      return 2;
    }
    Run& run = runs.back();
    if (StartsWith(line, kTypedBytes)) {
      run.input += UnescapeTypedBytes(line.substr(kTypedBytes.size()), path);
    } else if (StartsWith(line, kPrompt)) {
      run.input += line.substr(kPrompt.size()) + "\n";
      run.expected.push_back(line);
    } else if (const size_t width = DefinitionPromptWidth(line); width != 0) {
      run.input += line.substr(width) + "\n";
      run.expected.push_back(line);
    } else if (StartsWith(line, "\\")) {
      run.expected.push_back(line.substr(1));
    } else {
      run.expected.push_back(line);
    }
  }

  const TemporaryHome home;
  std::vector<std::string> expected, actual;
  bool ok = true;
  for (size_t r = 0; r < runs.size(); ++r) {
    const Run& run = runs[r];
    expected.insert(expected.end(), run.expected.begin(), run.expected.end());
    if (r != 0) actual.push_back(run.commandLine);
    const RunResult result = RunZelk(zelk, run.command, run.input, heapCheck, home);
    std::vector<std::string> shown = SplitLines(result.output);
    size_t firstPrompt = 0;
    while (firstPrompt < shown.size() && !StartsWith(shown[firstPrompt], kPrompt)) ++firstPrompt;
    if (firstPrompt == shown.size()) firstPrompt = 0;
    if (!run.commandLine.empty()) {
      // The banner stays, its version number written VERSION.
      const std::string version = std::string("Version = ") + ZELK_VERSION;
      for (size_t i = 0; i < firstPrompt; ++i) {
        const size_t at = shown[i].find(version);
        if (at != std::string::npos) shown[i].replace(at, version.size(), "Version = VERSION");
      }
    } else {
      shown.erase(shown.begin(), shown.begin() + long(firstPrompt));
    }
    if (WIFEXITED(result.status) && WEXITSTATUS(result.status) != 0)
      shown.push_back("[exit status " + std::to_string(WEXITSTATUS(result.status)) + "]");
    actual.insert(actual.end(), shown.begin(), shown.end());
    if (result.timedOut) {
      std::cout << "zelk did not finish within " << TimeoutSeconds(heapCheck) << " seconds\n";
      ok = false;
    } else if (!WIFEXITED(result.status)) {
      std::cout << "zelk ended abnormally (status " << result.status << ")\n";
      ok = false;
    }
  }
  if (actual != expected) {
    ok = false;
    std::cout << "transcript differs from " << path << " (- expected, + actual):\n";
    PrintDiff(expected, actual);
  }
  return ok ? 0 : 1;
}
