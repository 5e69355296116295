// ⎕CC.  Codes before a failing one have already taken effect.
#include "interpreter/sysfn/cursor_control.h"

#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/sysfn/argument_checks.h"
#include "interpreter/sysfn/result_arrays.h"

namespace zelk {

namespace {

constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr uint64_t kMostWords = 50;
constexpr int32_t kReadKey = -1;
constexpr int32_t kPosition = 0;
constexpr int32_t kGeometry = 20;

void WriteCharacters(Workspace& ws, uint32_t array) {
  if (ArrayRank(ws, array) > 1) RaiseRankError(ws);
  const uint64_t n = ElementCount(ws, array);
  // A slice at a time, each a tick: an attention stops a long text between
  // slices, with what was written before it shown, as codes before a failing
  // one have taken effect.
  AttentionTicker ticker(ws);
  ForEachTickedSlice(ticker, n, [&](uint64_t from, uint64_t to) {
    const uint8_t* first = ws.at(ArgumentData(ws, kRight), int64_t(n));
    HostWriteText(ws, first + from, first + to - 1);
  });
  PushShyEmptyVector(ws);
}

}  // namespace

void QuadCc(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t array = DescribedObject(ws, kRight);
  const uint8_t type = ws.u8(array + obj::kType);
  if (type == etype::kCharacter) return WriteCharacters(ws, array);
  if (type == etype::kNested) RaiseDomainError(ws);
  if (ArrayRank(ws, array) > 1) RaiseRankError(ws);
  const uint64_t n = ElementCount(ws, array);
  if (n > kMostWords) RaiseLengthError(ws);
  std::vector<int32_t> words;
  for (uint64_t i = 0; i < n; ++i) words.push_back(NextElementAsInteger(ws, kRight));

  size_t at = 0;
  while (at < words.size()) {
    const int32_t code = words[at];
    if (code == kReadKey) {
      const uint8_t key = uint8_t(ReadSessionKey(ws));
      return PushCharacters(ws, {&key, 1}, true);
    }
    int32_t answer[4] = {code, 0, 0, 0};
    const int following = int(words.size() - at - 1);
    SessionTerminalControl(ws, answer, words.data() + at + 1, following);
    if (answer[0] != 0) RaiseError(ws, uint16_t(answer[0]));
    if (code == kGeometry) {
      // The task gives the column first; the result has the line first.
      const int32_t geometry[] = {answer[2], answer[1], answer[3]};
      return PushIntegers(ws, geometry);
    }
    at += code == kPosition ? 3 : 1;
  }
  PushShyEmptyVector(ws);
}

}  // namespace zelk
