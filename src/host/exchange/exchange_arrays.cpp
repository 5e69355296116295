// Writing and reading exchange arrays.
#include "host/exchange/exchange_arrays.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "base/words.h"
#include "host/exchange/char_translation.h"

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

// Element k of a list as a double: 12 for one that is no number.
int NumericElementAsFloat(const List& list, uint64_t k, double& value) {
  switch (list.type) {
    case kBoolean:
      value = double(LoadWord(list.data + 4 * (k / 32)) >> (31 - k % 32) & 1);
      return kOk;
    case kInteger:
      value = double(int32_t(LoadWord(list.data + 4 * k)));
      return kOk;
    case kFloat:
      std::memcpy(&value, list.data + 8 * k, 8);
      return kOk;
    default:
      return kDomain;
  }
}

// The whole ravel of an array within the bytes given: its type, element
// count, rank, shape and data.  False when it does not lie there whole.
struct Ravel {
  uint8_t type = 0;
  uint32_t rank = 0;
  const uint8_t* shape = nullptr;
  uint64_t count = 1;
  const uint8_t* data = nullptr;
};

bool ReadRavel(const uint8_t* array, uint64_t available, Ravel& ravel) {
  if (!ReadShape(array, available, ravel.type, ravel.rank, ravel.shape)) return false;
  ravel.count = 1;
  for (uint32_t axis = 0; axis < ravel.rank; ++axis) {
    ravel.count *= LoadWord(ravel.shape + 4 * axis);
    if (ravel.count > UINT32_MAX) return false;
  }
  const uint64_t start = kHeaderBytes + 4 * uint64_t(ravel.rank);
  const uint64_t bytes = ravel.type == kNested ? 4 * ravel.count : DataBytes(ravel.type, ravel.count);
  if (start + bytes > LoadWord(array + 4)) return false;
  ravel.data = array + start;
  return true;
}

// Item k of a nested array within the bytes given: its address and the
// bytes from there to the end of what was given, or null when its offset
// leads outside them.
const uint8_t* NestedItem(const uint8_t* array, uint64_t available, const Ravel& ravel, uint64_t k,
                          uint64_t& itemAvailable) {
  const int64_t offset = int32_t(LoadWord(ravel.data + 4 * k));
  if (offset < 0 || offset % 4 != 0 || uint64_t(offset) + kHeaderBytes > available) return nullptr;
  itemAvailable = available - uint64_t(offset);
  return array + offset;
}

// The one element of an array that has exactly one (a scalar, a vector of
// one or a 1 x 1 matrix) as a list; false for any other.
bool ReadSingle(const uint8_t* array, uint64_t available, List& list) {
  uint8_t type = 0;
  uint32_t rank = 0;
  const uint8_t* shape = nullptr;
  if (!ReadShape(array, available, type, rank, shape)) return false;
  if (rank > 2 || (rank >= 1 && LoadWord(shape) != 1) || (rank == 2 && LoadWord(shape + 4) != 1))
    return false;
  return ReadList(array, available, list) == kOk;
}

// Element `index` of a ravel as element k of a list: the ravel's own data
// for a simple array, the item's one element for a nested one.  False when
// there is none.
bool ElementOf(uint64_t index, const uint8_t* array, uint64_t available, List& element,
               uint64_t& k) {
  Ravel ravel;
  if (!ReadRavel(array, available, ravel) || ravel.rank > 2 || index >= ravel.count) return false;
  if (ravel.type != kNested) {
    element = List{ravel.type, ravel.count, ravel.data};
    k = index;
    return true;
  }
  if (ravel.rank == 0) return false;
  uint64_t itemAvailable = 0;
  const uint8_t* item = NestedItem(array, available, ravel, index, itemAvailable);
  if (item == nullptr || !ReadSingle(item, itemAvailable, element)) return false;
  k = 0;
  return element.type != kNested;
}

// Element `index` of a numeric list converted by `element`: characters and
// nested arrays are refused before the shape is looked at.
template <typename T, typename Element>
int GetAt(const uint8_t* array, uint64_t available, T& value, int64_t index, Element element) {
  if (available >= kHeaderBytes) {
    const uint8_t type = uint8_t(LoadWord(array + 8));
    if (type == kCharacter || type == kNested) return kDomain;
  }
  List list;
  const int code = ReadList(array, available, list);
  if (code != kOk) return code;
  if (index < 0 || uint64_t(index) >= list.count) return kLength;
  return element(list, uint64_t(index), value);
}

