// The help's full-text index over all the help pages: making it (reading
// every page's text and words and writing the seven sections) and one
// search of it (reading the index from its bytes, scoring two words and
// writing the result page), each beside a plain loop doing the same work
// with the plainest C++: the pages' tag-free bytes counted into a hash map
// by lowered letter runs, and every indexed word scanned for the query
// with std::string_view::find, counts summed per page.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>
#include <vector>

#include "environment/help/help_index.h"
#include "environment/help/help_index_builder.h"

namespace zelk {
namespace {

struct Page {
  std::string name;
  std::string html;
};

const std::vector<Page>& Pages() {
  static const std::vector<Page> pages = [] {
    std::vector<Page> out;
    for (const auto& entry : std::filesystem::directory_iterator(ZELK_HELP_SOURCE)) {
      if (entry.path().extension() != ".htm") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      out.push_back({entry.path().filename().string(), text.str()});
    }
    std::sort(out.begin(), out.end(), [](const Page& a, const Page& b) { return a.name < b.name; });
    return out;
  }();
  return pages;
}

std::string BuiltIndex() {
  HelpIndexBuilder builder;
  for (const Page& page : Pages()) builder.AddPage(page.name, page.html);
  std::string error;
  return builder.Serialize(&error);
}

void BM_HelpIndexBuild(benchmark::State& state) {
  for (auto _ : state) {
    std::string bytes = BuiltIndex();
    benchmark::DoNotOptimize(bytes.data());
  }
  state.counters["pages"] = static_cast<double>(Pages().size());
}
BENCHMARK(BM_HelpIndexBuild)->Unit(benchmark::kMillisecond);

void BM_HelpIndexBuildPlainLoop(benchmark::State& state) {
  for (auto _ : state) {
    std::unordered_map<std::string, std::unordered_map<size_t, uint32_t>> counts;
    for (size_t d = 0; d < Pages().size(); ++d) {
      const std::string& html = Pages()[d].html;
      std::string word;
      bool inTag = false;
      for (char c : html) {
        if (c == '<') inTag = true;
        if (!inTag && (std::isalnum(static_cast<unsigned char>(c)) || c == '_')) {
          word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        } else if (!word.empty()) {
          ++counts[word][d];
          word.clear();
        }
        if (c == '>') inTag = false;
      }
    }
    benchmark::DoNotOptimize(counts.size());
  }
}
BENCHMARK(BM_HelpIndexBuildPlainLoop)->Unit(benchmark::kMillisecond);

void BM_HelpSearch(benchmark::State& state) {
  const std::string bytes = BuiltIndex();
  for (auto _ : state) {
    HelpIndex index = ParseHelpIndex(bytes);
    HelpRanking ranking = RankHelpDocuments(index, "index origin", false, "");
    std::ostringstream page;
    WriteHelpResultPage(page, index, ranking, "index origin", false, "", "file:///help");
    benchmark::DoNotOptimize(page.str().size());
  }
}
BENCHMARK(BM_HelpSearch)->Unit(benchmark::kMicrosecond);

void BM_HelpSearchPlainLoop(benchmark::State& state) {
  const std::string bytes = BuiltIndex();
  const HelpIndex index = ParseHelpIndex(bytes);
  for (auto _ : state) {
    std::vector<int64_t> scores(index.DocumentCount());
    for (std::string_view w : {"index", "origin"}) {
      for (const HelpIndex::WordRecord& r : index.words) {
        std::string_view word(index.wordPool.c_str() + r.wordOffset);
        if (word.find(w) == std::string_view::npos) continue;
        for (uint32_t i = 0; i < r.postingCount; ++i) {
          const HelpIndex::Posting& p = index.postings[r.postingOffset / 4 + i];
          scores[p.document] += p.count;
        }
      }
    }
    benchmark::DoNotOptimize(scores.data());
  }
}
BENCHMARK(BM_HelpSearchPlainLoop)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace zelk
