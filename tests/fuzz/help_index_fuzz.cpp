// Feeds arbitrary bytes to the help-index reader as an index file, then
// searches them with words taken from the input's end and writes the
// result page.  Whatever the bytes, the reader and the search either
// answer or raise one of the search failures; nothing is read outside a
// section.  The page never links outside the help folder.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>

#include "environment/help/help_index.h"
#include "environment/help/help_index_builder.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string bytes(reinterpret_cast<const char*>(data), size);
  // The last bytes (after the last NUL, up to 40) are the words to find; the
  // same bytes also go through the page reader, which reads any text.
  size_t nul = bytes.rfind('\0');
  std::string words = nul == std::string::npos ? "" : bytes.substr(nul + 1, 40);
  std::string title;
  zelk::HelpPageWords(zelk::HelpPageText(bytes, &title));
  zelk::HelpPageExamples(bytes);
  for (bool all : {true, false}) {
    try {
      zelk::HelpIndex index = zelk::ParseHelpIndex(bytes);
      zelk::HelpRanking ranking = zelk::RankHelpDocuments(index, words, all, words.substr(0, 3));
      if (ranking.hits.empty()) std::abort();
      std::ostringstream page;
      zelk::WriteHelpResultPage(page, index, ranking, words, all, "", "file:///help");
      if (page.str().find("HREF=\"file:///help/..") != std::string::npos) std::abort();
    } catch (const zelk::ESearchInvalid&) {
    } catch (const zelk::ESearchReadErr&) {
    } catch (const zelk::ESearchNoMatches&) {
    } catch (const zelk::ESearchMemErr&) {
    }
  }
  return 0;
}
