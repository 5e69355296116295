// zelk_help_index: makes the help's search index from the pages of a help
// folder, or gathers the pages' examples into one session transcript for
// the examples test.
//
//   zelk_help_index FOLDER INDEX        every *.htm of FOLDER into INDEX
//   zelk_help_index --examples FOLDER SESSION
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "environment/help/help_index_builder.h"
#include "host/files/whole_files.h"

namespace {

std::vector<std::filesystem::path> HelpPages(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> pages;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file() && entry.path().extension() == ".htm") pages.push_back(entry.path());
  }
  std::sort(pages.begin(), pages.end());
  return pages;
}

std::string ReadWhole(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool WriteWhole(const std::string& path, const std::string& bytes) {
  return zelk::WriteWholeFileReplacing(path, std::vector<uint8_t>(bytes.begin(), bytes.end())) == 0;
}

int MakeIndex(const std::string& folder, const std::string& indexPath) {
  zelk::HelpIndexBuilder builder;
  for (const auto& page : HelpPages(folder)) {
    // The contents and the index list every title: as results they would
    // outrank the pages they lead to.
    std::string name = page.filename().string();
    if (name == "ch.htm" || name == "help_index.htm") continue;
    if (!builder.AddPage(page.filename().string(), ReadWhole(page))) {
      std::fprintf(stderr, "zelk_help_index: too many pages\n");
      return 1;
    }
  }
  std::string error;
  std::string bytes = builder.Serialize(&error);
  if (bytes.empty()) {
    std::fprintf(stderr, "zelk_help_index: %s\n", error.c_str());
    return 1;
  }
  if (!WriteWhole(indexPath, bytes)) {
    std::fprintf(stderr, "zelk_help_index: cannot write %s\n", indexPath.c_str());
    return 1;
  }
  return 0;
}

// Each page's examples run in a clear workspace of their own.
int GatherExamples(const std::string& folder, const std::string& sessionPath) {
  std::string session;
  for (const auto& page : HelpPages(folder)) {
    std::vector<std::string> examples = zelk::HelpPageExamples(ReadWhole(page));
    if (examples.empty()) continue;
    session += "      ⍝ " + page.filename().string() + "\n      )CLEAR\nCLEAR WS\n";
    for (const std::string& example : examples) session += example;
  }
  if (!WriteWhole(sessionPath, session)) {
    std::fprintf(stderr, "zelk_help_index: cannot write %s\n", sessionPath.c_str());
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "--examples") return GatherExamples(argv[2], argv[3]);
  if (argc == 3) return MakeIndex(argv[1], argv[2]);
  std::fprintf(stderr, "Usage: %s FOLDER INDEX | --examples FOLDER SESSION\n", argv[0]);
  return 2;
}
