// Dyadic and monadic scalar functions on arbitrary numeric arrays, once
// through the typed loops and once through the element loop: both must give
// the same APL error, or results of the same type and shape whose values agree
// (doubles within a few units in the last place, everything else exactly),
// and a boolean result must leave the bits after its last element zero.
// Monadic ⍟ is left out: near 1 the element loop's extended logarithm loses
// digits that the double logarithm keeps, and ~ is not a typed loop of these.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/scalar/array_drivers.h"
#include "interpreter/scalar/scalar_application.h"
#include "interpreter/scalar/scalar_tables.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/element_loop_reference.h"
#include "support/property_words.h"

namespace {

using namespace zelk;
using namespace scalarsym;

constexpr size_t kBlockBytes = 512 * 1024;
constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int64_t kRight = hdr::kRightDescriptor;

// The functions tried, dyadic and monadic; their property words come from the
// vocabulary.
constexpr uint8_t kDyadic[] = {kPlus,      kMinus, kTimes,   kCeiling,       kFloor,
                               kResidue,   kPower, kDivide,  kZero,          kEqual,
                               kNotEqual,  kLess,  kLessEqual, kGreater,     kGreaterEqual,
                               kOr,        kAnd,   kNor,     kNand,          kBinomial};
constexpr uint8_t kMonadic[] = {kPlus,  kMinus, kTimes,  kCeiling,  kFloor,
                                kResidue, kPower, kCircle, kBinomial, kZero};
constexpr uint8_t kTypes[] = {etype::kBoolean, etype::kInteger, etype::kFloat};

constexpr int32_t kIntegerEdges[] = {0, 1, -1, 2, 13, 46341, 65536, 2147483647, -2147483647 - 1};
constexpr double kDoubleEdges[] = {0.0, 1.0, -1.0, 0.5, 1E308, 2147483648.0, 1.00000000000001,
                                   3E9, 1E-300};

class Input {
 public:
  Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint8_t Byte() {
    if (size_ == 0) return 0;
    --size_;
    return *data_++;
  }
  uint32_t Word() { return uint32_t(Byte()) | uint32_t(Byte()) << 8 | uint32_t(Byte()) << 16 |
                           uint32_t(Byte()) << 24; }

 private:
  const uint8_t* data_;
  size_t size_;
};

// Builds an array of n elements of the type from the input, owned by a new
// stack entry; returns the entry's value word.  Doubles are finite and never
// a negative zero, as the system never stores others.
// `below` bounds the magnitude of the doubles (0: no bound).
uint32_t PushArgument(Workspace& ws, Input& in, uint8_t type, uint32_t n, bool scalar,
                      double below = 0) {
  const uint32_t shape = AllocateArray(ws, n, scalar ? 0 : 4, type);
  if (!scalar) ws.setU32(shape, n);
  const int64_t data = shape + (scalar ? 0 : 4);
  for (uint32_t i = 0; i < n; ++i) {
    const uint8_t how = in.Byte();
    switch (type) {
      case etype::kBoolean:
        if (how & 1) ws.orU8(data + 4 * (i / 32) + 3 - (i % 32) / 8, uint8_t(0x80 >> (i % 8)));
        break;
      case etype::kInteger: {
        int32_t v = how < 128 ? int32_t(how % 9) - 4
                  : how < 192 ? kIntegerEdges[how % std::size(kIntegerEdges)]
                              : int32_t(in.Word());
        ws.setI32(data + 4 * int64_t(i), v);
        break;
      }
      default: {
        double v = how < 128 ? double(int(how % 17) - 8) / 4
                 : how < 192 ? kDoubleEdges[how % std::size(kDoubleEdges)]
                             : 0.0;
        if (how >= 192) {
          const uint64_t bits = uint64_t(in.Word()) | uint64_t(in.Word()) << 32;
          std::memcpy(&v, &bits, 8);
          if (!std::isfinite(v)) v = 1.5;
        }
        if (how & 1 && how < 192) v = -v;
        if (below != 0 && !(std::fabs(v) < below)) v = std::fmod(v, below);
        ws.setF64(data + 8 * int64_t(i), v + 0.0);
        break;
      }
    }
  }
  return ws.u32(hdr::kStackPointer) + entry::kValue;
}

struct Outcome {
  int error = 0;
  uint8_t type = 0;
  std::vector<double> values;
  bool bitsClear = true;
};

Outcome ReadResult(Workspace& ws) {
  Outcome o;
  const uint32_t object = ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue);
  o.type = ws.u8(object + obj::kType);
  const uint64_t n = ElementCount(ws, object);
  const int64_t data = object + obj::kShape + ws.u16(object + obj::kRankBytes);
  for (uint64_t i = 0; i < n; ++i) {
    switch (o.type) {
      case etype::kBoolean: o.values.push_back(BooleanAt(ws, data, i)); break;
      case etype::kInteger: o.values.push_back(ws.i32(data + 4 * int64_t(i))); break;
      default: o.values.push_back(ws.f64(data + 8 * int64_t(i))); break;
    }
  }
  if (o.type == etype::kBoolean && n % 32 != 0)
    o.bitsClear = (ws.u32(data + 4 * int64_t(n / 32)) & (0xFFFFFFFFu >> (n % 32))) == 0;
  return o;
}

