// ⎕SS.  The scan compares in place: nothing allocates until the scan is
// done, so the offsets of the text and the strings stay good; matches and
// the new text are collected in C++ memory and become one array at the end.
#include "interpreter/sysfn/string_search.h"

#include <cstring>
#include <vector>

#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/system_variables.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/sysfn/result_arrays.h"

namespace zelk {

namespace {

// A string inside the argument: where its characters lie, and how many.
struct Piece {
  int64_t data = 0;
  uint32_t length = 0;
};

constexpr uint64_t kPollInterval = 65536;  // positions scanned between polls

// A character scalar or vector; any empty vector is the empty string.
// Anything else is DOMAIN ERROR.
Piece StringOf(Workspace& ws, uint32_t object) {
  const uint32_t rankBytes = ws.u16(object + obj::kRankBytes);
  if (rankBytes > 4) RaiseDomainError(ws);
  const uint64_t n = ElementCount(ws, object);
  if (n == 0) return {};
  if (ws.u8(object + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  return {int64_t(object) + obj::kShape + rankBytes, uint32_t(n)};
}

bool IsList(const Workspace& ws, uint32_t object) {
  return ws.u8(object + obj::kType) == etype::kNested && ElementCount(ws, object) != 0;
}

// One string, or each item of a list of them.
std::vector<Piece> StringsOf(Workspace& ws, uint32_t object) {
  if (!IsList(ws, object)) return {StringOf(ws, object)};
  if (ws.u16(object + obj::kRankBytes) > 4) RaiseDomainError(ws);
  std::vector<Piece> strings;
  const uint64_t n = ElementCount(ws, object);
  for (uint64_t i = 0; i < n; ++i) strings.push_back(StringOf(ws, NestedItem(ws, object, i)));
  return strings;
}

// The scan reads the text and the strings in place: nothing allocates
// while it runs, so their addresses stay good (an attention poll does not
// allocate either).
class Scan {
 public:
  Scan(Workspace& ws, Piece text, const std::vector<Piece>& strings)
      : ws_(ws),
        length_(text.length),
        text_(text.length ? ws.at(text.data, text.length) : nullptr) {
    for (const Piece& s : strings)
      strings_.push_back({s.length ? ws.at(s.data, s.length) : nullptr, s.length});
  }

  // The index of the first string that matches at position p, or -1.
  int Match(uint32_t p) const {
    const uint32_t left = length_ - p;
    const uint8_t* at = text_ + p;
    for (size_t k = 0; k < strings_.size(); ++k) {
      const Sought& s = strings_[k];
      if (s.length == 0 || s.length > left || at[0] != s.first[0]) continue;
      if (std::memcmp(at, s.first, s.length) == 0) return int(k);
    }
    return -1;
  }

  // Polls for an attention every so many positions, as a long loop does:
  // any attention ends the search at once.
  void Passed(uint64_t positions) {
    sincePoll_ += positions;
    if (sincePoll_ >= kPollInterval) {
      sincePoll_ = 0;
      PollLongLoop(ws_);
    }
  }

  // What is collected must fit the free space to become the result: more
  // is WS FULL at once, before host memory grows without bound.
  void NeedRoom(uint64_t bytes) { RequireFreeBytes(ws_, bytes); }

  uint32_t length() const { return length_; }
  uint8_t At(uint32_t p) const { return text_[p]; }
  uint32_t SoughtLength(int k) const { return strings_[size_t(k)].length; }
  Workspace& ws() { return ws_; }

 private:
  struct Sought {
    const uint8_t* first;
    uint32_t length;
  };
  Workspace& ws_;
  uint32_t length_;
  const uint8_t* text_;
  std::vector<Sought> strings_;
  uint64_t sincePoll_ = 0;
};

// Every position where a string starts; with a list, the string's index
// beside it.  Occurrences may overlap.
void Search(Scan& scan, bool list) {
  const int32_t origin = IndexOrigin(scan.ws());
  std::vector<int32_t> found;
  for (uint32_t p = 0; p < scan.length(); ++p) {
    const int k = scan.Match(p);
    if (k >= 0) {
      found.push_back(int32_t(p) + origin);
      if (list) found.push_back(k + origin);
      scan.NeedRoom(4 * uint64_t(found.size()));
    }
    scan.Passed(1);
  }
  if (list)
    PushIntegerMatrix(scan.ws(), found, uint32_t(found.size() / 2), 2);
  else
    PushIntegers(scan.ws(), found);
}

// The text with each occurrence replaced; the scan goes on after it.
void Replace(Scan& scan, Workspace& ws, const std::vector<Piece>& replacements) {
  // The replacements are copied first: they lie in the workspace too.
  std::vector<std::vector<uint8_t>> with;
  for (const Piece& r : replacements) {
    const uint8_t* from = r.length ? ws.at(r.data, r.length) : nullptr;
    with.emplace_back(from, from + r.length);
  }
  std::vector<uint8_t> out;
  out.reserve(scan.length());
  uint32_t p = 0;
  while (p < scan.length()) {
    const int k = scan.Match(p);
    if (k < 0) {
      out.push_back(scan.At(p));
      ++p;
      scan.Passed(1);
      continue;
    }
    const std::vector<uint8_t>& r = with.size() == 1 ? with[0] : with[size_t(k)];
    scan.NeedRoom(uint64_t(out.size()) + r.size());
    out.insert(out.end(), r.begin(), r.end());
    p += scan.SoughtLength(k);
    scan.Passed(scan.SoughtLength(k));
  }
  PushCharacters(ws, out);
}

}  // namespace

void QuadSs(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  CompactWorkspace(ws);
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  if (ws.u8(right + obj::kType) != etype::kNested) RaiseDomainError(ws);
  if (ws.u16(right + obj::kRankBytes) != 4) RaiseRankError(ws);
  const uint64_t items = ElementCount(ws, right);
  if (items != 2 && items != 3) RaiseLengthError(ws);

  const Piece text = StringOf(ws, NestedItem(ws, right, 0));
  const uint32_t searched = NestedItem(ws, right, 1);
  const bool list = IsList(ws, searched);
  Scan scan(ws, text, StringsOf(ws, searched));
  if (items == 2) return Search(scan, list);

  const uint32_t replacing = NestedItem(ws, right, 2);
  const std::vector<Piece> replacements =
      list && IsList(ws, replacing) ? StringsOf(ws, replacing)
                                    : std::vector<Piece>{StringOf(ws, replacing)};
  if (list && IsList(ws, replacing) && ElementCount(ws, replacing) != ElementCount(ws, searched))
    RaiseLengthError(ws);
  Replace(scan, ws, replacements);
}

}  // namespace zelk