// The elements of a list, each converted by `element`, and their count
// (stored only when every element converted).
template <typename T, typename Element>
int GetVector(const uint8_t* array, uint64_t available, T* values, uint32_t most, uint32_t& count,
              Element element) {
  List list;
  const int code = ReadList(array, available, list);
  if (code != kOk) return code;
  if (list.count > most) return kLength;
  count = 0;
  if (list.count == 0) return kOk;
  for (uint64_t k = 0; k < list.count; ++k)
    if (element(list, k, values[k]) != kOk) return kDomain;
  count = uint32_t(list.count);
  return kOk;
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

int XArrayMakeEmptyMatrix(uint8_t* destination) {
  StoreHeader(destination, kEmptyMatrixBytes, 0x80000 | kInteger);
  StoreWord(destination + 12, 0);
  StoreWord(destination + 16, 0);
  return kOk;
}

int XArrayMakeBool(uint8_t* destination, bool flag) {
  StoreHeader(destination, kIntegerScalarBytes, kBoolean);
  StoreWord(destination + 12, flag ? 0x80000000u : 0);
  return kOk;
}

int XArrayMakeInt(uint8_t* destination, int32_t v) {
  StoreHeader(destination, kIntegerScalarBytes, kInteger);
  StoreWord(destination + 12, uint32_t(v));
  return kOk;
}

int XArrayMakeIntPair(uint8_t* destination, int32_t a, int32_t b) {
  StoreHeader(destination, kIntegerPairBytes, 0x40000 | kInteger);
  StoreWord(destination + 12, 2);
  StoreWord(destination + 16, uint32_t(a));
  StoreWord(destination + 20, uint32_t(b));
  return kOk;
}

int XArrayMakeFloat(uint8_t* destination, double x) {
  StoreHeader(destination, kFloatScalarBytes, kFloat);
  std::memcpy(destination + 12, &x, 8);
  return kOk;
}

int XArrayMakeFloatVector(uint8_t* destination, const double* values, uint64_t n, int64_t room) {
  if (values == nullptr) n = 0;
  const uint64_t length = 16 + 8 * n;
  if (n > UINT32_MAX / 8 || room <= 0 || length >= uint64_t(room)) return kWsFull;
  StoreHeader(destination, uint32_t(length), 0x40000 | kFloat);
  StoreWord(destination + 12, uint32_t(n));
  if (n != 0) std::memcpy(destination + 16, values, 8 * n);
  return kOk;
}

int XArrayMakeRawString(uint8_t* destination, const char* bytes, int64_t room) {
  // The length is known before anything is written: a string that does not
  // fit leaves the destination as it was.
  if (room <= kRawStringMargin) return kWsFull;
  const uint64_t n = bytes == nullptr ? 0 : std::strlen(bytes);
  if (n >= uint64_t(room - kRawStringMargin)) return kWsFull;
  return XArrayMakeBytes(destination, reinterpret_cast<const uint8_t*>(bytes), uint32_t(n), room);
}

int XArrayMakeIntVector(uint8_t* destination, const int32_t* values, uint64_t n, int64_t room) {
  if (values == nullptr) n = 0;
  if (n > (UINT32_MAX - 16) / 4) return kWsFull;
  const uint64_t length = 16 + 4 * n;
  if (room < 0 || length > uint64_t(room)) return kWsFull;
  StoreHeader(destination, uint32_t(length), 0x40000 | kInteger);
  StoreWord(destination + 12, uint32_t(n));
  if (n != 0) std::memcpy(destination + 16, values, 4 * n);
  return kOk;
}

int XArrayMakeBytes(uint8_t* destination, const uint8_t* bytes, uint32_t n, int64_t room) {
  const uint32_t length = CharacterVectorBytes(n);
  if (room < int64_t(length)) return kWsFull;
  StoreHeader(destination, length, kCharacterVectorType);
  StoreWord(destination + 12, n);
  if (n != 0 && bytes != destination + 16) std::memmove(destination + 16, bytes, n);
  return kOk;
}

namespace {

// A character vector of a NUL-terminated string, each byte through
// `toInternal` except that CR LF stays the two bytes 13 10.
template <typename ToInternal>
int MakeTranslatedString(uint8_t* destination, const char* text, int64_t room, ToInternal toInternal) {
  const uint64_t n = text == nullptr ? 0 : std::strlen(text);
  if (room < 16) return kWsFull;
  const uint64_t length = 16 + ((n + 3) & ~uint64_t(3));
  if (length > UINT32_MAX) return kWsFull;
  StoreHeader(destination, uint32_t(length), kCharacterVectorType);
  StoreWord(destination + 12, uint32_t(n));
  if (room < int64_t(length)) return kWsFull;
  uint8_t* data = destination + 16;
  for (uint64_t i = 0; i < n;) {
    const uint8_t c = uint8_t(text[i]);
    if (c == 13 && i + 1 < n && text[i + 1] == 10) {
      data[i] = 13;
      data[i + 1] = 10;
      i += 2;
    } else {
      data[i] = toInternal(c);
      i += 1;
    }
  }
  return kOk;
}

// Every character of a character list through `fromInternal`.
template <typename FromInternal>
int GetTranslatedStringAlloc(const uint8_t* array, uint64_t available, std::string& out,
                             FromInternal fromInternal) {
  out.clear();
  List list;
  const int code = ReadList(array, available, list);
  if (list.type != kCharacter || (code != kOk && code != kRank)) return kDomain;
  // A character array of rank 3 or more is no text at all; a matrix of
  // another number of rows is text of the wrong shape.
  if (code == kRank) return LoadWord(array + 8) >> 16 == 8 ? kRank : kDomain;
  try {
    out.resize(size_t(list.count));
  } catch (const std::bad_alloc&) {
    return kFileIo;
  }
  for (uint64_t i = 0; i < list.count; ++i) out[i] = char(fromInternal(list.data[i]));
  return kOk;
}

}  // namespace

int XArrayMakeString(uint8_t* destination, const char* host, int64_t room, int pair) {
  return MakeTranslatedString(destination, host, room,
                              [pair](uint8_t c) { return HostToInternalChar(c, pair); });
}

int XArrayGetString(const uint8_t* array, uint64_t available, char* destination, uint32_t limit,
                    int pair) {
  return GetCharacters(array, available, limit, [&](const uint8_t* data, uint32_t n) {
    for (uint32_t i = 0; i < n; ++i) destination[i] = char(InternalToHostChar(data[i], pair));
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

int XArrayGetRawText(const uint8_t* array, uint64_t available, std::string& out, uint32_t limit) {
  try {
    return GetCharacters(array, available, limit, [&](const uint8_t* data, uint32_t n) {
      out.assign(reinterpret_cast<const char*>(data), n);
    });
  } catch (const std::bad_alloc&) {
    return kFileIo;
  }
}

int XArrayGetStringAlloc(const uint8_t* array, uint64_t available, std::string& out, int pair) {
  return GetTranslatedStringAlloc(array, available, out,
                                  [pair](uint8_t c) { return InternalToHostChar(c, pair); });
}

int XArrayGetScreenStringAlloc(const uint8_t* array, uint64_t available, std::string& out,
                               int pair) {
  return GetTranslatedStringAlloc(array, available, out,
                                  [pair](uint8_t c) { return InternalToScreenChar(c, pair); });
}

int XArrayGetIntAt(const uint8_t* array, uint64_t available, int32_t& value, int64_t index) {
  return GetAt(array, available, value, index, NumericElement);
}

int XArrayGetFloatAt(const uint8_t* array, uint64_t available, double& value, int64_t index) {
  return GetAt(array, available, value, index, NumericElementAsFloat);
}

int XArrayGetMatrixIntAt(const uint8_t* array, uint64_t available, int32_t& value, int64_t row,
                         int64_t column) {
  Ravel ravel;
  if (!ReadRavel(array, available, ravel) || ravel.rank != 2) return kDomain;
  const uint64_t rows = LoadWord(ravel.shape);
  const uint64_t columns = LoadWord(ravel.shape + 4);
  if (row < 0 || column < 0 || uint64_t(row) >= rows || uint64_t(column) >= columns)
    return kLength;
  const uint64_t k = uint64_t(row) * columns + uint64_t(column);
  if (ravel.type != kNested) {
    const List list{ravel.type, ravel.count, ravel.data};
    return NumericElement(list, k, value);
  }
  uint64_t itemAvailable = 0;
  const uint8_t* item = NestedItem(array, available, ravel, k, itemAvailable);
  uint8_t type = 0;
  uint32_t rank = 0;
  const uint8_t* shape = nullptr;
  if (item == nullptr || !ReadShape(item, itemAvailable, type, rank, shape)) return kDomain;
  if (rank != 0) return kRank;
  List list;
  if (ReadList(item, itemAvailable, list) != kOk) return kDomain;
  return NumericElement(list, 0, value);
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

int XArrayGetBool(const uint8_t* array, uint64_t available, bool& value) {
  int32_t v = 0;
  if (XArrayGetInt(array, available, v) != kOk || (v != 0 && v != 1)) return kDomain;
  value = v == 1;
  return kOk;
}

bool XArrayCharacters(const uint8_t* array, uint64_t available, const uint8_t*& characters, uint32_t& count) {
  if (array == nullptr || available < 16 || LoadWord(array + 8) != kCharacterVectorType) return false;
  const uint32_t length = LoadWord(array + 4);
  count = LoadWord(array + 12);
  if (length > available || 16 + uint64_t(count) > length) return false;
  characters = array + 16;
  return true;
}

int XArrayGetIntVector(const uint8_t* array, uint64_t available, int32_t* values, uint32_t most,
                       uint32_t& count) {
  return GetVector(array, available, values, most, count, NumericElement);
}

int XArrayGetFloatVector(const uint8_t* array, uint64_t available, double* values, uint32_t most,
                         uint32_t& count) {
  return GetVector(array, available, values, most, count, NumericElementAsFloat);
}

double XArrayElementAsFloat(uint64_t index, const uint8_t* array, uint64_t available,
                            bool& failed) {
  failed = false;
  List element;
  uint64_t k = 0;
  double value = 0;
  if (!ElementOf(index, array, available, element, k) ||
      NumericElementAsFloat(element, k, value) != kOk) {
    failed = true;
    return 0;
  }
  return value;
}

int32_t XArrayElementAsInt(uint64_t index, const uint8_t* array, uint64_t available,
                           uint8_t wanted, bool& failed) {
  failed = true;
  List element;
  uint64_t k = 0;
  if (!ElementOf(index, array, available, element, k)) return 0;
  int32_t value = 0;
  switch (wanted) {
    case kCharacter:
      if (element.type != kCharacter) return 0;
      failed = false;
      return element.data[k];
    case kInteger:
    case kBoolean:
      if (NumericElement(element, k, value) != kOk) return 0;
      if (wanted == kBoolean && value != 0 && value != 1) return 0;
      failed = false;
      return value;
    default:
      return 0;
  }
}

void XArrayStripLineEnds(uint8_t* array, uint64_t available, bool removeAll) {
  if (available < 16 || LoadWord(array + 8) != kCharacterVectorType) return;
  const uint64_t n = LoadWord(array + 12);
  if (16 + n > available || 16 + n > LoadWord(array + 4)) return;
  uint8_t* data = array + 16;
  uint64_t kept = 0;
  for (uint64_t i = 0; i < n; ++i) {
    const uint8_t c = data[i];
    if (removeAll && (c == 13 || c == 10)) continue;
    if (!removeAll && c == 10 && i > 0 && data[i - 1] == 13) continue;
    data[kept++] = c;
  }
  StoreWord(array + 12, uint32_t(kept));
  StoreWord(array + 4, CharacterVectorBytes(kept));
}

int CompareXArrayStrings(const uint8_t* a, const uint8_t* b) {
  if (LoadWord(a + 8) != kCharacterVectorType || LoadWord(b + 8) != kCharacterVectorType) return 0;
  const uint32_t m = LoadWord(a + 12);
  const uint32_t n = LoadWord(b + 12);
  for (uint32_t i = 0; i < m && i < n; ++i) {
    const int difference = int(a[16 + i] & 0x7F) - int(b[16 + i] & 0x7F);
    if (difference != 0) return difference;
  }
  return m < n ? -1 : m > n ? 1 : 0;
}

void XArraySortStrings(uint8_t* array, uint64_t available) {
  if (available < 16 || LoadWord(array + 8) != kNestedVectorType) return;
  Ravel ravel;
  if (!ReadRavel(array, available, ravel)) return;
  // Every item must lie whole within the array (a character vector's
  // characters too) before any is compared.
  std::vector<uint32_t> offsets(size_t(ravel.count));
  for (uint64_t k = 0; k < ravel.count; ++k) {
    uint64_t itemAvailable = 0;
    const uint8_t* item = NestedItem(array, available, ravel, k, itemAvailable);
    if (item == nullptr) return;
    const uint64_t length = LoadWord(item + 4);
    if (length < kHeaderBytes || length > itemAvailable) return;
    if (LoadWord(item + 8) == kCharacterVectorType &&
        (length < 16 || 16 + uint64_t(LoadWord(item + 12)) > length))
      return;
    offsets[k] = LoadWord(ravel.data + 4 * k);
  }
  std::stable_sort(offsets.begin(), offsets.end(), [&](uint32_t a, uint32_t b) {
    return CompareXArrayStrings(array + a, array + b) < 0;
  });
  for (uint64_t k = 0; k < ravel.count; ++k)
    StoreWord(array + 12 + 4 * ravel.rank + 4 * k, offsets[k]);
}

}  // namespace zelk
