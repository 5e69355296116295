// Element-type conversion between the argument and result descriptors, and
// the conversions between doubles, integers and packed booleans.
#include "interpreter/scalar/type_conversion.h"

#include <cstring>

#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"

namespace zelk {

namespace {

using namespace conv;

// Rows by source type, columns by result type, both in the order 5 7 9 11 13 15.
constexpr uint16_t kArraySourceCodes[6][6] = {
    {kBooleanToBoolean, kBooleanToInteger, kBooleanToFloat, kImpossible, kImpossible,
     kBooleanToNested},
    {kIntegerToBoolean, kIntegerToInteger, kIntegerToFloat, kImpossible, kImpossible,
     kIntegerToNested},
    {kFloatToBoolean, kFloatToInteger, kFloatToFloat, kImpossible, kImpossible, kFloatToNested},
    {kImpossible, kImpossible, kImpossible, kCharacterToCharacter, kImpossible,
     kCharacterToNested},
    {kImpossible, kImpossible, kImpossible, kImpossible, kImpossible, kImpossible},
    {kImpossible, kImpossible, kImpossible, kImpossible, kImpossible, kNestedToNested},
};
constexpr uint16_t kSingleSourceCodes[6][6] = {
    {kBooleanToBoolean, kBooleanToInteger, kBooleanToFloat, kImpossible, kImpossible,
     kBooleanToNested},
    {kIntegerToBooleanSingle, kIntegerToIntegerSingle, kIntegerToFloatSingle, kImpossible,
     kImpossible, kIntegerToNestedSingle},
    {kFloatToBooleanSingle, kFloatToIntegerSingle, kFloatToFloatSingle, kImpossible, kImpossible,
     kFloatToNestedSingle},
    {kImpossible, kImpossible, kImpossible, kCharacterToCharacterSingle, kImpossible,
     kCharacterToNestedSingle},
    {kImpossible, kImpossible, kImpossible, kImpossible, kImpossible, kImpossible},
    {kImpossible, kImpossible, kImpossible, kImpossible, kImpossible, kNestedToNestedSingle},
};

// Row or column of a type in the code tables, -1 for a type outside them.
int TypeIndex(uint8_t type) {
  if (type < etype::kBoolean || type > etype::kNested || (type & 1) == 0) return -1;
  return (type - etype::kBoolean) / 2;
}

// Bytes of a scalar item laid down in a nested result: 12 of head, then the
// element in a whole word (two for a float).
uint32_t ScalarItemBytes(uint8_t type) { return type == etype::kFloat ? 20 : 16; }

// The room every nested result keeps below the stack while items go in.
constexpr uint64_t kItemSlack = 1000;

// Reads the elements of the source descriptor in order.
class SourceReader {
 public:
  SourceReader(Workspace& ws, int64_t descriptor, uint32_t n)
      : ws_(ws), d_(descriptor), type_(ws.u8(descriptor + desc::kType)),
        stride_(ws.u32(descriptor + desc::kStride)) {
    const uint32_t object = ws.u32(ws.u32(descriptor + desc::kHolderPointer));
    const uint32_t cursor = ws.u32(descriptor + desc::kCursor);
    address_ = int64_t(object) + cursor;
    // Booleans move their cursor a word at a time as words are loaded.
    if (type_ != etype::kBoolean)
      ws.setU32(descriptor + desc::kCursor, uint32_t(cursor + uint64_t(n) * stride_));
  }
  bool single() const { return stride_ == 0; }
  uint8_t type() const { return type_; }

  uint32_t NextBit() {
    uint16_t left = ws_.u16(d_ + desc::kBitsLeft);
    uint32_t buffer = ws_.u32(d_ + desc::kBitBuffer);
    if (left == 0) {
      buffer = ws_.u32(address_);
      left = 32;
      address_ += 4;
      ws_.setU32(d_ + desc::kCursor, ws_.u32(d_ + desc::kCursor) + 4);
    }
    const uint32_t bit = buffer >> 31;
    if (!single()) {
      buffer <<= 1;
      --left;
    }
    ws_.setU32(d_ + desc::kBitBuffer, buffer);
    ws_.setU16(d_ + desc::kBitsLeft, left);
    return bit;
  }
  int32_t NextInteger() { return ws_.i32(Step()); }
  double NextDouble() { return ws_.f64(Step()); }
  uint8_t NextCharacter() { return ws_.u8(Step()); }
  uint32_t NextWord() { return ws_.u32(Step()); }

