// The search and the find dialog's operations over a window's text.
#include "environment/editor/find_replace.h"

#include <cctype>

#include "environment/editor/apl_text_scan.h"

namespace zelk {

namespace {

bool SameLetter(uint8_t a, uint8_t b) {
  if (a == b) return true;
  if (a >= 0x80 || b >= 0x80) return false;  // only ASCII letters fold
  return std::toupper(a) == b || std::tolower(a) == b;
}

bool BytesMatch(std::string_view text, std::string_view pattern, int32_t pos, bool matchCase) {
  if (size_t(pos) + pattern.size() > text.size()) return false;
  for (size_t k = 0; k < pattern.size(); ++k) {
    uint8_t t = uint8_t(text[size_t(pos) + k]);
    uint8_t p = uint8_t(pattern[k]);
    if (matchCase ? t != p : !SameLetter(p, t)) return false;
  }
  return true;
}

// A match counts as a whole word when neither end runs on into a name: the
// character after it (none at the end) is no name character or the match
// ends in one that is none; the character before it (none at the start) is
// no name character or the match begins with neither a name character nor
// ⎕ (A⎕IO holds no ⎕IO, A+⎕IO does).
bool StandsAlone(std::string_view text, int32_t pos, int32_t n) {
  auto at = [&](int32_t i) { return uint8_t(text[size_t(i)]); };
  const int32_t length = int32_t(text.size());
  bool endOk = pos + n >= length || !IsAplNameChar(at(pos + n)) || !IsAplNameChar(at(pos + n - 1));
  bool startOk = pos == 0 || !IsAplNameChar(at(pos - 1)) || !(IsAplNameChar(at(pos)) || IsAplQuad(at(pos)));
  return endOk && startOk;
}

int32_t TextLength(const FindTarget& target) { return int32_t(target.FindText().size()); }

// The outcome of a found match r searched for from start.
FindStatus FoundStatus(int32_t r, int32_t start, bool backwards) {
  bool inDirection = backwards ? r <= start : r >= start;
  if (inDirection) return {kFindDidNotWrap, false, false};
  return {kFindWrapped, true, false};
}

// Where a search in the direction begins from the selection: forwards at its
// end (the start of the text when that is the end and wrap is on),
// backwards one before it (the end of the text when that is before the
// start and wrap is on).  -1: there is nothing left to search.  `from` is
// where the search would begin without going round, which tells whether a
// match found lies beyond a wrap.
int32_t StartFromSelection(int32_t selectionStart, int32_t selectionEnd, int32_t length, const FindOptions& options,
                           int32_t& from) {
  if (!options.backwards) {
    from = selectionEnd;
    if (selectionEnd >= length) return options.wrap ? 0 : -1;
    return selectionEnd;
  }
  from = selectionStart - 1;
  if (from < 0) return options.wrap && length > 0 ? length - 1 : -1;
  return from;
}

}  // namespace

int32_t SearchAplText(std::string_view text, std::string_view pattern, int32_t start, const FindOptions& options) {
  const int32_t length = int32_t(text.size());
  const int32_t n = int32_t(pattern.size());
  if (n == 0 || length == 0) return -1;
  int32_t pos = start < 0 ? 0 : start;
  if (pos >= length) {
    if (!options.wrap) return -1;
    pos = options.backwards ? length - 1 : 0;
  }
  for (int32_t visited = 0; visited < length; ++visited) {
    if (BytesMatch(text, pattern, pos, options.matchCase) && (!options.wholeWord || StandsAlone(text, pos, n))) {
      return pos;
    }
    if (!options.backwards) {
      if (++pos >= length) {
        if (!options.wrap) return -1;
        pos = 0;
      }
    } else {
      if (--pos < 0) {
        if (!options.wrap) return -1;
        pos = length - 1;
      }
    }
  }
  return -1;
}

bool SelectionMatches(const FindTarget& target, const FindRequest& request) {
  if (request.pattern.empty() || target.SelectionLength() != int32_t(request.pattern.size())) return false;
  std::string text = target.FindText();
  return BytesMatch(text, request.pattern, target.SelectionStart(), request.options.matchCase);
}

FindStatus FindNextIn(FindTarget& target, const FindRequest& request) {
  int32_t selectionStart = target.SelectionStart();
  int32_t from = 0;
  int32_t start = StartFromSelection(selectionStart, selectionStart + target.SelectionLength(),
                                     TextLength(target), request.options, from);
  int32_t r = start < 0 ? -1 : SearchAplText(target.FindText(), request.pattern, start, request.options);
  if (r < 0) return {kFindNotFound, true, false};
  target.BringToFront();
  target.FocusText();
  target.SelectRange(r, int32_t(request.pattern.size()));
  return FoundStatus(r, from, request.options.backwards);
}

FindStatus ReplaceAndFindNextIn(FindTarget& target, const FindRequest& request) {
  int32_t selectionStart = target.SelectionStart();
  int32_t selectionEnd = selectionStart + target.SelectionLength();
  if (!target.IsReadOnly() && SelectionMatches(target, request)) {
    target.ReplaceSelectionText(request.replacement);
    // The search goes on beyond the replacement, never into it.
    selectionEnd = selectionStart + int32_t(request.replacement.size());
  }
  int32_t from = 0;
  int32_t start = StartFromSelection(selectionStart, selectionEnd, TextLength(target), request.options, from);
  int32_t r = start < 0 ? -1 : SearchAplText(target.FindText(), request.pattern, start, request.options);
  if (r < 0) return {kFindNotFound, true, true};
  target.SelectRange(r, int32_t(request.pattern.size()));
  return FoundStatus(r, from, request.options.backwards);
}

FindStatus ReplaceAllIn(FindTarget& target, const FindRequest& request, int32_t* countOut) {
  FindOptions options = request.options;
  int32_t start;
  if (options.wrap) {
    options.backwards = false;
    start = 0;
  } else if (options.backwards) {
    start = target.SelectionStart() - 1;
  } else {
    start = target.SelectionStart() + target.SelectionLength();
  }
  options.wrap = false;
  const int32_t n = int32_t(request.pattern.size());
  const int32_t replaced = int32_t(request.replacement.size());
  int32_t count = 0;
  while (!target.IsReadOnly() && start >= 0) {
    std::string text = target.FindText();
    if (start >= int32_t(text.size())) break;
    int32_t r = SearchAplText(text, request.pattern, start, options);
    if (r < 0) break;
    target.SelectRange(r, n);
    target.ReplaceSelectionText(request.replacement);
    ++count;
    target.ShowTextOffset(r);
    // Forwards past the replacement; backwards so that the next match ends
    // before the one replaced: no replaced text is searched again.
    start = options.backwards ? r - n : r + replaced;
  }
  target.FocusText();
  if (countOut) *countOut = count;
  return {ReplaceCountText(count), true, true};
}

std::string ReplaceCountText(int32_t count) {
  if (count == 1) return "1 string replaced";
  return std::to_string(count) + " strings replaced";
}

}  // namespace zelk
