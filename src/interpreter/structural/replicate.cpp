// Replicate and expand: the left argument's counts read once for the shape
// and then once per combination of the leading axes, each count copying,
// skipping or filling slabs (the elements of one position along the axis).
#include "interpreter/structural/replicate.h"

#include <bit>
#include <cstring>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/boolean_blocks.h"
#include "interpreter/scalar/building_blocks.h"
#include "interpreter/scalar/typed_loop_support.h"
#include "interpreter/structural/element_runs.h"

namespace zelk {

namespace {

constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kResult = hdr::kResultDescriptor;
// An item word naming the item whose prototype is wanted (finished by
// FinishNestedFromRight).
constexpr uint32_t kPrototypeOf = 0x80000000u;

uint64_t Magnitude(int32_t v) { return v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v); }

// Copies one element of kSize bytes `times` times.
template <size_t kSize>
void RepeatOne(uint8_t* out, const uint8_t* in, uint64_t times) {
  for (uint64_t t = 0; t < times; ++t) std::memcpy(out + kSize * t, in, kSize);
}

// Compresses the 32 elements at `in` by the bits of `word` (first element in
// bit 31) to `out` from element `at` on, without a branch per element: every
// element is written, and only the selected ones move the position on.  The
// caller guarantees room for at + popcount(word) + 1 elements.
template <size_t kSize>
uint64_t CompressWord(uint32_t word, const uint8_t* in, uint8_t* out, uint64_t at) {
  for (int b = 0; b < 32; ++b) {
    std::memcpy(out + kSize * at, in + kSize * b, kSize);
    at += BooleanBitOfWord(word, uint64_t(b));
  }
  return at;
}

// Writes the result of replicate or expand slab by slab, in result order:
// copies of the right argument's slabs and fill slabs.  Consecutive slabs
// copied once each are gathered into one block move.
class SlabWriter {
 public:
  SlabWriter(Workspace& ws, uint64_t trail, uint64_t count)
      : ws_(ws), ticker_(ws), trail_(trail), count_(count) {
    right_ = DescribedObject(ws, kRight);
    in_ = DataOf(ws, right_);
    out_ = DataOf(ws, DescribedObject(ws, kResult));
    size_ = ElementSizeOfType(in_.type);
    rightEmpty_ = ElementCount(ws, right_) == 0;
  }

  // Slab `slab` of the right argument, `times` times.
  void Copy(uint64_t slab, uint64_t times) {
    if (times == 1) {
      CopyRun(slab, 1);
      return;
    }
    Flush();
    Reserve(trail_ * times);
    if (trail_ == 1 && in_.type != etype::kBoolean) {
      uint8_t* out = out_.data + size_ * at_;
      const uint8_t* in = in_.data + size_ * slab;
      switch (size_) {
        case 1: RepeatOne<1>(out, in, times); break;
        case 4: RepeatOne<4>(out, in, times); break;
        case 8: RepeatOne<8>(out, in, times); break;
        default: RepeatOne<16>(out, in, times); break;
      }
    } else {
      CopyElements(out_, at_, in_, slab * trail_, trail_);
      RepeatElements(out_, at_, trail_, times - 1);
    }
    Advance(trail_ * times);
  }

  // The `slabs` slabs from `first` on, once each.
  void CopyRun(uint64_t first, uint64_t slabs) {
    if (pendingSlabs_ != 0 && first == pendingFirst_ + pendingSlabs_) {
      pendingSlabs_ += slabs;
      return;
    }
    Flush();
    pendingFirst_ = first;
    pendingSlabs_ = slabs;
  }

  // The slabs from `first` on whose bits are set in `word` (the slab `first`
  // in bit 31).  `whole` says that all 32 slabs exist.
  void Select(uint64_t first, uint32_t word, bool whole) {
    if (word == 0xFFFFFFFFu) {
      CopyRun(first, 32);
      return;
    }
    const uint64_t selected = uint64_t(std::popcount(word));
    if (whole && trail_ == 1 && in_.type != etype::kBoolean && size_ != 16 &&
        at_ + pendingSlabs_ + selected < count_) {
      Flush();
      uint8_t* out = out_.data;
      const uint8_t* in = in_.data + size_ * first;
      switch (size_) {
        case 1: at_ = CompressWord<1>(word, in, out, at_); break;
        case 4: at_ = CompressWord<4>(word, in, out, at_); break;
        default: at_ = CompressWord<8>(word, in, out, at_); break;
      }
      ticker_.Count(selected);
      return;
    }
    while (word != 0) {
      const int start = std::countl_zero(word);
      const int run = std::countl_zero(uint32_t(~(word << start)));
      CopyRun(first + uint64_t(start), uint64_t(run));
      word &= ~(KeepFirstBits(0xFFFFFFFFu, run) >> start);
    }
  }

  // `slabs` slabs of the fill element `fill`.
  void Fill(uint64_t slabs, uint32_t fill) {
    Flush();
    Reserve(slabs * trail_);
    FillElements(out_, at_, slabs * trail_, fill);
    Advance(slabs * trail_);
  }

