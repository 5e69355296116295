// Best-fit allocation from the free queue and release with merging.
#include "interpreter/files/free_space.h"

#include <algorithm>
#include <utility>

namespace zelk::compfile {

namespace {

uint32_t& RunFirst(FreeQueueWords& q, uint32_t i) { return q[fque::kFirstRun + 2 * i]; }
uint32_t& RunLength(FreeQueueWords& q, uint32_t i) { return q[fque::kFirstRun + 2 * i + 1]; }

// Removes run i; the following runs move down one slot.
void RemoveRun(FreeQueueWords& q, uint32_t i) {
  uint32_t& n = q[fque::kCount];
  for (uint32_t j = i; j + 1 < n; ++j) {
    RunFirst(q, j) = RunFirst(q, j + 1);
    RunLength(q, j) = RunLength(q, j + 1);
  }
  --n;
}

}  // namespace

bool AllocateRun(FreeQueueWords& queue, uint32_t blocks, uint32_t& first) {
  const uint32_t n = std::min(queue[fque::kCount], fque::kMaxRuns);
  int choice = -1;
  uint32_t best = 0;
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t length = RunLength(queue, i);
    if (length >= blocks && (choice < 0 || length <= best)) {
      choice = int(i);
      best = length;
    }
  }
  if (choice < 0) return false;
  first = RunFirst(queue, choice);
  if (best == blocks) {
    RemoveRun(queue, choice);
  } else {
    RunFirst(queue, choice) += blocks;
    RunLength(queue, choice) -= blocks;
  }
  return true;
}

void ReleaseRun(FreeQueueWords& queue, uint32_t first, uint32_t length) {
  uint32_t& n = queue[fque::kCount];
  if (n > fque::kMaxRuns) n = fque::kMaxRuns;
  uint32_t s = first, m = length;
  for (uint32_t i = 0; i < n;) {
    const uint32_t t = RunFirst(queue, i), l = RunLength(queue, i);
    if (uint64_t(s) + m == t) {
      m += l;
    } else if (uint64_t(t) + l == s) {
      s = t;
      m += l;
    } else {
      ++i;
      continue;
    }
    // Merged: the neighbour leaves its slot and the scan starts again.
    RemoveRun(queue, i);
    i = 0;
  }
  if (n < fque::kMaxRuns) {
    RunFirst(queue, n) = s;
    RunLength(queue, n) = m;
    ++n;
    return;
  }
  // Full: carry the run down the slots; the shortest falls out of slot 0.
  for (int i = int(fque::kMaxRuns) - 1; i >= 0; --i) {
    if (m > RunLength(queue, i)) {
      std::swap(s, RunFirst(queue, i));
      std::swap(m, RunLength(queue, i));
    }
  }
}

bool FreeQueueIsSound(const FreeQueueWords& queue, const uint32_t* fixed, int fixedCount) {
  const uint32_t n = queue[fque::kCount];
  if (queue[fque::kTag] != kFreeQueueTag || n > fque::kMaxRuns) return false;
  std::pair<uint32_t, uint32_t> runs[fque::kMaxRuns];
  for (uint32_t i = 0; i < n; ++i) {
    const uint32_t first = queue[fque::kFirstRun + 2 * i];
    const uint32_t length = queue[fque::kFirstRun + 2 * i + 1];
    if (length == 0 || uint64_t(first) + length > kEndBlock) return false;
    for (int f = 0; f < fixedCount; ++f)
      if (fixed[f] >= first && fixed[f] - first < length) return false;
    runs[i] = {first, length};
  }
  std::sort(runs, runs + n);
  for (uint32_t i = 1; i < n; ++i)
    if (uint64_t(runs[i - 1].first) + runs[i - 1].second > runs[i].first) return false;
  return true;
}

}  // namespace zelk::compfile
