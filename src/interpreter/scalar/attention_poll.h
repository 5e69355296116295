// The attention poll of the long loops of the primitives: one tick per block
// of work, each of which asks the host, so that a user can interrupt any
// loop over a big argument without the loop paying for a host call per
// element.
#pragma once

#include <cstdint>
#include <new>
#include <stdexcept>
#include <vector>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/image.h"

namespace zelk {

// The loops count one tick per this many elements.
constexpr int64_t kElementsPerPollTick = 65536;

// One tick of the header's interrupt countdown (u16 at 448), which the
// executor reloads at every poll of its own.  The first tick since then may
// be the end of a short loop and asks nothing; from the second on the
// primitive has done a block of work, and every tick asks the host for a
// pending attention: one it reports (or one counted before, the first of a
// line too) leaves as INTERRUPT and does not return.  A tick stands for
// kElementsPerPollTick units of work, which even the slowest loops get
// through within a few milliseconds.
void TickAttentionCountdown(Workspace& ws);

// The poll of a long loop that has just done a block of its work: the host
// is asked at once, and an attention leaves as TickAttentionCountdown's does.
void PollLongLoop(Workspace& ws);

// Ticks once for every kElementsPerPollTick elements done, given the elements
// still to do before and after a slice of work; a loop that runs in slices of
// at most kElementsPerPollTick calls this after each slice.
inline void TickForElementsDone(Workspace& ws, int64_t remainingBefore, int64_t remainingAfter) {
  if (remainingBefore - remainingAfter > ws.largestAttentionStep)
    ws.largestAttentionStep = remainingBefore - remainingAfter;
  // A tick falls on each element whose count still to do (itself included) is
  // one more than a multiple of 65536.
  const int64_t before = (remainingBefore + kElementsPerPollTick - 1) / kElementsPerPollTick;
  const int64_t after = (remainingAfter + kElementsPerPollTick - 1) / kElementsPerPollTick;
  for (int64_t k = after; k < before; ++k) TickAttentionCountdown(ws);
}

// Counts units of work done (elements, comparisons) and ticks the attention
// countdown once for every kElementsPerPollTick of them.  A loop reports its
// work as it goes, about a tick's worth at a time at the most: the work it
// does before it reports is work an attention waits for.  The largest report
// is kept in the workspace (Workspace::largestAttentionStep) for the tests.
class AttentionTicker {
 public:
  explicit AttentionTicker(Workspace& ws) : ws_(ws) {}
  void Done(int64_t units) {
    if (units > ws_.largestAttentionStep) ws_.largestAttentionStep = units;
    untilTick_ -= units;
    while (untilTick_ <= 0) {
      TickAttentionCountdown(ws_);
      untilTick_ += kElementsPerPollTick;
    }
  }

 private:
  Workspace& ws_;
  int64_t untilTick_ = kElementsPerPollTick;
};

// Runs work(from, to) over [0, count) a slice of kElementsPerPollTick
// units at a time, ticking after each: a loop over data that is written
// as one pass (a fill, a copy, a conversion) polls as it goes.
template <typename Work>
void ForEachTickedSlice(AttentionTicker& ticker, uint64_t count, Work work) {
  for (uint64_t from = 0; from < count; from += uint64_t(kElementsPerPollTick)) {
    const uint64_t slice = uint64_t(kElementsPerPollTick);
    const uint64_t to = count - from < slice ? count : from + slice;
    work(from, to);
    ticker.Done(int64_t(to - from));
  }
}

// Room for n entries in a table outside the workspace, sized by the data:
// when the system has not that much to give, WS FULL, as for an array the
// workspace cannot hold, and never the end of the session.  For a caller
// that has changed nothing yet.
template <typename T>
void ReserveTable(Workspace& ws, std::vector<T>& table, uint64_t n) {
  try {
    table.reserve(n);
  } catch (const std::bad_alloc&) {
    RaiseWsFull(ws);
  } catch (const std::length_error&) {
    RaiseWsFull(ws);
  }
}

// A table outside the workspace made n copies of `value`, a tick's worth at
// a time: a large table takes its memory from the system page by page as
// it is first written, which for hundreds of megabytes is a long wait.
// When the system cannot give the room, std::bad_alloc: the caller answers
// WS FULL or goes another way (a search scans instead).
template <typename T>
void AssignTicked(AttentionTicker& ticker, std::vector<T>& table, uint64_t n, const T& value) {
  table.clear();
  table.reserve(n);
  for (uint64_t done = 0; done < n;) {
    const uint64_t take =
        n - done < uint64_t(kElementsPerPollTick) ? n - done : uint64_t(kElementsPerPollTick);
    table.insert(table.end(), take, value);
    done += take;
    ticker.Done(int64_t(take));
  }
}

}  // namespace zelk
