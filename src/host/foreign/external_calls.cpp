// External function calls: the plan of a declaration, the conversion of the
// argument into C values and buffers, the call through libffi and the
// result.
#include "host/foreign/external_calls.h"

#include <ffi.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "base/error_codes.h"
#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/foreign/code_loading.h"
#include "host/foreign/external_declarations.h"

namespace zelk {

using namespace external;

namespace {

constexpr int kComponentNotInFile = 44;
constexpr int kNotFound = 88;

// The result stays more than this far below the buffers reserved at the end
// of the room.
constexpr int64_t kResultMargin = 100;
// Declarations kept before the cache starts afresh.
constexpr size_t kMostPlans = 512;

// Exchange-array element types and type words.
constexpr uint8_t kBooleanElements = 5;
constexpr uint8_t kIntegerElements = 7;
constexpr uint8_t kFloatElements = 9;
constexpr uint8_t kCharacterElements = 11;
constexpr uint8_t kNestedElements = 15;
constexpr uint32_t kVectorRank = 4u << 16;
constexpr uint32_t kEmptyMatrixBytes = 20;
constexpr uint32_t kIntegerMatrixType = (8u << 16) | kIntegerElements;

uint32_t Word(const uint8_t* at) {
  uint32_t w;
  std::memcpy(&w, at, 4);
  return w;
}
void PutWord(uint8_t* at, uint32_t w) { std::memcpy(at, &w, 4); }
int64_t Round4(int64_t n) { return (n + 3) & ~int64_t(3); }

// --- reading the argument ------------------------------------------------------------

// An array's header, checked against the bytes it may lie in: its length,
// rank, shape and data lie there.
struct ArrayHead {
  const uint8_t* at = nullptr;
  uint8_t type = 0;
  uint32_t rank = 0;
  const uint8_t* shape = nullptr;
  uint64_t count = 0;
  const uint8_t* data = nullptr;
};

struct Bounds {
  const uint8_t* lowest;
  const uint8_t* highest;
};

bool ReadHead(const Bounds& bounds, const uint8_t* at, ArrayHead& head) {
  if (at == nullptr || at < bounds.lowest || at > bounds.highest ||
      bounds.highest - at < 12 || (at - bounds.lowest) % 4 != 0)
    return false;
  const uint64_t length = Word(at + 4);
  const uint32_t typeWord = Word(at + 8);
  const uint32_t rankBytes = typeWord >> 16;
  if (length > uint64_t(bounds.highest - at) || rankBytes % 4 != 0 || (typeWord & 0xFF00) != 0 ||
      12 + uint64_t(rankBytes) > length)
    return false;
  head.at = at;
  head.type = uint8_t(typeWord);
  head.rank = rankBytes / 4;
  head.shape = at + 12;
  // No more elements than its bytes could hold (eight booleans a byte).
  uint64_t count = 1;
  bool empty = false;
  for (uint32_t axis = 0; axis < head.rank; ++axis) {
    const uint64_t extent = Word(head.shape + 4 * axis);
    if (extent == 0) {
      empty = true;
    } else if (!empty) {
      if (count > length * 8 / extent) return false;
      count *= extent;
    }
  }
  head.count = empty ? 0 : count;
  uint64_t dataBytes;
  switch (head.type) {
    case kBooleanElements: dataBytes = (head.count + 31) / 32 * 4; break;
    case kIntegerElements: dataBytes = 4 * head.count; break;
    case kFloatElements: dataBytes = 8 * head.count; break;
    case kCharacterElements: dataBytes = head.count; break;
    case kNestedElements: dataBytes = 4 * head.count; break;
    default: return false;
  }
  head.data = head.shape + rankBytes;
  return 12 + uint64_t(rankBytes) + dataBytes <= length;
}

bool ItemHead(const Bounds& bounds, const ArrayHead& nested, uint64_t i, ArrayHead& item) {
  const int32_t offset = int32_t(Word(nested.data + 4 * i));
  const intptr_t from = reinterpret_cast<intptr_t>(nested.at);
  const intptr_t lowest = reinterpret_cast<intptr_t>(bounds.lowest);
  const intptr_t highest = reinterpret_cast<intptr_t>(bounds.highest);
  if (from + offset < lowest || from + offset > highest) return false;
  return ReadHead(bounds, nested.at + offset, item);
}

// The integral-float rule: within 0.000001 of an integer in the 32-bit range.
bool FloatToInteger(double x, int32_t& value) {
  if (!(x <= 2147483647.0 && x >= -2147483648.0)) return false;
  const double whole = std::trunc(x);
  const double fraction = x - whole;
  if (fraction > 0.999999) {
    value = int32_t(whole + 1);
  } else if (fraction < -0.999999) {
    value = int32_t(whole - 1);
  } else if (fraction > 0.000001 || fraction < -0.000001) {
    return false;
  } else {
    value = int32_t(whole);
  }
  return true;
}

// One element of a simple array as a number or a character code.
struct Element {
  uint8_t type = 0;
  int32_t integer = 0;
  double real = 0;
};

Element SimpleElement(const ArrayHead& head, uint64_t i) {
  Element e;
  e.type = head.type;
  switch (head.type) {
    case kBooleanElements:
      e.integer = (Word(head.data + 4 * (i / 32)) >> (31 - i % 32)) & 1;
      e.real = e.integer;
      break;
    case kIntegerElements:
      e.integer = int32_t(Word(head.data + 4 * i));
      e.real = e.integer;
      break;
    case kFloatElements:
      std::memcpy(&e.real, head.data + 8 * i, 8);
      break;
    case kCharacterElements:
      e.integer = head.data[i];
      break;
  }
  return e;
}

// Element i of a scalar, vector or matrix in ravel order; of a nested one,
// its item i when that is a simple scalar, a one-element vector or a 1 by 1
// matrix.  False when there is none.
bool RavelElement(const Bounds& bounds, const uint8_t* array, uint64_t i, Element& e) {
  ArrayHead head;
  if (!ReadHead(bounds, array, head) || head.rank > 2 || i >= head.count) return false;
  if (head.type != kNestedElements) {
    e = SimpleElement(head, i);
    return true;
  }
  ArrayHead item;
  if (!ItemHead(bounds, head, i, item) || item.type == kNestedElements || item.rank > 2 ||
      item.count != 1)
    return false;
  e = SimpleElement(item, 0);
  return true;
}

// --- the plan of a declaration -----------------------------------------------------------

ffi_type* ValueFfiType(uint8_t type) {
  switch (type) {
    case kU1: case kC: case kCU: return &ffi_type_uint8;
    case kI1: return &ffi_type_sint8;
    case kU2: case kW: return &ffi_type_uint16;
    case kI2: return &ffi_type_sint16;
    case kU4: return &ffi_type_uint32;
    case kI4: return &ffi_type_sint32;
    case kU8: return &ffi_type_uint64;
    case kI8: return &ffi_type_sint64;
    case kF4: return &ffi_type_float;
    case kF8: return &ffi_type_double;
    default: return &ffi_type_pointer;
  }
}

}  // namespace

// A declaration read once: its head, its arguments up to the first that
// could not be read (and the code of that failure), its names as host text
// and the shape of the C call.
struct ExternalPlan {
  int headCode = 0;
  ExternalResult result;
  int resultItems = 0;
  int alignment = 8;
  std::vector<ExternalArgument> arguments;
  int argumentCode = 0;
  std::string library;
  std::string function;
  bool libraryNamed = true;   // the library's name is host text
  bool functionNamed = true;  // so is the function's
  void* address = nullptr;    // the function, once a call has found it
  std::array<ffi_type*, kMostArguments> types{};
  ffi_cif cif{};
  bool prepared = false;
};

namespace {

void ReadPlan(ExternalPlan& plan, std::string_view internal, int pair) {
  std::string host(internal);
  for (char& c : host) c = char(InternalToHostChar(uint8_t(c), pair));
  ExternalDeclaration declaration(std::move(host), std::string(internal));
  plan.headCode = declaration.ReadHead();
  if (plan.headCode != 0) return;
  plan.result = declaration.result();
  plan.resultItems = declaration.ResultItems();
  plan.alignment = declaration.alignment();
  const std::string& library = declaration.library();
  const std::string& function = declaration.function();
  plan.libraryNamed = !library.empty() && InternalToHostText(reinterpret_cast<const uint8_t*>(
                                                                 library.data()),
                                                             library.size(), plan.library);
  plan.functionNamed =
      InternalToHostText(reinterpret_cast<const uint8_t*>(function.data()), function.size(),
                         plan.function);
  for (;;) {
    ExternalArgument argument;
    bool done = false;
    plan.argumentCode = declaration.ReadArgument(argument, done);
    if (plan.argumentCode != 0 || done) break;
    plan.arguments.push_back(std::move(argument));
  }
  if (plan.argumentCode != 0) return;
  for (size_t k = 0; k < plan.arguments.size(); ++k)
    plan.types[k] = plan.arguments[k].form == ExternalArgument::Form::kValue
                        ? ValueFfiType(plan.arguments[k].type)
                        : &ffi_type_pointer;
  ffi_type* returns = !plan.result.declared  ? &ffi_type_void
                      : plan.result.arrayForm ? &ffi_type_pointer
                                              : ValueFfiType(plan.result.type);
  plan.prepared = ffi_prep_cif(&plan.cif, FFI_DEFAULT_ABI, unsigned(plan.arguments.size()),
                               returns, plan.types.data()) == FFI_OK;
}

// --- the items of the result ----------------------------------------------------------------

// One item of the result as it is finally written.
struct ResultItem {
  enum class Kind { kInteger, kFloat, kCharacter, kNested };
  Kind kind = Kind::kInteger;
  bool scalar = false;
  std::vector<int32_t> integers;
  std::vector<double> floats;
  std::string characters;
  std::vector<ResultItem> items;