 private:
  int64_t Step() {
    const int64_t at = address_;
    address_ += stride_;
    return at;
  }
  Workspace& ws_;
  int64_t d_;
  uint8_t type_;
  uint32_t stride_;
  int64_t address_;
};

constexpr int64_t kResult = hdr::kResultDescriptor;

// Writes elements at the result descriptor's position, in order.
class ResultWriter {
 public:
  ResultWriter(Workspace& ws, uint32_t n)
      : ws_(ws), type_(ws.u8(kResult + desc::kType)),
        object_(ws.u32(ws.u32(kResult + desc::kHolderPointer))) {
    const uint32_t cursor = ws.u32(kResult + desc::kCursor);
    address_ = int64_t(object_) + cursor;
    if (type_ != etype::kBoolean)
      ws.setU32(kResult + desc::kCursor,
                uint32_t(cursor + uint64_t(n) * ElementSizeOfType(type_)));
  }
  uint8_t type() const { return type_; }

  void Bit(uint32_t bit) {
    uint16_t left = ws_.u16(kResult + desc::kBitsLeft);
    uint32_t buffer = ws_.u32(kResult + desc::kBitBuffer);
    if (left == 0) {
      left = 32;
      buffer = 0;
    }
    buffer = (buffer << 1) | (bit & 1);
    --left;
    if (left == 0) {
      ws_.setU32(address_, buffer);
      address_ += 4;
      ws_.setU32(kResult + desc::kCursor, ws_.u32(kResult + desc::kCursor) + 4);
    }
    ws_.setU32(kResult + desc::kBitBuffer, buffer);
    ws_.setU16(kResult + desc::kBitsLeft, left);
  }
  void Integer(int32_t v) { ws_.setI32(Step(4), v); }
  void Double(double v) { ws_.setF64(Step(8), v == 0.0 ? 0.0 : v); }
  void Character(uint8_t c) { ws_.setU8(Step(1), c); }
  void Word(uint32_t w) { ws_.setU32(Step(4), w); }

  // Lays down a scalar item of the given type and returns the offset of its
  // data; the item slot at the cursor receives its offset in the result.
  int64_t ScalarItem(uint8_t type) {
    const uint32_t bytes = ScalarItemBytes(type);
    const uint32_t itemOffset = ws_.u32(kResult + desc::kBitBuffer);
    const int64_t item = int64_t(object_) + itemOffset;
    CheckRoom(item, bytes);
    ws_.setU32(Step(4), itemOffset);
    ws_.setU32(kResult + desc::kBitBuffer, itemOffset + bytes);
    ws_.setU32(item, 0);
    ws_.setU32(item + 4, bytes);
    ws_.setU8(item + 8, type);
    ws_.setU8(item + 9, 0);
    ws_.setU16(item + 10, 0);
    // The whole data area is cleared: no stale heap byte may reach a saved file.
    std::memset(ws_.at(item + 12, bytes - 12), 0, bytes - 12);
    return item + 12;
  }

  // A partly filled last word goes out left-justified with zeros below.
  void FinishBooleans() {
    const uint16_t left = ws_.u16(kResult + desc::kBitsLeft);
    if (type_ != etype::kBoolean || left == 0) return;
    const uint32_t buffer = ws_.u32(kResult + desc::kBitBuffer);
    ws_.setU32(address_, left >= 32 ? 0 : buffer << left);
  }

