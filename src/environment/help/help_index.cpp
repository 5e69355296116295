// Reading the help index, ranking the pages for a search and writing the
// page of results.  Every number read from the index is checked against the
// section it points into before it is used, in 64-bit arithmetic, so no
// index, however made, can send a read outside its buffers.
#include "environment/help/help_index.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>
#include <new>
#include <ostream>

#include "environment/help/home_page.h"

namespace zelk {

namespace {

uint32_t BigEndian32(const unsigned char* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
uint16_t BigEndian16(const unsigned char* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// Reads the sections one after the other from the index's bytes.
class SectionReader {
 public:
  explicit SectionReader(std::string_view bytes) : bytes_(bytes) {}

  // The next section's data; `rule` checks its length.
  template <typename Rule>
  std::string_view Next(Rule rule) {
    if (bytes_.size() - position_ < 4) throw ESearchReadErr{};
    uint32_t length = BigEndian32(reinterpret_cast<const unsigned char*>(bytes_.data()) + position_);
    position_ += 4;
    if (!rule(length)) throw ESearchInvalid{};
    if (bytes_.size() - position_ < length) throw ESearchReadErr{};
    std::string_view data = bytes_.substr(position_, length);
    position_ += length;
    return data;
  }

 private:
  std::string_view bytes_;
  size_t position_ = 0;
};

bool WithinLimit(uint32_t length) { return length >= 1 && length <= kHelpIndexSectionLimit; }

// A string section: its last byte becomes NUL, so that every string ends
// inside the section.
std::string StringSection(std::string_view data) {
  std::string s(data);
  s.back() = '\0';
  return s;
}

std::vector<uint32_t> OffsetSection(std::string_view data) {
  std::vector<uint32_t> values(data.size() / 4);
  auto* p = reinterpret_cast<const unsigned char*>(data.data());
  for (size_t i = 0; i < values.size(); ++i) values[i] = BigEndian32(p + 4 * i);
  return values;
}

// The 19 words a search never looks for.
constexpr std::array<std::string_view, 19> kStopWords = {
    "apl", "zelk", "help", "contents", "the", "of", "a",  "and", "to", "an",
    "you", "be",   "with", "it",       "as",  "by", "on", "in",  "is"};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// A letter of the index's character set (lower case, ∆ and ⍙ included).
bool IsLetterByte(unsigned char c) { return (c >= 0x61 && c <= 0x7B) || (c >= 0xE1 && c <= 0xFB); }
bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

// The word of a record: the NUL-terminated string at its offset.
std::string_view RecordWord(const HelpIndex& index, const HelpIndex::WordRecord& record) {
  if (record.wordOffset >= index.wordPool.size()) throw ESearchInvalid{};
  return std::string_view(index.wordPool.c_str() + record.wordOffset);
}

// Calls `each(document, count)` for the record's postings after checking
// that the range lies in section 6 (computed in 64 bits: a huge count
// cannot wrap past the check) and that each document exists.
template <typename Each>
void ForEachPosting(const HelpIndex& index, const HelpIndex::WordRecord& record, Each each) {
  uint64_t end = uint64_t{record.postingOffset} + 4 * uint64_t{record.postingCount};
  if (end > index.postingBytes) throw ESearchInvalid{};
  // The offset need not be a multiple of 4; postings were read whole, so an
  // unaligned range would straddle entries and is refused.
  if (record.postingOffset % 4 != 0) throw ESearchInvalid{};
  size_t first = record.postingOffset / 4;
  for (size_t i = 0; i < record.postingCount; ++i) {
    const HelpIndex::Posting& posting = index.postings[first + i];
    if (posting.document >= index.DocumentCount()) throw ESearchInvalid{};
    each(posting.document, posting.count);
  }
}

// The weight of the first occurrence of `w` in `word`, 0 for none.
int MatchWeight(std::string_view word, std::string_view w) {
  size_t at = word.find(w);
  if (at == std::string_view::npos) return 0;
  if (at == 0) return word.size() == w.size() ? 4 : 3;
  unsigned char before = static_cast<unsigned char>(word[at - 1]);
  if (IsLetterByte(static_cast<unsigned char>(w[0])) && !IsLetterByte(before) && !IsDigit(before))
    return 2;
  return 1;
}

// Whether `x` occurs in `word` at a word start (the first occurrence only).
bool ExcludeMatches(std::string_view word, std::string_view x) {
  size_t at = word.find(x);
  if (at == std::string_view::npos) return false;
  if (at == 0) return true;
  unsigned char before = static_cast<unsigned char>(word[at - 1]);
  return !IsLetterByte(before) && !IsDigit(before);
}

int32_t SaturatedScore(int64_t score) {
  return static_cast<int32_t>(std::min<int64_t>(score, std::numeric_limits<int32_t>::max()));
}

// The NUL-terminated string at `offset` of a string section.
std::string_view StringAt(const std::string& section, uint32_t offset) {
  if (offset >= section.size()) throw ESearchInvalid{};
  return std::string_view(section.c_str() + offset);
}

// A document name that stays inside the help folder: relative, without a
// ".." step.
bool IsSafeDocumentName(std::string_view name) {
  if (name.empty() || name.front() == '/') return false;
  size_t start = 0;
  while (start <= name.size()) {
    size_t end = name.find('/', start);
    if (end == std::string_view::npos) end = name.size();
    if (name.substr(start, end - start) == "..") return false;
    start = end + 1;
  }
  return true;
}

// Text for an attribute or element: the three of WriteHTMLEscaped and both
// quotes.
void WriteAttributeEscaped(std::ostream& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<': out << "&lt;"; break;
      case '>': out << "&gt;"; break;
      case '&': out << "&amp;"; break;
      case '"': out << "&quot;"; break;
      case '\'': out << "&#39;"; break;
      default: out << c;
    }
  }
}

constexpr char kFontStart[] = "<FONT FACE=\"ZELK Mac\" SIZE=\"-1\">";

}  // namespace

HelpIndex ParseHelpIndex(std::string_view bytes) {
  try {
    SectionReader reader(bytes);
    HelpIndex index;
    index.names = StringSection(reader.Next(WithinLimit));
    index.nameOffsets =
        OffsetSection(reader.Next([](uint32_t l) { return WithinLimit(l) && l % 4 == 0; }));
    index.titles = StringSection(reader.Next(WithinLimit));
    uint64_t titleOffsetsLength = 4 * uint64_t{index.nameOffsets.size()};
    index.titleOffsets =
        OffsetSection(reader.Next([&](uint32_t l) { return l == titleOffsetsLength; }));
    index.wordPool = StringSection(reader.Next(WithinLimit));
    std::string_view postings = reader.Next([](uint32_t l) { return WithinLimit(l) && l % 4 == 0; });
    index.postingBytes = static_cast<uint32_t>(postings.size());
    index.postings.resize(postings.size() / 4);
    auto* p = reinterpret_cast<const unsigned char*>(postings.data());
    for (size_t i = 0; i < index.postings.size(); ++i)
      index.postings[i] = {BigEndian16(p + 4 * i), BigEndian16(p + 4 * i + 2)};
    std::string_view records =
        reader.Next([](uint32_t l) { return WithinLimit(l) && l % 12 == 0; });
    index.words.resize(records.size() / 12);
    p = reinterpret_cast<const unsigned char*>(records.data());
    for (size_t i = 0; i < index.words.size(); ++i)
      index.words[i] = {BigEndian32(p + 12 * i), BigEndian32(p + 12 * i + 4),
                        BigEndian32(p + 12 * i + 8)};
    return index;
  } catch (const std::bad_alloc&) {
    throw ESearchMemErr{};
  }
}

HelpIndex ReadHelpIndexFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw ESearchOpenIndexErr{path};
  // Nothing after seven sections of the largest length is looked at.
  constexpr size_t kLongest = kHelpIndexSections * (4 + size_t{kHelpIndexSectionLimit});
  std::string bytes;
  try {
    bytes.resize(kLongest);
  } catch (const std::bad_alloc&) {
    throw ESearchMemErr{};
  }
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (in.bad()) throw ESearchReadErr{};
  bytes.resize(static_cast<size_t>(in.gcount()));
  return ParseHelpIndex(bytes);
}

