// Making the help index: page text, page words and the seven sections.
#include "environment/help/help_index_builder.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>

#include "environment/help/help_index.h"
#include "host/exchange/host_text.h"

namespace zelk {

namespace {

constexpr size_t kMostDocuments = size_t{std::numeric_limits<uint16_t>::max()} + 1;

void AppendBigEndian32(std::string& out, uint32_t v) {
  out += static_cast<char>(v >> 24);
  out += static_cast<char>(v >> 16);
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}
void AppendBigEndian16(std::string& out, uint16_t v) {
  out += static_cast<char>(v >> 8);
  out += static_cast<char>(v);
}

char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool StartsWithNoCase(std::string_view text, size_t at, std::string_view prefix) {
  if (text.size() - at < prefix.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    if (LowerAscii(text[at + i]) != prefix[i]) return false;
  }
  return true;
}

// A code point an entity may stand for; anything else is the replacement
// character.
uint32_t ValidCodePoint(uint32_t cp) {
  return (cp == 0 || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) ? kReplacementCharacter : cp;
}

// Decodes the entity at `at` (which holds "&") into `out`; returns the
// position after it, or at + 1 with "&" written when it is no entity.
size_t DecodeEntity(std::string_view html, size_t at, std::string& out) {
  size_t semicolon = html.find(';', at);
  if (semicolon == std::string_view::npos || semicolon - at > 10) {
    out += '&';
    return at + 1;
  }
  std::string_view name = html.substr(at + 1, semicolon - at - 1);
  static constexpr struct {
    std::string_view name;
    const char* text;
  } kNamed[] = {{"lt", "<"}, {"gt", ">"}, {"amp", "&"}, {"quot", "\""}, {"apos", "'"}, {"nbsp", " "}};
  for (const auto& entity : kNamed) {
    if (name == entity.name) {
      out += entity.text;
      return semicolon + 1;
    }
  }
  if (name.size() >= 2 && name[0] == '#') {
    bool hex = name[1] == 'x' || name[1] == 'X';
    uint32_t cp = 0;
    bool ok = name.size() > (hex ? 2u : 1u);
    for (size_t i = hex ? 2 : 1; i < name.size() && ok; ++i) {
      char c = LowerAscii(name[i]);
      int digit = (c >= '0' && c <= '9') ? c - '0' : (hex && c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
      if (digit < 0 || cp > 0x10FFFF) ok = false;
      else cp = cp * (hex ? 16 : 10) + static_cast<uint32_t>(digit);
    }
    if (ok) {
      AppendUtf8(out, ValidCodePoint(cp));
      return semicolon + 1;
    }
  }
  out += '&';
  return at + 1;
}

// The end of the element's text that starts at `from`: the position of
// "</name" (any case), or the end of the page.
size_t EndOfElement(std::string_view html, size_t from, std::string_view name) {
  for (size_t at = html.find('<', from); at != std::string_view::npos; at = html.find('<', at + 1)) {
    if (at + 1 < html.size() && html[at + 1] == '/' && StartsWithNoCase(html, at + 2, name)) return at;
  }
  return html.size();
}

// The tag name at `at` (after "<"), lowered.
std::string TagName(std::string_view html, size_t at) {
  std::string name;
  while (at < html.size() && (std::isalnum(static_cast<unsigned char>(html[at])) != 0)) {
    name += LowerAscii(html[at]);
    ++at;
  }
  return name;
}

// Text of html[from, to) with tags dropped (each a blank) and entities decoded.
std::string TextOf(std::string_view html, size_t from, size_t to, std::string* title) {
  std::string out;
  size_t i = from;
  while (i < to) {
    char c = html[i];
    if (c == '&') {
      i = DecodeEntity(html.substr(0, to), i, out);
    } else if (c == '<') {
      std::string name = TagName(html, i + 1);
      size_t close = html.find('>', i);
      if (close == std::string_view::npos || close >= to) break;
      size_t after = close + 1;
      if (name == "script" || name == "style" || name == "title") {
        size_t end = std::min(EndOfElement(html, after, name), to);
        if (name == "title" && title != nullptr && title->empty())
          *title = TextOf(html, after, end, nullptr);
        size_t endClose = html.find('>', end);
        after = (endClose == std::string_view::npos || endClose >= to) ? to : endClose + 1;
      }
      if (html.substr(i, 4) == "<!--") {
        size_t end = html.find("-->", i + 4);
        after = (end == std::string_view::npos || end >= to) ? to : end + 3;
      }
      out += ' ';
      i = after;
    } else {
      out += c;
      ++i;
    }
  }
  return out;
}

// The code point at `i` and its length in bytes (a malformed byte is one
// code point of its own).
uint32_t CodePointAt(std::string_view s, size_t i, size_t* length) {
  return DecodeUtf8(s.substr(i), *length);
}

bool IsWordCodePoint(uint32_t cp) {
  return (cp < 0x80 && (std::isalnum(static_cast<int>(cp)) != 0 || cp == '_')) || cp == 0x2206 ||
         cp == 0x2359;
}

bool IsSpaceCodePoint(uint32_t cp) { return cp <= 0x20 || cp == 0xA0 || cp == kReplacementCharacter; }

// A line of an example without its tags, entities decoded.
std::string ExampleLine(std::string_view line) {
  std::string out;
  size_t i = 0;
  while (i < line.size()) {
    if (line[i] == '<') {
      size_t close = line.find('>', i);
      if (close == std::string_view::npos) break;
      i = close + 1;
    } else if (line[i] == '&') {
      i = DecodeEntity(line, i, out);
    } else {
      out += line[i++];
    }
  }
  return out;
}

// Output that a transcript would read as typed: the prompt's six blanks, or
// a definition line number in brackets.
bool LooksLikePrompt(std::string_view line) {
  if (line.substr(0, 6) == "      ") return true;
  if (line.empty() || line[0] != '[') return false;
  size_t close = line.find(']');
  return close != std::string_view::npos && close > 1 &&
         line.substr(1, close - 1).find_first_not_of("0123456789.") == std::string_view::npos;
}

// The session transcript of an example: lines in <kbd> are typed, the
// others output, written with a backslash when they look like a prompt.
std::string ExampleTranscript(std::string_view block) {
  std::string session;
  size_t start = 0;
  while (start < block.size()) {
    size_t end = block.find('\n', start);
    if (end == std::string_view::npos) end = block.size();
    std::string_view raw = block.substr(start, end - start);
    start = end + 1;
    std::string line = ExampleLine(raw);
    bool typed = raw.find("<kbd>") != std::string_view::npos;
    if (!typed && LooksLikePrompt(line)) session += '\\';
    session += line;
    session += '\n';
  }
  return session;
}

}  // namespace

std::string HelpPageText(std::string_view html, std::string* title) {
  if (title != nullptr) title->clear();
  return TextOf(html, 0, html.size(), title);
}

std::vector<std::string> HelpPageWords(std::string_view text) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < text.size()) {
    size_t length = 0;
    uint32_t cp = CodePointAt(text, i, &length);
    bool prefix = cp == 0x2395 || cp == 0x235E || cp == ')' || cp == ':';
    size_t start = i;
    size_t j = i + length;
    if (prefix && j < text.size()) {
      size_t nextLength = 0;
      if (!IsWordCodePoint(CodePointAt(text, j, &nextLength))) prefix = false;
    } else {
      prefix = false;
    }
    if (prefix || IsWordCodePoint(cp)) {
      if (!prefix) j = i;
      while (j < text.size()) {
        size_t n = 0;
        if (!IsWordCodePoint(CodePointAt(text, j, &n))) break;
        j += n;
      }
      std::string word(text.substr(start, j - start));
      for (char& c : word) c = LowerAscii(c);
      if (!IsHelpStopWord(word)) words.push_back(std::move(word));
      i = j;
      continue;
    }
    if (cp >= 0x80 && !IsSpaceCodePoint(cp)) words.emplace_back(text.substr(i, length));
    i += length;
  }
  return words;
}