  // The fill element of the result: for a nested argument, the prototype of
  // the first item of slab `slab`, or the stored prototype of an empty one.
  uint32_t FillFor(uint64_t slab) const {
    if (in_.type == etype::kCell16) RaiseNonceError(ws_);  // no fill is known for cells
    if (in_.type != etype::kNested) return SimpleFillOf(in_.type);
    if (!rightEmpty_) return typed::LoadWord(in_.data + 4 * slab * trail_) | kPrototypeOf;
    const uint32_t stored = uint32_t(obj::kShape) + ws_.u16(right_ + obj::kRankBytes);
    if (ws_.u32(right_ + obj::kSize) < stored + 12) RaiseNonceError(ws_);
    return stored;
  }

  // Writes what is gathered and checks that the result is exactly full.
  void Finish() {
    Flush();
    if (at_ != count_) RaiseSystemError(ws_);
  }

 private:
  void Flush() {
    if (pendingSlabs_ == 0) return;
    const uint64_t n = pendingSlabs_ * trail_;
    pendingSlabs_ = 0;
    Reserve(n);
    CopyElements(out_, at_, in_, pendingFirst_ * trail_, n);
    Advance(n);
  }
  // Nothing is ever written past the result.
  void Reserve(uint64_t n) const {
    if (n > count_ - at_) RaiseSystemError(ws_);
  }
  void Advance(uint64_t n) {
    at_ += n;
    ticker_.Count(n);
  }

  Workspace& ws_;
  ElementTicker ticker_;
  uint64_t trail_;
  uint64_t count_;
  uint32_t right_;
  ElementData in_;
  ElementData out_;
  uint32_t size_;
  bool rightEmpty_;
  uint64_t at_ = 0;
  uint64_t pendingFirst_ = 0;
  uint64_t pendingSlabs_ = 0;
};

// How the counts meet the slabs of each pass.
enum class Pairing {
  kExtended,          // one count for every slab
  kOwnSlab,           // count i with slab i
  kNonNegativeSlabs,  // the counts from 0 up take the slabs; negative ones stand between
  kSharedSlab,        // the one slab serves every count
};

// Boolean compress: the slabs whose bits are set, 32 positions at a time.
void CompressByBits(SlabWriter& writer, const IntegersByPosition& counts, const AxisLayout& layout) {
  const uint64_t n = layout.length;
  const uint64_t words = (n + 31) / 32;
  for (uint64_t pass = 0; pass < layout.lead; ++pass) {
    const uint64_t base = pass * n;
    for (uint64_t w = 0; w < words; ++w) {
      const uint32_t word =
          KeepFirstBits(typed::LoadWord(counts.data() + 4 * w), int64_t(n - 32 * w));
      if (word != 0) writer.Select(base + 32 * w, word, 32 * (w + 1) <= n);
    }
  }
}

void ReplicatePasses(SlabWriter& writer, const IntegersByPosition& counts, const AxisLayout& layout,
                     Pairing pairing) {
  const uint64_t n = layout.length;
  for (uint64_t pass = 0; pass < layout.lead; ++pass) {
    const uint64_t base = pass * n;
    switch (pairing) {
      case Pairing::kExtended: {
        const int32_t v = counts[0];
        if (v == 1) {
          writer.CopyRun(base, n);
        } else if (v > 1) {
          for (uint64_t j = 0; j < n; ++j) writer.Copy(base + j, uint64_t(v));
        } else if (v < 0 && n == 0) {
          writer.Fill(Magnitude(v), writer.FillFor(base));
        } else if (v < 0) {
          for (uint64_t j = 0; j < n; ++j) writer.Fill(Magnitude(v), writer.FillFor(base + j));
        }
        break;
      }
      case Pairing::kOwnSlab:
        for (uint64_t j = 0; j < n; ++j) {
          const int32_t v = counts[j];
          if (v > 0) writer.Copy(base + j, uint64_t(v));
          else if (v < 0) writer.Fill(Magnitude(v), writer.FillFor(base + j));
        }
        break;
      case Pairing::kNonNegativeSlabs: {
        uint64_t j = 0;
        for (uint64_t i = 0; i < counts.size(); ++i) {
          const int32_t v = counts[i];
          if (v < 0) {
            writer.Fill(Magnitude(v), writer.FillFor(base));
            continue;
          }
          if (v > 0) writer.Copy(base + j, uint64_t(v));
          ++j;
        }
        break;
      }
      case Pairing::kSharedSlab:
        for (uint64_t i = 0; i < counts.size(); ++i) {
          const int32_t v = counts[i];
          if (v > 0) writer.Copy(base, uint64_t(v));
          else if (v < 0) writer.Fill(Magnitude(v), writer.FillFor(base));
        }
        break;
    }
  }
}

// Ends a result: a nested one gets the items its words name (or becomes
// simple), a simple one loses what stale bytes follow its last element.
void FinishResult(Workspace& ws, uint8_t type) {
  if (type == etype::kNested) FinishNestedFromRight(ws);
  else ClearAfterLastElement(ws, DescribedObject(ws, kResult));
}

bool LeftIsSingle(const Workspace& ws) {
  return (ws.u8(kLeft + desc::kShapeFlags) & desc::kSingle) != 0;
}
uint32_t LeftRank(const Workspace& ws) { return ArrayRank(ws, DescribedObject(ws, kLeft)); }

// What replicate and expand learn first: the axis of the call over the right
// argument, and the sum of the counts' magnitudes with the number of
// positive counts and of zeros.  DOMAIN ERROR for a nested left argument or
// a count that is no integer; AXIS ERROR for a bad axis.
struct CountSummary {
  AxisLayout layout;
  uint64_t sum = 0;
  uint32_t positives = 0;
  uint32_t zeros = 0;
};

CountSummary SummarizeCounts(Workspace& ws, uint32_t functionEntry, uint32_t propertyWord) {
  if (ws.u8(kLeft + desc::kType) == etype::kNested) RaiseDomainError(ws);
  CountSummary summary;
  uint32_t length = 0;
  const uint32_t axis = CallAxisAndLength(ws, length, propertyWord, functionEntry);
  summary.sum = SumLeftMagnitudes(ws, summary.positives, summary.zeros);
  summary.layout = LayoutAlongAxis(ws, DescribedObject(ws, kRight), axis);
  return summary;
}

}  // namespace