 private:
  int64_t Step(uint32_t size) {
    const int64_t at = address_;
    address_ += size;
    return at;
  }
  void CheckRoom(int64_t item, uint32_t bytes) {
    if (ws_.u8(hdr::kModeFlags) & mode::kScratchAllocation) {
      const uint64_t top = ws_.u32(hdr::kScratchTop);
      if (top + bytes + kItemSlack > ws_.u32(hdr::kSaveStackPointer)) RaiseWsFull(ws_);
      ws_.setU32(hdr::kScratchTop, uint32_t(top + bytes));
    } else if (uint64_t(item) + bytes + kItemSlack > ws_.u32(hdr::kStackPointer)) {
      RaiseWsFull(ws_);
    }
  }
  Workspace& ws_;
  uint8_t type_;
  uint32_t object_;
  int64_t address_;
};

void Convert(Workspace& ws, uint16_t code, SourceReader& in, ResultWriter& out, uint32_t n) {
  switch (code) {
    case kFloatToFloat:
    case kFloatToFloatSingle:
      for (uint32_t i = 0; i < n; ++i) out.Double(in.NextDouble());
      return;
    case kNestedToNested:
    case kNestedToNestedSingle:
      for (uint32_t i = 0; i < n; ++i) out.Word(in.NextWord());
      return;
    case kIntegerToInteger:
    case kIntegerToIntegerSingle:
      for (uint32_t i = 0; i < n; ++i) out.Integer(in.NextInteger());
      return;
    case kFloatToInteger:
    case kFloatToIntegerSingle:
      for (uint32_t i = 0; i < n; ++i) {
        int32_t v;
        if (DoubleToInteger(in.NextDouble(), v) != 4) RaiseSystemError(ws);
        out.Integer(v);
      }
      return;
    case kFloatToBoolean:
    case kFloatToBooleanSingle:
      for (uint32_t i = 0; i < n; ++i) out.Bit(in.NextDouble() == 1.0 ? 1 : 0);
      return;
    case kIntegerToFloat:
    case kIntegerToFloatSingle:
      for (uint32_t i = 0; i < n; ++i) out.Double(double(in.NextInteger()));
      return;
    case kIntegerToBoolean:
    case kIntegerToBooleanSingle:
      for (uint32_t i = 0; i < n; ++i) out.Bit(in.NextInteger() != 0 ? 1 : 0);
      return;
    case kCharacterToCharacter:
    case kCharacterToCharacterSingle:
      for (uint32_t i = 0; i < n; ++i) out.Character(in.NextCharacter());
      return;
    case kBooleanToFloat:
      for (uint32_t i = 0; i < n; ++i) out.Double(double(in.NextBit()));
      return;
    case kBooleanToInteger:
      for (uint32_t i = 0; i < n; ++i) out.Integer(int32_t(in.NextBit()));
      return;
    case kBooleanToBoolean:
      for (uint32_t i = 0; i < n; ++i) out.Bit(in.NextBit());
      return;
    case kBooleanToNested:
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t bit = in.NextBit();
        ws.setU32(out.ScalarItem(etype::kBoolean), bit << 31);
      }
      return;
    case kIntegerToNested:
    case kIntegerToNestedSingle:
      for (uint32_t i = 0; i < n; ++i) {
        const int32_t v = in.NextInteger();
        ws.setI32(out.ScalarItem(etype::kInteger), v);
      }
      return;
    case kFloatToNested:
    case kFloatToNestedSingle:
      for (uint32_t i = 0; i < n; ++i) {
        const double v = in.NextDouble();
        ws.setF64(out.ScalarItem(etype::kFloat), v == 0.0 ? 0.0 : v);
      }
      return;
    case kCharacterToNested:
    case kCharacterToNestedSingle:
      for (uint32_t i = 0; i < n; ++i) {
        const uint8_t c = in.NextCharacter();
        ws.setU8(out.ScalarItem(etype::kCharacter), c);
      }
      return;
    default:
      RaiseSystemError(ws);
  }
}

}  // namespace

uint16_t ConversionCode(uint8_t source, uint8_t result, bool single) {
  const int row = TypeIndex(source);
  const int column = TypeIndex(result);
  if (row < 0 || column < 0) return kImpossible;
  return single ? kSingleSourceCodes[row][column] : kArraySourceCodes[row][column];
}

int ConvertElementType(Workspace& ws, uint32_t n, int64_t source) {
  const uint32_t remaining = ws.u32(kResult + desc::kCount);
  if (remaining < n || n == 0) RaiseSystemError(ws);
  const uint8_t sourceType = ws.u8(source + desc::kType);
  const uint8_t resultType = ws.u8(kResult + desc::kType);
  const uint16_t code =
      ConversionCode(sourceType, resultType, ws.u32(source + desc::kStride) == 0);
  if (code == kImpossible) RaiseSystemError(ws);
  ws.setU32(kResult + desc::kCount, remaining - n);
  SourceReader in(ws, source, n);
  ResultWriter out(ws, n);
  Convert(ws, code, in, out, n);
  if (remaining - n != 0) return 0;
  out.FinishBooleans();
  return 4;
}