  // Whether every float of the item and its items is finite: no array
  // holds an infinity or a NaN.
  bool Finite() const {
    for (double x : floats)
      if (!std::isfinite(x)) return false;
    for (const ResultItem& item : items)
      if (!item.Finite()) return false;
    return true;
  }

  uint64_t Bytes() const {
    const uint64_t header = scalar ? 12 : 16;
    switch (kind) {
      case Kind::kInteger: return header + 4 * integers.size();
      case Kind::kFloat: return header + 8 * floats.size();
      case Kind::kCharacter: return header + Round4(int64_t(characters.size()));
      case Kind::kNested: {
        uint64_t bytes = 16 + 4 * items.size();
        for (const ResultItem& item : items) bytes += item.Bytes();
        return bytes;
      }
    }
    return header;
  }

  void Write(uint8_t* at) const {
    const uint32_t length = uint32_t(Bytes());
    const uint8_t type = kind == Kind::kInteger   ? kIntegerElements
                         : kind == Kind::kFloat   ? kFloatElements
                         : kind == Kind::kNested  ? kNestedElements
                                                  : kCharacterElements;
    PutWord(at, 0);
    PutWord(at + 4, length);
    PutWord(at + 8, (scalar ? 0 : kVectorRank) | type);
    uint8_t* data = at + 12;
    if (!scalar) {
      const size_t count = kind == Kind::kInteger     ? integers.size()
                           : kind == Kind::kFloat     ? floats.size()
                           : kind == Kind::kCharacter ? characters.size()
                                                      : items.size();
      PutWord(data, uint32_t(count));
      data += 4;
    }
    switch (kind) {
      case Kind::kInteger:
        if (!integers.empty()) std::memcpy(data, integers.data(), 4 * integers.size());
        break;
      case Kind::kFloat:
        if (!floats.empty()) std::memcpy(data, floats.data(), 8 * floats.size());
        break;
      case Kind::kCharacter:
        std::memset(data, 0, size_t(Round4(int64_t(characters.size()))));
        if (!characters.empty()) std::memcpy(data, characters.data(), characters.size());
        break;
      case Kind::kNested: {
        uint32_t offset = uint32_t(16 + 4 * items.size());
        for (size_t i = 0; i < items.size(); ++i) {
          PutWord(data + 4 * i, offset);
          items[i].Write(at + offset);
          offset += uint32_t(items[i].Bytes());
        }
        break;
      }
    }
  }
};

// The bytes an output argument's item takes before the call: its elements,
// and for characters room for one more (the terminating zero or the length
// byte).
int64_t OutputItemBytes(uint8_t type, int64_t n) {
  if (IsFloatType(type)) return 16 + 8 * n;
  if (type == kW) return 16 + Round4(2 * n + 2);
  if (IsCharacterType(type) || IsPrefixedType(type)) return 16 + Round4(n + 1);
  return 16 + 4 * n;
}

// The bytes a structure member's item takes before the call.
int64_t MemberItemBytes(uint8_t type, int64_t n) {
  if (IsFloatType(type)) return 16 + 8 * n;
  if (type == kW) return 16 + ((2 * n + 4) & ~int64_t(3));
  if (IsCharacterType(type) || IsPrefixedType(type)) return 16 + ((n + 4) & ~int64_t(3));
  return 16 + 4 * n;
}

// The C data of n values of a type, as the item the result takes.
ResultItem ValuesToItem(const uint8_t* source, int64_t n, uint8_t type, int pair) {
  ResultItem item;
  auto load = [&](int64_t i, int64_t width) {
    uint64_t v = 0;
    std::memcpy(&v, source + i * width, size_t(width));
    return v;
  };
  switch (type) {
    case kU1: case kI1: case kU2: case kI2: case kU4: case kI4: {
      item.kind = ResultItem::Kind::kInteger;
      item.integers.resize(size_t(n));
      const int64_t width = ElementBytes(type);
      for (int64_t i = 0; i < n; ++i) {
        const uint64_t v = load(i, width);
        int32_t value;
        switch (type) {
          case kI1: value = int8_t(v); break;
          case kI2: value = int16_t(v); break;
          default: value = int32_t(uint32_t(v)); break;
        }
        item.integers[size_t(i)] = value;
      }
      break;
    }
    case kF4: case kF8: {
      item.kind = ResultItem::Kind::kFloat;
      item.floats.resize(size_t(n));
      for (int64_t i = 0; i < n; ++i) {
        if (type == kF4) {
          float f;
          std::memcpy(&f, source + 4 * i, 4);
          item.floats[size_t(i)] = f;
        } else {
          std::memcpy(&item.floats[size_t(i)], source + 8 * i, 8);
        }
      }
      break;
    }
    case kC: case kCU:
      item.kind = ResultItem::Kind::kCharacter;
      for (int64_t i = 0; i < n && source[i] != 0; ++i)
        item.characters.push_back(char(type == kC ? HostToInternalChar(source[i], pair) : source[i]));
      break;
    case kW:
      item.kind = ResultItem::Kind::kCharacter;
      for (int64_t i = 0; i < n; ++i) {
        const uint16_t unit = uint16_t(load(i, 2));
        if (unit == 0) break;
        item.characters.push_back(char(UnicodeToInternalChar(unit)));
      }
      break;
    case kP: case kPU: {
      item.kind = ResultItem::Kind::kCharacter;
      const int64_t taken = std::min<int64_t>(source[0], n);
      for (int64_t i = 1; i <= taken; ++i)
        item.characters.push_back(char(type == kP ? HostToInternalChar(source[i], pair) : source[i]));
      break;
    }
  }
  return item;
}

// An empty vector of the kind an array result of this type gives.
ResultItem EmptyItemOf(uint8_t type) {
  ResultItem item;
  item.kind = IsFloatType(type)                               ? ResultItem::Kind::kFloat
              : IsCharacterType(type) || IsPrefixedType(type) ? ResultItem::Kind::kCharacter
                                                              : ResultItem::Kind::kInteger;
  return item;
}

// --- one call ---------------------------------------------------------------------------------

// A buffer of the host's for one argument passed by address, zero-filled and
// aligned for any element.
struct Buffer {
  explicit Buffer(int64_t bytes) : words(size_t(bytes / 8 + 1), 0) {}
  uint8_t* data() { return reinterpret_cast<uint8_t*>(words.data()); }
  std::vector<uint64_t> words;
};

// An output argument: converted into its item after the call.
struct Output {
  uint8_t type = kNoType;  // kNoType: a structure
  int64_t count = 0;
  size_t buffer = 0;
  const ExternalArgument* structure = nullptr;
};

union ArgumentValue {
  uint8_t u8;
  int8_t i8;
  uint16_t u16;
  int16_t i16;
  uint32_t u32;
  int32_t i32;
  float f32;
  double f64;
  void* pointer;
};

class Call {
 public:
  Call(const ExternalCallContext& context, ExternalPlan& plan, const uint8_t* right,
       const Bounds& bounds, int64_t room)
      : context_(context), plan_(plan), right_(right), bounds_(bounds), room_(room) {}