// --- L/R and L⌿R ---------------------------------------------------------------

void Replicate(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
               uint32_t functionEntry, uint32_t propertyWord) {
  const CountSummary summary = SummarizeCounts(ws, functionEntry, propertyWord);
  const AxisLayout& layout = summary.layout;
  const uint64_t n = layout.length;

  Pairing pairing;
  uint64_t extent = summary.sum;
  if (LeftIsSingle(ws)) {
    pairing = Pairing::kExtended;
    const int32_t v = NextElementAsInteger(ws, kLeft);
    // Nothing to replicate: a negative count still gives its fills.
    if (n == 0 && v < 0) extent = Magnitude(v);
    else extent = summary.sum * n;  // below 2^63: at most 2^31 times fewer than 2^32
  } else {
    if (LeftRank(ws) != 1) RaiseRankError(ws);
    const uint64_t leftLength = ws.u32(kLeft + desc::kCount);
    if (leftLength == n) pairing = Pairing::kOwnSlab;
    else if (uint64_t(summary.zeros) + summary.positives == n) pairing = Pairing::kNonNegativeSlabs;
    else if (n == 1) pairing = Pairing::kSharedSlab;
    else RaiseLengthError(ws);
  }

  const uint8_t type = ws.u8(kRight + desc::kType);
  const uint32_t rightHolder = ws.u32(kRight + desc::kHolderPointer);
  const uint64_t count = AllocateWithAxisExtent(ws, rightHolder, layout, extent, type);
  if (count != 0) {
    const IntegersByPosition counts(ws, kLeft);
    SlabWriter writer(ws, layout.trail, count);
    if (pairing == Pairing::kOwnSlab && counts.type() == etype::kBoolean)
      CompressByBits(writer, counts, layout);
    else
      ReplicatePasses(writer, counts, layout, pairing);
    writer.Finish();
  }
  FinishResult(ws, type);
}

// --- L\R and L⍀R ---------------------------------------------------------------

void Expand(Workspace& ws, uint32_t /*leftObject*/, uint32_t /*rightObject*/,
            uint32_t functionEntry, uint32_t propertyWord) {
  const CountSummary summary = SummarizeCounts(ws, functionEntry, propertyWord);
  const AxisLayout& layout = summary.layout;
  if (!LeftIsSingle(ws) && LeftRank(ws) != 1) RaiseRankError(ws);
  // A right argument of one element serves every positive count.
  const bool rightSingle = (ws.u8(kRight + desc::kShapeFlags) & desc::kSingle) != 0;
  if (!rightSingle && layout.length != summary.positives) RaiseLengthError(ws);

  const uint8_t type = ws.u8(kRight + desc::kType);
  const uint32_t rightHolder = ws.u32(kRight + desc::kHolderPointer);
  const uint64_t count = AllocateWithAxisExtent(ws, rightHolder, layout, summary.sum + summary.zeros, type);
  if (count != 0) {
    const IntegersByPosition counts(ws, kLeft);
    SlabWriter writer(ws, layout.trail, count);
    for (uint64_t pass = 0; pass < layout.lead; ++pass) {
      // Fills refer to the slab the pass begins with.
      const uint64_t base = pass * layout.length;
      uint64_t j = 0;
      for (uint64_t i = 0; i < counts.size(); ++i) {
        const int32_t v = counts[i];
        if (v > 0) {
          writer.Copy(base + j, uint64_t(v));
          if (!rightSingle) ++j;
        } else {
          writer.Fill(v == 0 ? 1 : Magnitude(v), writer.FillFor(base));
        }
      }
    }
    writer.Finish();
  }
  FinishResult(ws, type);
}

}  // namespace zelk
