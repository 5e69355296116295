// The help's full-text index "zelk_help.idx": its byte layout (seven
// big-endian sections), the reader with every length, offset and range
// check, the ranking of the help pages for the words asked for and the
// result page that lists them.  The writer of the index is
// help_index_builder.h; the search the dialog runs is help_search.h.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

inline constexpr char kHelpIndexFileName[] = "zelk_help.idx";
// No section of the index is longer than this.
inline constexpr uint32_t kHelpIndexSectionLimit = 0x100000;
inline constexpr int kHelpIndexSections = 7;

// The failures of a search, one type each; they never leave SearchHelpIndex.
struct ESearchInvalid {};
struct ESearchReadErr {};
struct ESearchMemErr {};
struct ESearchNoMatches {};
struct ESearchMacFSErr {};
struct ESearchOpenIndexErr {
  std::string path;
};
struct ESearchOpenResultErr {
  std::string path;
};

// An index read whole into memory, numbers in host order.  The string
// sections (names, titles, word pool) end in NUL, so no string read from an
// offset below a section's length runs past it.
struct HelpIndex {
  std::string names;                 // section 1
  std::vector<uint32_t> nameOffsets;  // section 2: one per document
  std::string titles;                // section 3
  std::vector<uint32_t> titleOffsets;  // section 4
  std::string wordPool;              // section 5
  struct Posting {
    uint16_t document;
    uint16_t count;
  };
  std::vector<Posting> postings;     // section 6
  struct WordRecord {
    uint32_t wordOffset;     // in the word pool
    uint32_t postingCount;
    uint32_t postingOffset;  // in bytes, into section 6
  };
  std::vector<WordRecord> words;     // section 7
  uint32_t postingBytes = 0;         // the length of section 6

  size_t DocumentCount() const { return nameOffsets.size(); }
};

// Reads an index from its bytes: ESearchReadErr when they end inside a
// length or a section, ESearchInvalid when a length rule is broken.  Bytes
// after the seventh section are not looked at.
HelpIndex ParseHelpIndex(std::string_view bytes);
// Reads the index file at a path (ESearchOpenIndexErr when it cannot be
// opened, else as ParseHelpIndex).
HelpIndex ReadHelpIndexFile(const std::string& path);

// The effective words of a text of words: split at blanks, lowered, with
// the punctuation around a word stripped and the stop words left out.
std::vector<std::string> HelpQueryWords(std::string_view text);
// One of the words a search never looks for ("the", "apl", ...).
bool IsHelpStopWord(std::string_view word);

struct HelpSearchHit {
  uint16_t document;
  int32_t score;
};

struct HelpRanking {
  std::vector<HelpSearchHit> hits;  // highest score first
  size_t wordsToFind = 0;           // effective words of each text
  size_t wordsToExclude = 0;
};

// Scores every document for the words to find (all of them or any), drops
// the documents holding a word to exclude, and ranks the rest.  Raises
// ESearchInvalid for an offset, postings range or document number outside
// its section and ESearchNoMatches when no document scores.
HelpRanking RankHelpDocuments(const HelpIndex& index, std::string_view words, bool all,
                              std::string_view exclude);

// Writes `text` with "<", ">" and "&" as entities; other bytes unchanged.
void WriteHTMLEscaped(std::ostream& out, std::string_view text);
// The ordering of the result list: higher scores first.
int CompareResultsByScore(const HelpSearchHit& a, const HelpSearchHit& b);


// Writes the page of search results: the words as typed, the ranked list of
// pages (links below `helpFolderUrl`) and the links to the contents and the
// index.  A document name that is absolute or climbs out of the help folder
// with ".." raises ESearchInvalid, as an offset outside its section does.
void WriteHelpResultPage(std::ostream& out, const HelpIndex& index, const HelpRanking& ranking,
                         std::string_view words, bool all, std::string_view exclude,
                         const std::string& helpFolderUrl);

}  // namespace zelk
