// Finding and replacing in the text of an APL text window: the search over
// host text (forwards or backwards, with or without case, whole APL names
// only, wrapping round the end), and Find Next, Replace and Find Next and
// Replace All over any text that offers a selection (FindTarget), with the
// outcome the find dialog shows in its status line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zelk {

struct FindOptions {
  bool backwards = false;
  bool matchCase = false;
  bool wholeWord = false;
  bool wrap = false;
};

// The offset of the first match met from `start` in the search direction,
// or -1.  Every start position of the text is tried at most once: with wrap
// the search goes round the end and stops before it comes back to `start`.
// A start at or past the end begins at the other end with wrap (or finds
// nothing without); a negative start begins at 0.
int32_t SearchAplText(std::string_view text, std::string_view pattern, int32_t start, const FindOptions& options);

// The text of a window the find dialog works on.
class FindTarget {
 public:
  virtual ~FindTarget() = default;
  virtual std::string FindText() const = 0;
  virtual int32_t SelectionStart() const = 0;
  virtual int32_t SelectionLength() const = 0;
  virtual void SelectRange(int32_t start, int32_t length) = 0;
  // Replaces the selection by the text (host characters).
  virtual void ReplaceSelectionText(std::string_view text) = 0;
  virtual bool IsReadOnly() const = 0;
  // Find Next brings its window to the front with the text focused.
  virtual void BringToFront() {}
  // The text takes the keyboard focus.
  virtual void FocusText() {}
  // Scrolls so the offset shows.
  virtual void ShowTextOffset(int32_t offset) { (void)offset; }
};

// What the find dialog's fields say.
struct FindRequest {
  std::string pattern;
  std::string replacement;
  FindOptions options;
};

// The outcome shown in the dialog's status line: the text, prominent or
// greyed.  `replaceButtonsOff` asks the dialog to disable its replace
// buttons until it next updates them.
struct FindStatus {
  std::string text;
  bool prominent = false;
  bool replaceButtonsOff = false;
  bool operator==(const FindStatus&) const = default;
};

inline constexpr char kFindDidNotWrap[] = "Did not wrap";
inline constexpr char kFindWrapped[] = "Wrapped";
inline constexpr char kFindNotFound[] = "Search string not found";

// Whether the selection is the pattern (exactly with match case, else
// letters in either case).
bool SelectionMatches(const FindTarget& target, const FindRequest& request);

FindStatus FindNextIn(FindTarget& target, const FindRequest& request);
FindStatus ReplaceAndFindNextIn(FindTarget& target, const FindRequest& request);
// Replaces every match: with wrap from the start of the text forwards, else
// from the selection in the search direction, never visiting a replaced
// text again.
FindStatus ReplaceAllIn(FindTarget& target, const FindRequest& request, int32_t* count = nullptr);

// "1 string replaced", "%d strings replaced".
std::string ReplaceCountText(int32_t count);

}  // namespace zelk