  int Run(uint8_t* destination);

 private:
  bool Fits() const { return room_ - reserved_ - layout_ > kResultMargin; }
  int Reserve(int64_t bytes) {
    reserved_ += Round4(bytes);
    return Fits() ? 0 : errc::kWsFull;
  }
  int Lay(int64_t bytes) {
    layout_ += bytes;
    return Fits() ? 0 : errc::kWsFull;
  }
  uint8_t* NewBuffer(int64_t bytes, size_t* index = nullptr) {
    buffers_.emplace_back(bytes);
    if (index) *index = buffers_.size() - 1;
    return buffers_.back().data();
  }

  int32_t IntegerAt(const uint8_t* array, uint64_t i, bool character);
  double FloatAt(const uint8_t* array, uint64_t i);
  int ValueOfArgument(const uint8_t* array, uint64_t k, ArrayHead& value);
  int StoreOne(const uint8_t* array, uint64_t k, uint8_t type, uint8_t* at);
  int StoreMany(const ArrayHead& value, uint8_t type, int64_t count, bool fromValue,
                bool inStructure, uint8_t* at);
  int Marshal(size_t k, const ExternalArgument& argument);
  int MarshalArray(size_t k, const ExternalArgument& argument);
  int MarshalStructure(size_t k, const ExternalArgument& argument);
  int Finish(uint8_t* destination, const uint64_t* returned);
  int ResultOfFunction(const uint64_t* returned, ResultItem& item);