std::vector<std::string> HelpPageExamples(std::string_view html) {
  std::vector<std::string> examples;
  static constexpr std::string_view kOpen = "<pre class=\"example\">";
  size_t at = 0;
  while (true) {
    size_t found = std::string_view::npos;
    for (size_t k = html.find('<', at); k != std::string_view::npos; k = html.find('<', k + 1)) {
      if (StartsWithNoCase(html, k, kOpen)) {
        found = k;
        break;
      }
    }
    if (found == std::string_view::npos) break;
    size_t start = found + kOpen.size();
    size_t end = EndOfElement(html, start, "pre");
    examples.push_back(ExampleTranscript(html.substr(start, end - start)));
    at = end;
  }
  return examples;
}

bool HelpIndexBuilder::AddPage(std::string_view name, std::string_view html) {
  std::string title;
  std::string text = HelpPageText(html, &title);
  if (title.empty()) title = std::string(name);
  return AddDocument(name, title, HelpPageWords(text));
}

bool HelpIndexBuilder::AddDocument(std::string_view name, std::string_view title,
                                   const std::vector<std::string>& words) {
  if (documents_.size() >= kMostDocuments) return false;
  auto document = static_cast<uint16_t>(documents_.size());
  documents_.push_back({std::string(name), std::string(title)});
  for (const std::string& word : words) {
    if (word.empty()) continue;
    auto it = postings_.find(word);
    if (it == postings_.end()) it = postings_.emplace(word, std::map<uint16_t, uint32_t>{}).first;
    ++it->second[document];
  }
  return true;
}