uint32_t FetchBooleanWord(Workspace& ws, uint32_t stride, int64_t count, uint8_t type,
                          const uint8_t*& cursor) {
  if (type == etype::kBoolean) {
    uint32_t word;
    std::memcpy(&word, cursor, 4);
    cursor += stride;
    return stride == 0 ? (word & 0x80000000u ? 0xFFFFFFFFu : 0) : word;
  }
  if (type != etype::kInteger && type != etype::kFloat) RaiseSystemError(ws);
  const int k = count > 32 ? 32 : int(count);
  if (k <= 0) return 0;
  uint32_t word = 0;
  for (int i = 0; i < k; ++i) {
    uint32_t bit;
    if (type == etype::kInteger) {
      int32_t v;
      std::memcpy(&v, cursor, 4);
      if (uint32_t(v) > 1) RaiseDomainError(ws);
      bit = uint32_t(v);
    } else {
      // Exactly 0 or 1, as the logical kernels of the element loop require:
      // 1.00000000000001 is no boolean, though integral within tolerance.
      double d;
      std::memcpy(&d, cursor, 8);
      if (d != 0.0 && d != 1.0) RaiseDomainError(ws);
      bit = uint32_t(d == 1.0);
    }
    cursor += stride;
    word = word * 2 + bit;
  }
  return k == 32 ? word : word << (32 - k);
}

uint32_t FetchRightBooleanWord(Workspace& ws, uint32_t stride, int64_t count,
                               const uint8_t*& cursor) {
  return FetchBooleanWord(ws, stride, count, ws.u8(hdr::kRightDescriptor + desc::kType), cursor);
}

uint32_t FetchLeftBooleanWord(Workspace& ws, uint32_t stride, int64_t count,
                              const uint8_t*& cursor) {
  return FetchBooleanWord(ws, stride, count, ws.u8(hdr::kLeftDescriptor + desc::kType), cursor);
}

int DoubleToInteger(uint32_t high, uint32_t low, int32_t& out) {
  // Zeros and the smallest subnormals: nothing in the high word but the sign.
  if ((high & 0x7FFFFFFFu) == 0) {
    out = 0;
    return 4;
  }
  const bool negative = (high & 0x80000000u) != 0;
  const int biased = int((high >> 20) & 0x7FF);
  if (biased == 0x7FF) return 0;  // infinities and NaNs
  int exponent = biased - 1023;
  // The 64-bit mantissa with its leading one explicit in bit 31 of `hi`.
  uint32_t hi = 0x80000000u | ((high & 0xFFFFFu) << 11) | (low >> 21);
  const uint32_t lo = low << 11;
  if (exponent < -46) {
    out = 0;
    return 4;
  }
  // Round the low word into the high word: within -0x7FFFF..+0x80000 of a
  // multiple of 2^32 counts as that multiple.
  const uint64_t sum = uint64_t(lo) + 0x7FFFF;
  if (sum > 0xFFFFFFFFu) {
    if (hi == 0xFFFFFFFFu) {
      hi = 0x80000000u;
      ++exponent;
    } else {
      ++hi;
    }
  }
  if ((uint32_t(sum) & 0xFFF00000u) != 0) return 0;
  if (exponent > 31 || exponent < 0) return 0;
  if (exponent == 31 && !negative) return 0;
  if (exponent < 31 && (hi & (0xFFFFFFFFu >> (exponent + 1))) != 0) return 0;
  const uint32_t magnitude = exponent == 31 ? hi : hi >> (31 - exponent);
  if (negative) {
    if (magnitude > 0x80000000u) return 0;
    out = int32_t(uint32_t(0) - magnitude);
  } else {
    out = int32_t(magnitude);
  }
  return 4;
}

int DoubleToInteger(double value, int32_t& out) {
  uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return DoubleToInteger(uint32_t(bits >> 32), uint32_t(bits), out);
}

uint32_t IntegerToDouble(int32_t value, uint32_t& low) {
  const double d = double(value);
  uint64_t bits;
  std::memcpy(&bits, &d, sizeof bits);
  low = uint32_t(bits);
  return uint32_t(bits >> 32);
}

}  // namespace zelk