std::vector<std::string> HelpQueryWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && IsBlank(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !IsBlank(text[i])) ++i;
    if (start == i) break;
    std::string word(text.substr(start, i - start));
    for (char& c : word) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    // A word may hold a NUL typed into the field: it ends the word there.
    word.resize(std::strlen(word.c_str()));
    // Trailing punctuation goes, but never the first byte.
    while (word.size() > 1 && std::strchr(",.:')", word.back()) && word.back() != '\0')
      word.pop_back();
    // Leading punctuation goes, but never the last byte.
    size_t lead = 0;
    while (lead + 1 < word.size() && std::strchr(",'(", word[lead]) && word[lead] != '\0') ++lead;
    word.erase(0, lead);
    if (word.empty()) continue;
    if (IsHelpStopWord(word)) continue;
    words.push_back(std::move(word));
  }
  return words;
}

bool IsHelpStopWord(std::string_view word) {
  return std::find(kStopWords.begin(), kStopWords.end(), word) != kStopWords.end();
}

HelpRanking RankHelpDocuments(const HelpIndex& index, std::string_view words, bool all,
                              std::string_view exclude) {
  const size_t n = index.DocumentCount();
  HelpRanking ranking;
  std::vector<int64_t> total(n, 0);
  std::vector<int64_t> wordScore(n);
  std::vector<std::string> find = HelpQueryWords(words);
  ranking.wordsToFind = find.size();
  for (size_t k = 0; k < find.size(); ++k) {
    std::fill(wordScore.begin(), wordScore.end(), 0);
    const std::string& w = find[k];
    for (const HelpIndex::WordRecord& record : index.words) {
      int weight = MatchWeight(RecordWord(index, record), w);
      if (weight == 0) continue;
      ForEachPosting(index, record, [&](uint16_t document, uint16_t count) {
        wordScore[document] += int64_t{count} * weight;
      });
    }
    for (size_t d = 0; d < n; ++d) {
      if (!all) {
        total[d] += wordScore[d];
      } else if (k == 0) {
        total[d] = wordScore[d];
      } else if (wordScore[d] == 0) {
        total[d] = 0;
      } else if (total[d] > 0) {
        total[d] += wordScore[d];
      }
    }
  }
  std::vector<std::string> leaveOut = HelpQueryWords(exclude);
  ranking.wordsToExclude = leaveOut.size();
  std::vector<char> marked(n);
  for (const std::string& x : leaveOut) {
    std::fill(marked.begin(), marked.end(), 0);
    for (const HelpIndex::WordRecord& record : index.words) {
      if (!ExcludeMatches(RecordWord(index, record), x)) continue;
      ForEachPosting(index, record, [&](uint16_t document, uint16_t) { marked[document] = 1; });
    }
    for (size_t d = 0; d < n; ++d) {
      if (marked[d]) total[d] = 0;
    }
  }
  for (size_t d = 0; d < n; ++d) {
    if (total[d] > 0) ranking.hits.push_back({static_cast<uint16_t>(d), SaturatedScore(total[d])});
  }
  if (ranking.hits.empty()) throw ESearchNoMatches{};
  std::stable_sort(ranking.hits.begin(), ranking.hits.end(),
                   [](const HelpSearchHit& a, const HelpSearchHit& b) {
                     return CompareResultsByScore(a, b) < 0;
                   });
  return ranking;
}

