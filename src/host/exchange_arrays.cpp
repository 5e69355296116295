// Writing and reading exchange arrays.
#include "host/exchange_arrays.h"

#include <cstring>

#include "host/char_translation.h"
#include "interpreter/engine/element_types.h"

namespace zelk {

using namespace xarray;

namespace {

uint32_t CharacterVectorBytes(uint64_t n) { return uint32_t(16 + ((n + 3) & ~uint64_t(3))); }

void StoreHeader(uint8_t* destination, uint32_t length, uint32_t typeWord) {
  StoreWord(destination, 0);
  StoreWord(destination + 4, length);
  StoreWord(destination + 8, typeWord);
}

// A list as the readers take it: element type, element count and where the
// data begins.
struct List {
  uint8_t type = 0;
  uint64_t count = 0;
  const uint8_t* data = nullptr;
};

uint64_t DataBytes(uint8_t type, uint64_t count) {
  switch (type) {
    case kBoolean: return 4 * ((count + 31) / 32);
    case kCharacter: return count;
    case kFloat: return 8 * count;
    default: return 4 * count;
  }
}

// The header of an array within the bytes given: its type, rank and shape
// must lie there, and so must its data (the whole of it, by the length
// word).  False for an array that does not bear that.
bool ReadShape(const uint8_t* array, uint64_t available, uint8_t& type, uint32_t& rank,
               const uint8_t*& shape) {
  if (available < kHeaderBytes) return false;
  const uint64_t length = LoadWord(array + 4);
  const uint32_t typeWord = LoadWord(array + 8);
  type = uint8_t(typeWord);
  const uint32_t rankBytes = typeWord >> 16;
  if (rankBytes % 4 != 0 || length > available || length < kHeaderBytes + uint64_t(rankBytes))
    return false;
  rank = rankBytes / 4;
  shape = array + kHeaderBytes;
  return true;
}

// The list rule: a scalar, a vector, or a matrix of one row.  16 for any
// other shape, 12 for an array that is not whole within the bytes given.
int ReadList(const uint8_t* array, uint64_t available, List& list) {
  uint32_t rank = 0;
  const uint8_t* shape = nullptr;
  if (!ReadShape(array, available, list.type, rank, shape)) return kDomain;
  if (rank == 0) {
    list.count = 1;
  } else if (rank == 1) {
    list.count = LoadWord(shape);
  } else if (rank == 2 && LoadWord(shape) == 1) {
    list.count = LoadWord(shape + 4);
  } else {
    return kRank;
  }
  const uint64_t start = kHeaderBytes + 4 * uint64_t(rank);
  if (start + DataBytes(list.type, list.count) > LoadWord(array + 4)) return kDomain;
  list.data = array + start;
  return kOk;
}

// The integral-float rule: within 0.000001 of an integer in range.
bool FloatToInteger(double x, int32_t& value) {
  if (!(x <= 2147483647.0 && x >= -2147483648.0)) return false;
  const double whole = double(int64_t(x));
  const double fraction = x - whole;
  int64_t v = int64_t(whole);
  if (fraction > 0.999999) {
    v += 1;
  } else if (fraction < -0.999999) {
    v -= 1;
  } else if (fraction > 0.000001 || fraction < -0.000001) {
    return false;
  }
  if (v > INT32_MAX || v < INT32_MIN) return false;
  value = int32_t(v);
  return true;
}

// Element k of a list as an integer: 12 for one that is no number or no
// integer.
int NumericElement(const List& list, uint64_t k, int32_t& value) {
  switch (list.type) {
    case kBoolean:
      value = int32_t(LoadWord(list.data + 4 * (k / 32)) >> (31 - k % 32) & 1);
      return kOk;
    case kInteger:
      value = int32_t(LoadWord(list.data + 4 * k));
      return kOk;
    case kFloat: {
      double x;
      std::memcpy(&x, list.data + 8 * k, 8);
      return FloatToInteger(x, value) ? kOk : kDomain;
    }
    default:
      return kDomain;
  }
}

template <typename Copy>
int GetCharacters(const uint8_t* array, uint64_t available, uint32_t limit, Copy&& copy) {
  List list;
  const int code = ReadList(array, available, list);
  if (list.type != kCharacter) return code == kOk || code == kRank ? kDomain : code;
  if (code != kOk) return code;
  if (list.count > limit) return kLength;
  copy(list.data, uint32_t(list.count));
  return kOk;
}

}  // namespace

int XArrayMakeInt(uint8_t* destination, int32_t v) {
  StoreHeader(destination, kIntegerScalarBytes, kInteger);
  StoreWord(destination + 12, uint32_t(v));
  return kOk;
}

int XArrayMakeBytes(uint8_t* destination, const uint8_t* bytes, uint32_t n, int64_t room) {
  const uint32_t length = CharacterVectorBytes(n);
  if (room < int64_t(length)) return kWsFull;
  StoreHeader(destination, length, kCharacterVectorType);
  StoreWord(destination + 12, n);
  if (n != 0) std::memcpy(destination + 16, bytes, n);
  return kOk;
}

int XArrayMakeString(uint8_t* destination, const char* host, int64_t room) {
  const uint64_t n = host == nullptr ? 0 : std::strlen(host);
  if (room < 16) return kWsFull;
  const uint64_t length = 16 + ((n + 3) & ~uint64_t(3));
  if (length > UINT32_MAX) return kWsFull;
  StoreHeader(destination, uint32_t(length), kCharacterVectorType);
  StoreWord(destination + 12, uint32_t(n));
  if (room < int64_t(length)) return kWsFull;
  uint8_t* data = destination + 16;
  for (uint64_t i = 0; i < n;) {
    const uint8_t c = uint8_t(host[i]);
    if (c == 13 && i + 1 < n && host[i + 1] == 10) {
      data[i] = 13;
      data[i + 1] = 10;
      i += 2;
    } else {
      data[i] = HostToInternalChar(c);
      i += 1;
    }
  }
  return kOk;
}

int XArrayGetString(const uint8_t* array, uint64_t available, char* destination, uint32_t limit) {
  return GetCharacters(array, available, limit, [&](const uint8_t* data, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) destination[i] = char(InternalToHostChar(data[i]));
    destination[n] = 0;
  });
}

