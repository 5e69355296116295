// Making the help index from the help pages: each page's title and the
// words of its text (tags, scripts and styles left out, entities decoded),
// counted per page and written in the index's seven big-endian sections.
// The build runs it over the help folder (zelk_help_index); the tests and
// the benchmark run it over pages of their own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace zelk {

class HelpIndexBuilder {
 public:
  // Adds a page by its name (relative to the help folder) and its HTML;
  // false when the index holds as many documents as it can address.
  bool AddPage(std::string_view name, std::string_view html);
  // Adds a document with its words given (lower case, as indexed).
  bool AddDocument(std::string_view name, std::string_view title,
                   const std::vector<std::string>& words);

  size_t DocumentCount() const { return documents_.size(); }

  // The index file's bytes; empty, with `error` set, when a section would
  // pass the index's length limit or there is no document.
  std::string Serialize(std::string* error) const;

 private:
  struct Document {
    std::string name;
    std::string title;
  };
  std::vector<Document> documents_;
  // word -> (document -> occurrences)
  std::map<std::string, std::map<uint16_t, uint32_t>, std::less<>> postings_;
};

// The words of a page's text as the index keeps them: runs of letters,
// digits, "_", "∆" and "⍙" (A–Z lowered), each with a leading "⎕", "⍞", ")"
// or ":" when one stands right before it; every other APL symbol is a word
// of its own.  Stop words are left out.
std::vector<std::string> HelpPageWords(std::string_view text);

// The text of an HTML page without its tags, with entities decoded; the
// title (the TITLE element's text) goes to `title`.
std::string HelpPageText(std::string_view html, std::string* title);

// The examples of a page: the text of each <PRE CLASS="example"> element,
// entities decoded, in page order.
std::vector<std::string> HelpPageExamples(std::string_view html);

}  // namespace zelk