void WriteHTMLEscaped(std::ostream& out, std::string_view text) {
  for (char c : text) {
    switch (c) {
      case '<': out << "&lt;"; break;
      case '>': out << "&gt;"; break;
      case '&': out << "&amp;"; break;
      default: out << c;
    }
  }
}

int CompareResultsByScore(const HelpSearchHit& a, const HelpSearchHit& b) {
  // In 64 bits: the difference of two 32-bit scores need not fit 32.
  int64_t difference = int64_t{b.score} - int64_t{a.score};
  return difference < 0 ? -1 : difference > 0 ? 1 : 0;
}

void WriteHelpResultPage(std::ostream& out, const HelpIndex& index, const HelpRanking& ranking,
                         std::string_view words, bool all, std::string_view exclude,
                         const std::string& helpFolderUrl) {
  out << "<!DOCTYPE HTML PUBLIC \"-//IETF//DTD HTML//EN\">\n<HTML>\n<HEAD>\n"
      << "<TITLE>ZELK Help: Search Results</TITLE>\n"
      << "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=utf-8\">\n</HEAD>\n<BODY>\n\n"
      << "<H2>ZELK Help - Search results:</H2><HR>\n";
  if (ranking.wordsToFind == 1)
    out << "<P>Documents matching search word: ";
  else
    out << "<P>Documents matching <I>" << (all ? "all" : "any") << "</I> of these words: ";
  out << kFontStart;
  WriteHTMLEscaped(out, words);
  out << "</FONT></P>\n";
  if (ranking.wordsToExclude > 0) {
    out << "<P>Excluding documents containing: " << kFontStart;
    WriteHTMLEscaped(out, exclude);
    out << "</FONT></P>\n";
  }
  if (ranking.hits.size() == 1)
    out << "<P><B><I>1 match</I></B></P>";
  else
    out << "<P><B><I>" << ranking.hits.size() << " matches</I></B></P>";
  out << "<UL>\n";
  for (const HelpSearchHit& hit : ranking.hits) {
    if (hit.document >= index.DocumentCount()) throw ESearchInvalid{};
    std::string_view name = StringAt(index.names, index.nameOffsets[hit.document]);
    std::string_view title = StringAt(index.titles, index.titleOffsets[hit.document]);
    if (!IsSafeDocumentName(name)) throw ESearchInvalid{};
    out << "<LI><A HREF=\"" << helpFolderUrl << '/' << PercentEncodePath(name) << "\">"
        << kFontStart;
    WriteAttributeEscaped(out, title);
    out << "</FONT></A>&nbsp;&nbsp;<SMALL>(" << hit.score << ")</SMALL></LI>\n";
  }
  out << "</UL>\n"
      << "<P></P><CENTER><SMALL><I>(The figure in brackets after each result is an arbitrary "
         "relevance rating showing how well the page matches the search criteria)</I></SMALL>"
         "</CENTER>\n"
      << "<HR>\n"
      << "<CENTER>[ <A HREF=\"" << helpFolderUrl << "/ch.htm\">Contents</A> | <A HREF=\""
      << helpFolderUrl << "/help_index.htm\">Index</A> ]</CENTER></BODY></HTML>\n";
}

}  // namespace zelk