int XArrayGetRawString(const uint8_t* array, uint64_t available, uint8_t* destination,
                       uint32_t limit) {
  return GetCharacters(array, available, limit, [&](const uint8_t* data, uint32_t n) {
    if (n != 0) std::memcpy(destination, data, n);
    destination[n] = 0;
  });
}

int XArrayGetIntAt(const uint8_t* array, uint64_t available, int32_t& value, int64_t index) {
  if (available >= kHeaderBytes) {
    const uint8_t type = uint8_t(LoadWord(array + 8));
    if (type == kCharacter || type == kNested) return kDomain;
  }
  List list;
  const int code = ReadList(array, available, list);
  if (code != kOk) return code;
  if (index < 0 || uint64_t(index) >= list.count) return kLength;
  return NumericElement(list, uint64_t(index), value);
}

int XArrayGetInt(const uint8_t* array, uint64_t available, int32_t& value) {
  uint8_t type = 0;
  uint32_t rank = 0;
  const uint8_t* shape = nullptr;
  if (!ReadShape(array, available, type, rank, shape)) return kDomain;
  // One element: a scalar, a vector of one or a one-by-one matrix.
  if (rank > 2 || (rank >= 1 && LoadWord(shape) != 1) || (rank == 2 && LoadWord(shape + 4) != 1))
    return kDomain;
  List list;
  if (ReadList(array, available, list) != kOk) return kDomain;
  return NumericElement(list, 0, value) == kOk ? kOk : kDomain;
}

int XArrayGetIntVector(const uint8_t* array, uint64_t available, int32_t* values, uint32_t most,
                       uint32_t& count) {
  List list;
  const int code = ReadList(array, available, list);
  if (code != kOk) return code;
  if (list.count > most) return kLength;
  count = 0;
  if (list.count == 0) return kOk;
  for (uint64_t k = 0; k < list.count; ++k)
    if (NumericElement(list, k, values[k]) != kOk) return kDomain;
  count = uint32_t(list.count);
  return kOk;
}

}  // namespace zelk