// One application from a fresh workspace built from the same input.
Outcome Apply(const uint8_t* data, size_t size, bool byElements) {
  auto ws = std::make_unique<Workspace>(kBlockBytes, InterpreterVocabulary());
  LayOutTask(*ws, TaskStartSettings{});
  BuildClearWorkspace(*ws);
  Input in(data, size);
  const bool dyadic = in.Byte() & 1;
  const uint8_t symbol = dyadic ? kDyadic[in.Byte() % std::size(kDyadic)]
                                : kMonadic[in.Byte() % std::size(kMonadic)];
  const uint8_t leftType = kTypes[in.Byte() % 3];
  const uint8_t rightType = kTypes[in.Byte() % 3];
  const uint8_t shapes = in.Byte();
  const uint32_t n = in.Byte() % 80;
  Outcome out;
  try {
    ws->setU32(hdr::kPropertyWord, test::PropertyOf(symbol));
    ws->setU32(hdr::kSymbolCode, 4u * symbol);
    int64_t source = kRight;
    if (dyadic) {
      const bool leftScalar = shapes % 3 == 1, rightScalar = shapes % 3 == 2;
      const uint32_t leftHolder = PushArgument(*ws, in, leftType, leftScalar ? 1 : n, leftScalar);
      const uint32_t rightHolder = PushArgument(*ws, in, rightType, rightScalar ? 1 : n, rightScalar);
      SetUpArgumentDescriptor(*ws, argmask::kLeft, kLeft, leftHolder);
      SetUpArgumentDescriptor(*ws, argmask::kRight, kRight, rightHolder);
      source = ConformAndChooseShapeSource(*ws);
    } else {
      PushEmptyEntry(*ws);
      ws->setU8(kLeft + desc::kType, 0);
      // Monadic ⌊ and ⌈ of doubles follow two rules that part where |x| × ⎕CT
      // reaches 0.1 (the double rule keeps a fraction of 0.1 or more apart from
      // the integer): compare them below that.
      const bool rounding = symbol == kFloor || symbol == kCeiling;
      SetUpArgumentDescriptor(*ws, argmask::kRight, kRight,
                              PushArgument(*ws, in, rightType, n, false, rounding ? 1E11 : 0));
    }
    for (int attempt = 0;; ++attempt) {
      const uint8_t type = ScalarResultTypeByRule(ws->u32(hdr::kPropertyWord),
                                                  dyadic ? leftType : 0, rightType);
      const uint32_t count = ws->u32(source + desc::kCount);
      const uint32_t shape = AllocateArray(*ws, count, 4, type);
      ws->setU32(shape, count);
      if (byElements && dyadic) ws->orU8(hdr::kModeFlags, kForceElementLoop);
      const int status = !dyadic && byElements ? test::MonadicByElements(*ws)
                         : dyadic              ? ApplyScalarDyadic(*ws)
                                               : ApplyScalarMonadic(*ws);
      ws->clearU8(hdr::kModeFlags, kForceElementLoop);
      if (status == 0) break;
      if (attempt > 0) std::abort();  // a float result never overflows
      test::DiscardForRetry(*ws);
    }
    out = ReadResult(*ws);
  } catch (const RecoveryJump&) {
    out.error = ws->u16(hdr::kErrorCode);
  } catch (const SystemErrorSignal&) {
    out.error = -1;
  }
  return out;
}

bool Close(double a, double b) {
  if (a == b) return true;
  const double unit = std::fmax(std::numeric_limits<double>::epsilon() *
                                    std::fmax(std::fabs(a), std::fabs(b)),
                                std::numeric_limits<double>::denorm_min());
  return std::fabs(a - b) <= 4 * unit;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const Outcome typed = Apply(data, size, false);
  const Outcome elements = Apply(data, size, true);
  if (typed.error != elements.error) std::abort();
  if (typed.error != 0) return 0;
  if (typed.type != elements.type || typed.values.size() != elements.values.size()) std::abort();
  if (!typed.bitsClear) std::abort();
  for (size_t i = 0; i < typed.values.size(); ++i) {
    const bool same = typed.type == etype::kFloat ? Close(typed.values[i], elements.values[i])
                                                  : typed.values[i] == elements.values[i];
    if (!same) std::abort();
  }
  return 0;
}