  const ExternalCallContext& context_;
  ExternalPlan& plan_;
  const uint8_t* right_;
  Bounds bounds_;
  int64_t room_;
  int64_t layout_ = 0;
  int64_t reserved_ = 0;
  bool failed_ = false;  // an element could not be read: DOMAIN ERROR once all are read
  std::array<ArgumentValue, kMostArguments> values_{};
  std::array<void*, kMostArguments> pointers_{};
  std::vector<Buffer> buffers_;
  std::vector<Output> outputs_;
};

int32_t Call::IntegerAt(const uint8_t* array, uint64_t i, bool character) {
  Element e;
  int32_t value = 0;
  const bool ok = array != nullptr && RavelElement(bounds_, array, i, e) &&
                  (character ? e.type == kCharacterElements
                             : e.type != kCharacterElements &&
                                   (e.type != kFloatElements || FloatToInteger(e.real, value)));
  if (!ok) {
    failed_ = true;
    return 0;
  }
  return e.type == kFloatElements ? value : e.integer;
}

double Call::FloatAt(const uint8_t* array, uint64_t i) {
  Element e;
  if (array == nullptr || !RavelElement(bounds_, array, i, e) || e.type == kCharacterElements) {
    failed_ = true;
    return 0;
  }
  return e.real;
}

// The APL value of an array argument: item k of a nested array, else the
// whole array; a vector.
int Call::ValueOfArgument(const uint8_t* array, uint64_t k, ArrayHead& value) {
  ArrayHead whole;
  if (array == nullptr || !ReadHead(bounds_, array, whole)) return errc::kRank;
  if (whole.type == kNestedElements) {
    if (whole.rank == 1) {
      if (k >= whole.count) return errc::kLength;
    } else if (whole.rank != 0 || k != 0) {
      return errc::kRank;
    }
    if (!ItemHead(bounds_, whole, k, value)) return errc::kDomain;
  } else {
    value = whole;
  }
  return value.rank == 1 ? 0 : errc::kRank;
}

// Element k of `array` stored at `at` with its C width (count 1).
int Call::StoreOne(const uint8_t* array, uint64_t k, uint8_t type, uint8_t* at) {
  const int pair = context_.translationPair;
  switch (type) {
    case kU8: case kI8: case kF4: case kF8:
      return kNonceError;
    case kP: case kPU: {
      const uint8_t c = uint8_t(IntegerAt(array, k, true));
      at[0] = 1;
      at[1] = type == kP ? InternalToHostChar(c, pair) : c;
      return 0;
    }
    case kC: at[0] = InternalToHostChar(uint8_t(IntegerAt(array, k, true)), pair); return 0;
    case kCU: at[0] = uint8_t(IntegerAt(array, k, true)); return 0;
    case kW: {
      const uint16_t unit = InternalCharToUnicode(uint8_t(IntegerAt(array, k, true)));
      std::memcpy(at, &unit, 2);
      return 0;
    }
    default: {
      const int32_t v = IntegerAt(array, k, false);
      std::memcpy(at, &v, size_t(ElementBytes(type)));  // the low bytes
      return 0;
    }
  }
}

// The elements of a vector at `at`: `count` of them at most ("*": all), the
// characters ended as C strings end (outside a structure a full count
// leaves room for the terminating zero).
int Call::StoreMany(const ArrayHead& value, uint8_t type, int64_t count, bool fromValue,
                    bool inStructure, uint8_t* at) {
  const int pair = context_.translationPair;
  const int64_t length = int64_t(value.count);
  const int64_t n = fromValue ? length : std::min(count, length);
  const bool full = !fromValue && n == count;
  if (IsWideType(type)) return kNonceError;
  if (IsCharacterType(type)) {
    const int64_t taken = full && !inStructure ? std::max<int64_t>(n - 1, 0) : n;
    const int64_t width = ElementBytes(type);
    for (int64_t i = 0; i < taken; ++i) {
      const uint8_t c = uint8_t(IntegerAt(value.at, uint64_t(i), true));
      if (type == kW) {
        const uint16_t unit = InternalCharToUnicode(c);
        std::memcpy(at + 2 * i, &unit, 2);
      } else {
        at[i] = type == kC ? InternalToHostChar(c, pair) : c;
      }
    }
    if (fromValue || taken < count) std::memset(at + taken * width, 0, size_t(width));
    return 0;
  }
  if (IsPrefixedType(type)) {
    // A length byte counts 255 characters at most.
    const int64_t taken = std::min<int64_t>(full ? std::max<int64_t>(n - 1, 0) : n, 255);
    at[0] = uint8_t(taken);
    for (int64_t i = 0; i < taken; ++i) {
      const uint8_t c = uint8_t(IntegerAt(value.at, uint64_t(i), true));
      at[1 + i] = type == kP ? InternalToHostChar(c, pair) : c;
    }
    return 0;
  }
  for (int64_t i = 0; i < n; ++i) {
    if (type == kF4) {
      const float f = float(FloatAt(value.at, uint64_t(i)));
      std::memcpy(at + 4 * i, &f, 4);
    } else if (type == kF8) {
      const double d = FloatAt(value.at, uint64_t(i));
      std::memcpy(at + 8 * i, &d, 8);
    } else {
      const int32_t v = IntegerAt(value.at, uint64_t(i), false);
      const int64_t width = ElementBytes(type);
      std::memcpy(at + width * i, &v, size_t(width));
    }
  }
  return 0;
}

int Call::Marshal(size_t k, const ExternalArgument& argument) {
  switch (argument.form) {
    case ExternalArgument::Form::kArray: return MarshalArray(k, argument);
    case ExternalArgument::Form::kStructure: return MarshalStructure(k, argument);
    case ExternalArgument::Form::kValue: break;
  }
  ArgumentValue& v = values_[k];
  pointers_[k] = &v;
  const uint8_t type = argument.type;
  const int pair = context_.translationPair;
  switch (type) {
    case kU8: case kI8: case kP: case kPU: return kNonceError;
    case kF4: v.f32 = float(FloatAt(right_, k)); break;
    case kF8: v.f64 = FloatAt(right_, k); break;
    case kC: v.u8 = InternalToHostChar(uint8_t(IntegerAt(right_, k, true)), pair); break;
    case kCU: v.u8 = uint8_t(IntegerAt(right_, k, true)); break;
    case kW: v.u16 = InternalCharToUnicode(uint8_t(IntegerAt(right_, k, true))); break;
    case kU1: v.u8 = uint8_t(IntegerAt(right_, k, false)); break;
    case kI1: v.i8 = int8_t(IntegerAt(right_, k, false)); break;
    case kU2: v.u16 = uint16_t(IntegerAt(right_, k, false)); break;
    case kI2: v.i16 = int16_t(IntegerAt(right_, k, false)); break;
    case kU4: v.u32 = uint32_t(IntegerAt(right_, k, false)); break;
    default: v.i32 = IntegerAt(right_, k, false); break;
  }
  return 0;
}

int Call::MarshalArray(size_t k, const ExternalArgument& argument) {
  const uint8_t type = argument.type;
  if (IsWideType(type)) return kNonceError;
  uint8_t* data;
  if (argument.direction != '<') {
    // An output: its item's data is the C function's buffer.
    if (const int code = Lay(OutputItemBytes(type, argument.count)); code != 0) return code;
    Output output{type, argument.count, 0, nullptr};
    data = NewBuffer(OutputItemBytes(type, argument.count) - 16, &output.buffer);
    outputs_.push_back(output);
    if (argument.direction == '=') {
      if (argument.count == 1) {
        if (const int code = StoreOne(right_, k, type, data); code != 0) return code;
      } else {
        ArrayHead value;
        if (const int code = ValueOfArgument(right_, k, value); code != 0) return code;
        if (const int code = StoreMany(value, type, argument.count, false, false, data); code != 0)
          return code;
      }
    }
  } else if (argument.count == 1 && !argument.countFromValue) {
    const int64_t bytes = IsCharacterType(type) && type != kW ? 2
                          : IsPrefixedType(type)               ? 2
                          : type == kF8                        ? 8
                                                               : 4;
    if (const int code = Reserve(bytes); code != 0) return code;
    data = NewBuffer(bytes);
    if (const int code = StoreOne(right_, k, type, data); code != 0) return code;
  } else {
    ArrayHead value;
    if (const int code = ValueOfArgument(right_, k, value); code != 0) return code;
    const int64_t n = argument.countFromValue ? int64_t(value.count)
                                              : std::min<int64_t>(argument.count, value.count);
    const int64_t bytes = type == kC || type == kCU || IsPrefixedType(type) ? n + 1
                          : type == kW                                       ? 2 * n + 2
                          : type == kF8                                      ? 8 * n
                                                                             : 4 * n;
    if (const int code = Reserve(bytes); code != 0) return code;
    data = NewBuffer(bytes);
    if (const int code =
            StoreMany(value, type, argument.count, argument.countFromValue, false, data);
        code != 0)
      return code;
  }
  values_[k].pointer = data;
  pointers_[k] = &values_[k];
  return 0;
}

int Call::MarshalStructure(size_t k, const ExternalArgument& argument) {
  if (const int code = Reserve(argument.structureBytes); code != 0) return code;
  size_t index = 0;
  uint8_t* data = NewBuffer(argument.structureBytes, &index);
  if (argument.direction != '>') {
    // The structure's value: item k of the (nested) argument.
    ArrayHead whole, value;
    if (right_ == nullptr || !ReadHead(bounds_, right_, whole) || whole.type != kNestedElements)
      return errc::kDomain;
    if (whole.rank == 1) {
      if (k >= whole.count) return errc::kLength;
    } else if (whole.rank != 0 || k != 0) {
      return errc::kRank;
    }
    if (!ItemHead(bounds_, whole, k, value)) return errc::kDomain;
    for (size_t m = 0; m < argument.members.size(); ++m) {
      const StructureMember& member = argument.members[m];
      if (IsWideType(member.type)) return kNonceError;
      uint8_t* at = data + member.offset;
      if (member.count == 1) {
        if (const int code = StoreOne(value.at, m, member.type, at); code != 0) return code;
      } else {
        ArrayHead memberValue;
        if (const int code = ValueOfArgument(value.at, m, memberValue); code != 0) return code;
        if (const int code = StoreMany(memberValue, member.type, member.count, false, true, at);
            code != 0)
          return code;
      }
    }
  }
  if (argument.direction != '<') {
    int64_t bytes = 16 + 4 * int64_t(argument.members.size());
    for (const StructureMember& member : argument.members) {
      if (IsWideType(member.type)) return kNonceError;
      bytes += MemberItemBytes(member.type, member.count);
    }
    if (const int code = Lay(bytes); code != 0) return code;
    outputs_.push_back(Output{kNoType, 0, index, &argument});
  }
  values_[k].pointer = data;
  pointers_[k] = &values_[k];
  return 0;
}

int Call::ResultOfFunction(const uint64_t* returned, ResultItem& item) {
  const ExternalResult& result = plan_.result;
  const int pair = context_.translationPair;
  if (!result.arrayForm) {
    item.scalar = true;
    if (IsFloatType(result.type)) {
      item.kind = ResultItem::Kind::kFloat;
      if (result.type == kF4) {
        float f;
        std::memcpy(&f, returned, 4);
        item.floats = {double(f)};
      } else {
        double d;
        std::memcpy(&d, returned, 8);
        item.floats = {d};
      }
      return 0;
    }
    // Integral results come back widened to a whole word.
    const uint64_t word = *returned;
    int32_t value;
    switch (result.type) {
      case kU1: value = uint8_t(word); break;
      case kI1: value = int8_t(word); break;
      case kU2: value = uint16_t(word); break;
      case kI2: value = int16_t(word); break;
      case kC: case kCU: case kW: {
        item.kind = ResultItem::Kind::kCharacter;
        const uint8_t c = result.type == kC    ? HostToInternalChar(uint8_t(word), pair)
                          : result.type == kCU ? uint8_t(word)
                                               : UnicodeToInternalChar(uint16_t(word));
        item.characters.assign(1, char(c));
        return 0;
      }
      default: value = int32_t(uint32_t(word)); break;
    }
    item.integers = {value};
    return 0;
  }
  const uint8_t* address;
  std::memcpy(&address, returned, sizeof address);
  if (address == nullptr) {
    item = EmptyItemOf(result.type);
    return 0;
  }
  int64_t n = result.count;
  if (n == kUnknownCount) {
    n = 0;
    if (result.type == kC || result.type == kCU) {
      n = int64_t(std::strlen(reinterpret_cast<const char*>(address)));
    } else if (result.type == kW) {
      for (;; ++n) {
        uint16_t unit;
        std::memcpy(&unit, address + 2 * n, 2);
        if (unit == 0) break;
      }
    }
  }
  // Nothing is converted that cannot fit.
  const int64_t bytes = IsFloatType(result.type)                                       ? 8 * n
                        : IsCharacterType(result.type) || IsPrefixedType(result.type) ? Round4(n)
                                                                                       : 4 * n;
  if (room_ - 16 - bytes <= kResultMargin) return errc::kWsFull;
  item = ValuesToItem(address, n, result.type, pair);
  return 0;
}

int Call::Finish(uint8_t* destination, const uint64_t* returned) {
  std::vector<ResultItem> items;
  if (plan_.result.declared) {
    items.emplace_back();
    if (const int code = ResultOfFunction(returned, items.back()); code != 0) return code;
  }
  const int pair = context_.translationPair;
  for (Output& output : outputs_) {
    uint8_t* data = buffers_[output.buffer].data();
    if (output.structure == nullptr) {
      items.push_back(ValuesToItem(data, output.count, output.type, pair));
      continue;
    }
    ResultItem structure;
    structure.kind = ResultItem::Kind::kNested;
    for (const StructureMember& member : output.structure->members)
      structure.items.push_back(ValuesToItem(data + member.offset, member.count, member.type, pair));
    if (structure.items.empty()) structure.kind = ResultItem::Kind::kInteger;  // no members: ⍬
    items.push_back(std::move(structure));
  }
  if (items.empty()) {
    PutWord(destination, 0);
    PutWord(destination + 4, kEmptyMatrixBytes);
    PutWord(destination + 8, kIntegerMatrixType);
    PutWord(destination + 12, 0);
    PutWord(destination + 16, 0);
    return 0;
  }
  ResultItem whole;
  if (items.size() == 1) {
    whole = std::move(items.front());
  } else {
    whole.kind = ResultItem::Kind::kNested;
    whole.items = std::move(items);
  }
  // An infinity or a NaN the function gave back (as its result or in an
  // output) is no value of the workspace.
  if (!whole.Finite()) return errc::kDomain;
  if (room_ - int64_t(whole.Bytes()) <= kResultMargin) return errc::kWsFull;
  whole.Write(destination);
  return 0;
}

int Call::Run(uint8_t* destination) {
  if (plan_.resultItems > 1) {
    if (const int code = Lay(16 + 4 * int64_t(plan_.resultItems)); code != 0) return code;
  }
  const ExternalResult& result = plan_.result;
  if (result.declared) {
    int64_t bytes = IsFloatType(result.type) ? 20 : 16;
    if (result.arrayForm) {
      if (IsWideType(result.type)) return kNonceError;
      const int64_t n = std::max<int64_t>(result.count, 0);
      bytes = IsFloatType(result.type)                                       ? 16 + 8 * n
              : IsCharacterType(result.type) || IsPrefixedType(result.type) ? 16 + Round4(n)
                                                                             : 16 + 4 * n;
    }
    if (const int code = Lay(bytes); code != 0) return code;
  }
  for (size_t k = 0; k < plan_.arguments.size(); ++k)
    if (const int code = Marshal(k, plan_.arguments[k]); code != 0) return code;
  if (plan_.argumentCode != 0) return plan_.argumentCode;
  if (failed_) return errc::kDomain;

  if (plan_.address == nullptr) {
    if (!plan_.libraryNamed) return kNotFound;
    if (!plan_.functionNamed) return kComponentNotInFile;
    if (const int code = context_.libraries.Find(plan_.library, plan_.function, plan_.address);
        code != 0)
      return code;
  }
  if (!plan_.prepared) return kNonceError;
  // The return value's place takes a whole word, as libffi writes small
  // integral results widened.
  uint64_t returned[2] = {0, 0};
  ffi_call(&plan_.cif, FFI_FN(plan_.address), returned, pointers_.data());
  return Finish(destination, returned);
}

}  // namespace

// --- libraries and plans -----------------------------------------------------------------------

ExternalLibraries::~ExternalLibraries() {
  for (auto& [name, library] : libraries_) {
    if (library.bundle)
      UnloadBundle(library.handle);
    else
      DlClose(library.handle);
  }
}

int ExternalLibraries::Find(const std::string& library, const std::string& function,
                            void*& address) {
  auto known = libraries_.find(library);
  if (known != libraries_.end()) {
    address = known->second.bundle ? BundleFunction(known->second.handle, function.c_str())
                                   : FindLibrarySymbol(known->second.handle, function.c_str());
    return address != nullptr ? 0 : kComponentNotInFile;
  }
  if (library.find(".bundle") != std::string::npos ||
      library.find(".framework") != std::string::npos) {
    if (void* bundle = LoadCodeBundle(library)) {
      address = BundleFunction(bundle, function.c_str());
      if (address == nullptr) {
        UnloadBundle(bundle);
        return kComponentNotInFile;
      }
      libraries_.emplace(library, Library{bundle, true});
      return 0;
    }
  }
  void* handle = DlOpen(library);
  if (handle == nullptr) return kNotFound;
  address = FindLibrarySymbol(handle, function.c_str());
  if (address == nullptr) {
    DlClose(handle);
    return kComponentNotInFile;
  }
  libraries_.emplace(library, Library{handle, false});
  return 0;
}

ExternalPlans::ExternalPlans() = default;
ExternalPlans::~ExternalPlans() = default;

ExternalPlan& ExternalPlans::Of(std::string_view declaration, int pair) {
  key_.assign(1, char(pair));
  key_.append(declaration);
  if (const auto found = plans_.find(std::string_view(key_)); found != plans_.end())
    return *found->second;
  if (plans_.size() >= kMostPlans) plans_.clear();
  auto plan = std::make_unique<ExternalPlan>();
  ReadPlan(*plan, declaration, pair);
  return *plans_.emplace(key_, std::move(plan)).first->second;
}

int CallExternalFunction(const ExternalCallContext& context, std::string_view declaration,
                         const uint8_t* right, const uint8_t* lowest, const uint8_t* highest,
                         uint8_t* destination, int64_t room) {
  if (room < kResultMargin) return errc::kWsFull;
  ExternalPlan& plan = context.plans.Of(declaration, context.translationPair);
  if (plan.headCode != 0) return plan.headCode;
  Call call(context, plan, right, Bounds{lowest, highest}, room);
  return call.Run(destination);
}

}  // namespace zelk
