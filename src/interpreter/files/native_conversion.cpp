// Conversion codes of the native files: the code table, the checks and
// conversions of writing and the in-place unpacking of reading.
#include "interpreter/files/native_conversion.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>

#include "base/unicode_map.h"
#include "interpreter/engine/extended.h"
#include "interpreter/engine/header.h"
#include "interpreter/scalar/boolean_blocks.h"
#include "interpreter/scalar/typed_loop_support.h"

namespace zelk {

namespace {

using typed::LoadDouble;
using typed::LoadInt;
using typed::LoadWord;
using typed::StoreDouble;
using typed::StoreInt;
using typed::StoreWord;

// Looked up in this order; the first row is the default.
constexpr std::array<NativeConversion, 23> kNativeConversions = {{
    {0, etype::kCharacter, 8},     // the array's own form; characters untranslated
    {1, etype::kBoolean, 1},       // 8 to a byte, first element in the top bit
    {2, etype::kInteger, 32},
    {3, etype::kFloat, 64},
    {4, etype::kCharacter, 8},     // host characters
    {5, etype::kCharacter, 16},    // Unicode
    {-2, etype::kInteger, 32},
    {-3, etype::kFloat, 64},
    {-5, etype::kCharacter, 16},
    {11, etype::kBoolean, 1},      // as 1; a read count is in bytes
    {82, etype::kCharacter, 8},    // as 0
    {162, etype::kCharacter, 16},  // as 5
    {163, etype::kInteger, 16},    // read back as 0 to 65535
    {323, etype::kInteger, 32},
    {645, etype::kFloat, 64},
    {-162, etype::kCharacter, 16},
    {-163, etype::kInteger, 16},
    {-323, etype::kInteger, 32},
    {-645, etype::kFloat, 64},
    {6, etype::kFloat, 32},        // IEEE single precision
    {325, etype::kFloat, 32},
    {-6, etype::kFloat, 32},
    {-325, etype::kFloat, 32},
}};

// The largest magnitude stored in 32 bits.
constexpr double kSingleLimit = 1E38;

bool IsOwnFormCode(const NativeConversion& c) { return c.code == 0 || c.code == 82; }

// The conversion that actually applies: the own-form codes write booleans
// as code 1 does (their element type says character, their data is bits).
const NativeConversion& TargetFor(const NativeConversion& c, uint8_t sourceType) {
  static constexpr NativeConversion kBits{1, etype::kBoolean, 1};
  if (IsOwnFormCode(c) && sourceType == etype::kBoolean) return kBits;
  return c;
}

uint32_t BitAt(const uint8_t* data, uint64_t i) {
  return (LoadWord(data + 4 * (i / 32)) >> (31 - i % 32)) & 1;
}

// A double as a whole number within the integral tolerance.
bool DoubleAsInteger(double v, int32_t& out) {
  return ExtendedToInteger(DoubleToExtendedValue(v), &out) == ext::kDone;
}

// Element i of a numeric source as an integer; false when it is not whole.
bool SourceInteger(uint8_t type, const uint8_t* data, uint64_t i, int32_t& out) {
  switch (type) {
    case etype::kBoolean:
      out = int32_t(BitAt(data, i));
      return true;
    case etype::kInteger:
      out = LoadInt(data + 4 * i);
      return true;
    case etype::kFloat:
      return DoubleAsInteger(LoadDouble(data + 8 * i), out);
    default:
      return false;
  }
}

// A character written as a 16-bit unit: host text, so the and is ^; a code
// with no character is a blank.
uint16_t HostCharacterUnit(uint8_t code) {
  const uint16_t u = HostTextCharacter(code);
  return u == 0 ? uint16_t(0x0020) : u;
}

bool IsNumeric(uint8_t type) {
  return type == etype::kBoolean || type == etype::kInteger || type == etype::kFloat;
}

uint16_t ByteSwap(uint16_t v) { return __builtin_bswap16(v); }
uint32_t ByteSwap(uint32_t v) { return __builtin_bswap32(v); }
uint64_t ByteSwap(uint64_t v) { return __builtin_bswap64(v); }

// Calls store(i, unit) for the n units at `in` from the last to the first,
// each reversed when asked.
template <typename Unit, typename Store>
void LoadUnitsBackward(const uint8_t* in, uint64_t n, bool reversed, Store store) {
  Unit u;
  if (reversed) {
    for (uint64_t i = n; i-- > 0;) {
      std::memcpy(&u, in + sizeof(Unit) * i, sizeof(Unit));
      store(i, ByteSwap(u));
    }
  } else {
    for (uint64_t i = n; i-- > 0;) {
      std::memcpy(&u, in + sizeof(Unit) * i, sizeof(Unit));
      store(i, u);
    }
  }
}

// Bytes k of the bit stream of a boolean array: elements 8k to 8k + 7 with
// the first in the top bit.  The bits after the last element are zero, so
// the padding of a last partial byte is too.
uint8_t BooleanByte(const uint8_t* data, uint64_t k) {
  return uint8_t(LoadWord(data + 4 * (k / 4)) >> (24 - 8 * (k % 4)));
}

bool IsFinite(double v) { return std::isfinite(v); }

// Stores n units bits(0) ... bits(n - 1), each reversed when asked; the
// branch is taken once, outside the loop.
template <typename Unit, typename Bits>
void StoreUnits(uint8_t* out, uint64_t n, bool reversed, Bits bits) {
  if (reversed) {
    for (uint64_t k = 0; k < n; ++k) {
      const Unit u = ByteSwap(Unit(bits(k)));
      std::memcpy(out + sizeof(Unit) * k, &u, sizeof(Unit));
    }
  } else {
    for (uint64_t k = 0; k < n; ++k) {
      const Unit u = Unit(bits(k));
      std::memcpy(out + sizeof(Unit) * k, &u, sizeof(Unit));
    }
  }
}

// Calls body with a reader of the checked source's elements from `first`
// on as integers (booleans as 0 and 1, whole floats as their integers), one
// reader per source type.
template <typename Body>
void WithSourceIntegers(uint8_t type, const uint8_t* data, uint64_t first, Body body) {
  switch (type) {
    case etype::kBoolean:
      body([=](uint64_t k) { return int32_t(BitAt(data, first + k)); });
      break;
    case etype::kInteger:
      body([=](uint64_t k) { return LoadInt(data + 4 * (first + k)); });
      break;
    default:
      body([=](uint64_t k) {
        int32_t v = 0;
        DoubleAsInteger(LoadDouble(data + 8 * (first + k)), v);
        return v;
      });
      break;
  }
}

// The same for doubles.
template <typename Body>
void WithSourceDoubles(uint8_t type, const uint8_t* data, uint64_t first, Body body) {
  switch (type) {
    case etype::kBoolean:
      body([=](uint64_t k) { return double(BitAt(data, first + k)); });
      break;
    case etype::kInteger:
      body([=](uint64_t k) { return double(LoadInt(data + 4 * (first + k))); });
      break;
    default:
      body([=](uint64_t k) { return LoadDouble(data + 8 * (first + k)); });
      break;
  }
}

}  // namespace

const NativeConversion* FindNativeConversion(int64_t code) {
  for (const NativeConversion& c : kNativeConversions)
    if (c.code == code) return &c;
  return nullptr;
}

const NativeConversion& DefaultNativeConversion() { return kNativeConversions[0]; }

uint64_t NativeByteCount(const NativeConversion& c, uint64_t count) {
  return c.bits == 1 ? (count + 7) / 8 : count * (c.bits / 8);
}

bool WritesDataAsItStands(const NativeConversion& c, uint8_t sourceType) {
  if (IsOwnFormCode(c)) return sourceType != etype::kBoolean;
  if (c.code == 2 || c.code == 323) return sourceType == etype::kInteger;
  if (c.code == 3 || c.code == 645) return sourceType == etype::kFloat;
  return false;
}

bool CheckNativeSource(const NativeConversion& code, uint8_t sourceType, const uint8_t* data,
                       uint64_t count) {
  const NativeConversion& c = TargetFor(code, sourceType);
  if (IsOwnFormCode(c)) return true;  // any simple array, as it stands
  if (c.type == etype::kCharacter) return sourceType == etype::kCharacter;
  if (!IsNumeric(sourceType)) return false;
  switch (c.type) {
    case etype::kBoolean:
      if (sourceType == etype::kBoolean) return true;
      for (uint64_t i = 0; i < count; ++i) {
        int32_t v;
        if (!SourceInteger(sourceType, data, i, v) || (v != 0 && v != 1)) return false;
      }
      return true;
    case etype::kInteger:
      if (sourceType == etype::kBoolean) return true;
      if (sourceType == etype::kInteger && c.bits == 32) return true;
      for (uint64_t i = 0; i < count; ++i) {
        int32_t v;
        if (!SourceInteger(sourceType, data, i, v)) return false;
        if (c.bits == 16 && (v < -32768 || v > 32767)) return false;
      }
      return true;
    default:  // floating point
      if (c.bits == 64 || sourceType != etype::kFloat) return true;
      for (uint64_t i = 0; i < count; ++i) {
        const double v = LoadDouble(data + 8 * i);
        if (!(v >= -kSingleLimit && v <= kSingleLimit)) return false;
      }
      return true;
  }
}

uint64_t ConvertNativeData(const NativeConversion& code, uint8_t sourceType, const uint8_t* data,
                           uint64_t count, uint64_t& next, uint8_t* out, uint64_t room) {
  const NativeConversion& c = TargetFor(code, sourceType);
  if (next >= count) return 0;
  const bool reversed = c.code < 0;

  if (c.type == etype::kBoolean) {
    // Whole bytes of 8 elements; a piece starts on a byte.
    const uint64_t firstByte = next / 8;
    const uint64_t totalBytes = (count + 7) / 8;
    const uint64_t bytes = std::min(room, totalBytes - firstByte);
    for (uint64_t k = 0; k < bytes; ++k) {
      const uint64_t byte = firstByte + k;
      if (sourceType == etype::kBoolean) {
        out[k] = BooleanByte(data, byte);
        continue;
      }
      uint8_t bits = 0;
      for (uint64_t e = 8 * byte; e < std::min(count, 8 * byte + 8); ++e) {
        int32_t v = 0;
        SourceInteger(sourceType, data, e, v);
        bits |= uint8_t((v & 1) << (7 - e % 8));
      }
      out[k] = bits;
    }
    next = std::min(count, 8 * (firstByte + bytes));
    return bytes;
  }

  if (IsOwnFormCode(c)) {
    // Any other array in its own form: its data as it stands.
    const uint64_t size = sourceType == etype::kFloat ? 8 : sourceType == etype::kInteger ? 4 : 1;
    const uint64_t n = std::min(room / size, count - next);
    std::memcpy(out, data + next * size, n * size);
    next += n;
    return n * size;
  }

  const uint64_t width = c.bits / 8;
  const uint64_t n = std::min<uint64_t>(room / width, count - next);
  const uint64_t first = next;
  next += n;
  switch (c.type) {
    case etype::kCharacter:
      if (width == 1) {
        std::memcpy(out, data + first, n);
      } else {
        StoreUnits<uint16_t>(out, n, reversed,
                             [&](uint64_t k) { return HostCharacterUnit(data[first + k]); });
      }
      break;
    case etype::kInteger:
      WithSourceIntegers(sourceType, data, first, [&](auto value) {
        if (width == 2)
          StoreUnits<uint16_t>(out, n, reversed, [&](uint64_t k) { return uint16_t(value(k)); });
        else
          StoreUnits<uint32_t>(out, n, reversed, [&](uint64_t k) { return uint32_t(value(k)); });
      });
      break;
    default:
      WithSourceDoubles(sourceType, data, first, [&](auto value) {
        if (width == 4)
          StoreUnits<uint32_t>(out, n, reversed,
                               [&](uint64_t k) { return std::bit_cast<uint32_t>(float(value(k))); });
        else
          StoreUnits<uint64_t>(out, n, reversed,
                               [&](uint64_t k) { return std::bit_cast<uint64_t>(value(k)); });
      });
      break;
  }
  return n * width;
}

bool UnpackNativeData(const NativeConversion& c, uint8_t* data, uint64_t count) {
  const bool reversed = c.code < 0;
  switch (c.type) {
    case etype::kBoolean: {
      // Byte k holds elements 8k to 8k + 7, first in the top bit: each word
      // is its four bytes read most significant first.
      const int64_t words = BooleanWordCount(int64_t(count));
      const uint64_t bytes = NativeByteCount(c, count);
      std::memset(data + bytes, 0, uint64_t(4 * words) - bytes);
      for (int64_t w = 0; w < words; ++w) {
        uint8_t* p = data + 4 * w;
        StoreWord(p, uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]);
      }
      ClearBitsAfterLast(data, int64_t(count));
      return true;
    }
    case etype::kInteger:
      if (c.bits == 16) {
        // Widened from the last element back, so nothing is read after it
        // has been overwritten.
        LoadUnitsBackward<uint16_t>(data, count, reversed, [=](uint64_t i, uint16_t u) {
          StoreInt(data + 4 * i, int32_t(u));
        });
      } else if (reversed) {
        LoadUnitsBackward<uint32_t>(data, count, true, [=](uint64_t i, uint32_t u) {
          std::memcpy(data + 4 * i, &u, 4);
        });
      }
      return true;
    case etype::kFloat:
      if (c.bits == 32) {
        // Every value is checked before any is widened, so that a refused
        // read leaves the bytes as they came.
        bool finite = true;
        LoadUnitsBackward<uint32_t>(data, count, reversed, [&](uint64_t, uint32_t u) {
          finite &= IsFinite(std::bit_cast<float>(u));
        });
        if (!finite) return false;
        LoadUnitsBackward<uint32_t>(data, count, reversed, [=](uint64_t i, uint32_t u) {
          StoreDouble(data + 8 * i, double(std::bit_cast<float>(u)));
        });
        return true;
      }
      {
        bool finite = true;
        LoadUnitsBackward<uint64_t>(data, count, reversed, [&](uint64_t, uint64_t u) {
          finite &= IsFinite(std::bit_cast<double>(u));
        });
        if (!finite) return false;
      }
      if (reversed) {
        LoadUnitsBackward<uint64_t>(data, count, true, [=](uint64_t i, uint64_t u) {
          std::memcpy(data + 8 * i, &u, 8);
        });
      }
      return true;
    default:  // characters of one byte stay as they are
      return true;
  }
}

void UnpackNativeCharacters(const NativeConversion& c, const uint8_t* bytes, uint8_t* out,
                            uint64_t count) {
  const std::array<uint8_t, 0x10000>& codes = UnicodeToInternalTable();
  LoadUnitsBackward<uint16_t>(bytes, count, c.code < 0,
                              [&](uint64_t i, uint16_t u) { out[i] = codes[u]; });
}

}  // namespace zelk