std::string HelpIndexBuilder::Serialize(std::string* error) const {
  if (documents_.empty()) {
    *error = "no help pages to index";
    return {};
  }
  std::string names, nameOffsets, titles, titleOffsets, pool, postings, records;
  auto addString = [](std::string& section, std::string_view text) {
    auto offset = static_cast<uint32_t>(section.size());
    // A NUL inside a title or name would end it early: keep what precedes.
    section.append(text.substr(0, std::min(text.find('\0'), text.size())));
    section += '\0';
    return offset;
  };
  for (const Document& document : documents_) {
    AppendBigEndian32(nameOffsets, addString(names, document.name));
    AppendBigEndian32(titleOffsets, addString(titles, document.title));
  }
  for (const auto& [word, counts] : postings_) {
    uint32_t wordOffset = addString(pool, word);
    auto first = static_cast<uint32_t>(postings.size());
    for (const auto& [document, count] : counts) {
      AppendBigEndian16(postings, document);
      AppendBigEndian16(postings, static_cast<uint16_t>(std::min<uint32_t>(count, 0xFFFF)));
    }
    AppendBigEndian32(records, wordOffset);
    AppendBigEndian32(records, static_cast<uint32_t>(counts.size()));
    AppendBigEndian32(records, first);
  }
  // Every section must hold something: a page set without a single word
  // gets one empty word with no postings and one empty posting.
  if (records.empty()) {
    AppendBigEndian32(records, addString(pool, ""));
    AppendBigEndian32(records, 0);
    AppendBigEndian32(records, 0);
  }
  if (postings.empty()) AppendBigEndian32(postings, 0);
  std::string out;
  for (const std::string* section :
       {&names, &nameOffsets, &titles, &titleOffsets, &pool, &postings, &records}) {
    if (section->size() > kHelpIndexSectionLimit) {
      *error = "a section of the help index would be longer than 1 MiB";
      return {};
    }
    AppendBigEndian32(out, static_cast<uint32_t>(section->size()));
    out += *section;
  }
  return out;
}

}  // namespace zelk
