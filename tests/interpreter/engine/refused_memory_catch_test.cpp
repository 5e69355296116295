// A handler that catches everything in the interpreter would also catch
// memory the system refuses (std::bad_alloc) and answer it as some other
// fault: a sound saved workspace called invalid, a save refused.  Every such
// handler in the interpreter's sources either has a handler for
// std::bad_alloc before it that passes the refusal on (to be WS FULL of the
// statement or command), or passes on what it caught, or is listed here
// with the reason it may keep it.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace zelk::test {
namespace {

// Handlers that keep what they catch, by file: how many, and why.
const std::map<std::string, std::pair<int, const char*>> kKeepers = {
    {"hostcalls/foreign_code.cpp",
     {5, "callbacks that foreign code calls: no exception may cross its frames, and the "
         "callback's answer (no key, no session window) is what that code gets"}},
    {"engine/error_undo.cpp",
     {1, "a put-back that fails marks the workspace, which every boundary answers by "
         "ending the session with its CONTINUE saved"}},
    {"engine/interpreter_loop.cpp",
     {1, "the steps of the ending for memory refused already: each is done if it can be"}},
    {"files/file_engine.cpp",
     {1, "the end of a file operation on the way out of its call, where an exception "
         "may already be leaving"}},
    {"files/native_ties.cpp",
     {1, "the reopening of a file inside a handler that passes its own exception on"}},
};

// The handler's body: from the brace after `at` to its matching brace.
std::string HandlerBody(const std::string& text, size_t at) {
  const size_t open = text.find('{', at);
  int depth = 0;
  for (size_t i = open; i < text.size(); ++i) {
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return text.substr(open, i - open + 1);
  }
  return text.substr(open);
}

TEST(RefusedMemoryCatch, NoHandlerInTheInterpreterTurnsRefusedMemoryIntoAnotherError) {
  const std::filesystem::path root = std::filesystem::path(ZELK_TESTS_DIR) / ".." / "src" / "interpreter";
  ASSERT_TRUE(std::filesystem::is_directory(root));
  std::map<std::string, int> kept;
  int handlers = 0;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
    const std::string name = entry.path().extension().string();
    if (name != ".cpp" && name != ".h") continue;
    std::ifstream in(entry.path());
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const std::string file = std::filesystem::relative(entry.path(), root).generic_string();
    for (size_t at = text.find("catch (...)"); at != std::string::npos;
         at = text.find("catch (...)", at + 1)) {
      ++handlers;
      // The handlers of the same try that come before this one.
      const size_t tryAt = text.rfind("try {", at);
      const std::string before = text.substr(tryAt, at - tryAt);
      if (before.find("catch (const std::bad_alloc&)") != std::string::npos) continue;
      if (HandlerBody(text, at).find("throw;") != std::string::npos) continue;
      ++kept[file];
    }
  }
  EXPECT_GT(handlers, 0);
  for (const auto& [file, count] : kept) {
    const auto listed = kKeepers.find(file);
    EXPECT_TRUE(listed != kKeepers.end() && listed->second.first == count)
        << file << ": " << count << " handler(s) keep what they catch; memory refused there "
        << "would be another error.  Pass std::bad_alloc on before it, or list it with why.";
  }
  for (const auto& [file, listed] : kKeepers)
    EXPECT_EQ(kept[file], listed.first) << file << " is listed for " << listed.first
                                        << " handler(s) (" << listed.second << ")";
}

}  // namespace
}  // namespace zelk::test
