// ⎕OV.  A package is built in C++ memory and becomes one object at the end;
// unpacking works on a copy of the package's bytes, read through bounded
// accessors, so nothing in a damaged package can lead outside it.
//
// Layout (offsets from the start of the object, words native):
//   0 tag, flags, 0, object size; 8 the type word 0x00040007; 12 length 0;
//   16 user number; 20 record count; 24 length of the contents (the end of
//   the name list); 28 name-list entries; 32 time; 36 packed date;
//   40 a 40-character banner; 80, 84 zero; 88 the records, then the name
//   blocks, then the end mark (-1, 8 + 8 × entries), then the name list.
// A record: the distance (-8, -16, ...) of its name's entry from the end of
// the name list, a size word (the record's length in its low 24 bits, the
// object's flags in its top byte, continuation bit 30 clear), then for a
// variable the rest of its array object (type word, shape, data); for a
// function or operator its symbol kind, its line count, each line's flags
// (lock, stop and trace bits), and each line's text (its length, then its
// characters padded to a word), as the function's listing gives it.  A
// function is defined again from its text by the definition reader, so its
// names are bound to the records they name in the workspace that unpacks
// it, and no stored line of a package ever reaches the executor.
// A name-list entry: word 0 the name (1 to 3 characters in its low three
// bytes, first the highest; a longer name the offset of its name block),
// with the name's length in its top byte; word 1 the record's offset in its
// low 24 bits and the kind (3 a variable, 15 a function) in its top byte.
// A name block: the offset of its entry, the block's size, the characters.
#include "interpreter/sysfn/overlay_packages.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/byte_order.h"
#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/stack.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/sysfn/argument_checks.h"
#include "interpreter/sysfn/definition_text.h"
#include "interpreter/sysfn/name_services.h"
#include "interpreter/sysfn/result_arrays.h"
#include "interpreter/scalar/attention_poll.h"

namespace zelk {

namespace {

namespace ov {
constexpr uint32_t kTypeWord = 0x00040007;  // an integer vector
constexpr uint32_t kUser = 16;
constexpr uint32_t kRecordCount = 20;
constexpr uint32_t kContentsLength = 24;
constexpr uint32_t kEntryCount = 28;
constexpr uint32_t kTime = 32;
constexpr uint32_t kDate = 36;
constexpr uint32_t kBanner = 40;
constexpr uint32_t kBannerBytes = 40;
constexpr uint32_t kFirstRecord = 88;
constexpr uint32_t kEntryBytes = 8;
constexpr uint8_t kVariable = 3;
constexpr uint8_t kFunction = 15;
constexpr uint32_t kLengthMask = 0x00FFFFFF;
constexpr uint32_t kLargestPackage = 0xFFFFFC;
constexpr uint8_t kKeptLineFlags = fnobj::kLocked | fnobj::kStopped | line::kTraced;
constexpr std::string_view kBannerText = "zelk overlay package                    ";
static_assert(kBannerText.size() == kBannerBytes);
}  // namespace ov

// The units of work a copy or check of an array object stands for, from its
// head (rank bytes at 10, the shape at 12, within `bytes`): its elements,
// a boolean's eight to a byte, or one for each eight bytes where the items
// of a nested array make it larger than its elements say.
int64_t ArrayUnits(const uint8_t* object, uint32_t bytes) {
  const uint64_t most = uint64_t(bytes) * 8;
  uint16_t rankBytes = 0;
  std::memcpy(&rankBytes, object + obj::kRankBytes, 2);
  uint64_t elements = 1;
  for (uint32_t i = 0; i < rankBytes / 4u && uint64_t(obj::kShape) + 4 * i + 4 <= bytes; ++i) {
    uint32_t axis = 0;
    std::memcpy(&axis, object + obj::kShape + 4 * i, 4);
    elements = axis == 0 ? 0 : std::min(most, elements * axis);
  }
  return int64_t(std::min(most, std::max(elements, uint64_t(bytes) / 8)));
}

// Copies `bytes` bytes that stand for `units` units of work a tick's worth
// of units at a time.
void CopyTicked(AttentionTicker& ticker, uint8_t* to, const uint8_t* from, uint64_t bytes, int64_t units) {
  if (bytes == 0) return;
  const uint64_t slices = std::max<uint64_t>(1, (uint64_t(units) + kElementsPerPollTick - 1) / kElementsPerPollTick);
  const uint64_t sliceBytes = (bytes + slices - 1) / slices;
  int64_t reported = 0;
  for (uint64_t at = 0; at < bytes; at += sliceBytes) {
    const uint64_t n = std::min(sliceBytes, bytes - at);
    std::memcpy(to + at, from + at, n);
    const int64_t done = int64_t(uint64_t(units) * (at + n) / bytes);
    ticker.Done(done - reported);
    reported = done;
  }
}

enum class Mode : int32_t { kPack = 0, kDefineLocked = 1, kDefineAsPacked = 2, kList = 3 };

// --- building ------------------------------------------------------------------

class PackageWriter {
 public:
  explicit PackageWriter(Workspace& ws) : ticker_(ws), bytes_(ov::kFirstRecord, 0) {
    Put(8, ov::kTypeWord);
    Put(ov::kUser, HostUserNumber(ws));
    const ClockReading now = ReadClock(ws);
    Put(ov::kTime, now.milliseconds);
    Put(ov::kDate, PackDate(now));
    std::memcpy(bytes_.data() + ov::kBanner, ov::kBannerText.data(), ov::kBannerBytes);
  }

  // A new entry for an object's own name; returns its distance.
  int32_t AddEntry(const std::vector<uint8_t>& name, uint8_t kind) {
    entries_.push_back({name, uint32_t(bytes_.size()), kind});
    return -int32_t(ov::kEntryBytes * entries_.size());
  }

  void Word(uint32_t w) { bytes_.insert(bytes_.end(), reinterpret_cast<uint8_t*>(&w), reinterpret_cast<uint8_t*>(&w) + 4); }
  void Bytes(const uint8_t* p, size_t n) {
    bytes_.insert(bytes_.end(), p, p + n);
    bytes_.resize((bytes_.size() + 3) & ~size_t(3), 0);
  }
  // An array's bytes, a tick's worth of its units at a time.
  void ArrayBytes(const uint8_t* p, size_t n, int64_t units) {
    const size_t at = bytes_.size();
    bytes_.resize((at + n + 3) & ~size_t(3), 0);
    CopyTicked(ticker_, bytes_.data() + at, p, n, units);
    units_ += units;
  }
  // The units of work the package's arrays stand for.
  int64_t Units() const { return units_; }
  AttentionTicker& Ticker() { return ticker_; }
  size_t Position() const { return bytes_.size(); }
  void Put(size_t at, uint32_t w) { std::memcpy(bytes_.data() + at, &w, 4); }
  void CountRecord() { ++records_; }

  // Name blocks, end mark and name list; the header's counts.
  std::vector<uint8_t> Finish(Workspace& ws) {
    std::vector<uint32_t> nameWords;
    for (size_t k = 0; k < entries_.size(); ++k) {
      const Entry& e = entries_[k];
      const uint32_t length = uint32_t(e.name.size());
      uint32_t word = length << 24;
      if (length <= uint32_t(symrec::kShortNameLength)) {
        for (uint32_t i = 0; i < length; ++i) word |= uint32_t(e.name[i]) << (16 - 8 * i);
      } else {
        word |= uint32_t(Position());
        Word(uint32_t(EntryOffsetFromEnd(k)));
        Word(((length + 3) & ~3u) + 8);
        Bytes(e.name.data(), length);
      }
      nameWords.push_back(word);
    }
    Word(0xFFFFFFFF);
    Word(uint32_t(8 + ov::kEntryBytes * entries_.size()));
    // The first entry lies highest: the list grows downward.
    for (size_t k = entries_.size(); k-- > 0;) {
      Word(nameWords[k]);
      Word(entries_[k].record | uint32_t(entries_[k].kind) << 24);
    }
    if (bytes_.size() > ov::kLargestPackage) RaiseError(ws, errc::kSystemLimit);
    Put(4, uint32_t(bytes_.size()));
    Put(ov::kRecordCount, records_);
    Put(ov::kContentsLength, uint32_t(bytes_.size()));
    Put(ov::kEntryCount, uint32_t(entries_.size()));
    return std::move(bytes_);
  }

 private:
  struct Entry {
    std::vector<uint8_t> name;
    uint32_t record;
    uint8_t kind;
  };
  int32_t EntryOffsetFromEnd(size_t k) const { return -int32_t(ov::kEntryBytes * (k + 1)); }
  AttentionTicker ticker_;
  int64_t units_ = 0;
  std::vector<uint8_t> bytes_;
  std::vector<Entry> entries_;
  uint32_t records_ = 0;
};

std::vector<uint8_t> RecordName(Workspace& ws, int64_t record) {
  const int64_t end = SymbolNameText(ws, TokenOfRecord(record));
  const uint16_t length = ws.u16(hdr::kNumberTextLength);
  const uint8_t* text = ws.at(end - length, length);
  return {text, text + length};
}

void PackVariable(Workspace& ws, PackageWriter& out, int64_t record) {
  const uint32_t value = ws.u32(record + symrec::kValue);
  const uint32_t size = ws.u32(value + obj::kSize);
  if (size > ov::kLengthMask) RaiseError(ws, errc::kSystemLimit);
  out.Word(uint32_t(out.AddEntry(RecordName(ws, record), ov::kVariable)));
  out.CountRecord();
  out.Word(size | uint32_t(ws.u8(value + obj::kFlags) & ~obj::kHoldsNames) << 24);
  const uint8_t* object = ws.at(value, size);
  out.ArrayBytes(object + 8, size - 8, ArrayUnits(object, size));
}

void PackFunction(Workspace& ws, PackageWriter& out, int64_t record) {
  const uint8_t kind = ws.u8(record + symrec::kKind) & symrec::kKindMask;
  const uint32_t function = ws.u32(record + symrec::kValue);
  const std::vector<std::vector<uint8_t>> rows = FunctionRowsAsText(ws, function);
  if (rows.empty()) return;
  std::vector<uint8_t> flags;
  for (uint32_t line = function; line != 0 && flags.size() < rows.size();
       line = ws.u32(line + fnobj::kNextLine))
    flags.push_back(ws.u8(line + line::kFlagsByte) & ov::kKeptLineFlags);
  flags.resize(rows.size(), 0);
  const size_t start = out.Position();
  out.Word(uint32_t(out.AddEntry(RecordName(ws, record), ov::kFunction)));
  out.CountRecord();
  out.Word(0);  // the size word, once the length is known
  out.Word(kind);
  out.Word(uint32_t(rows.size()));
  for (uint8_t f : flags) out.Word(f);
  for (const auto& row : rows) {
    out.Word(uint32_t(row.size()));
    out.Bytes(row.data(), row.size());
  }
  const size_t length = out.Position() - start;
  if (length > ov::kLengthMask) RaiseError(ws, errc::kSystemLimit);
  out.Put(start + 4, uint32_t(length) | uint32_t(flags[0] & fnobj::kLocked) << 24);
}

void Pack(Workspace& ws) {
  const NameList names = ReadNameList(ws, hdr::kRightDescriptor);
  PackageWriter out(ws);
  std::vector<int64_t> packed;
  for (uint64_t i = 0; i < names.count; ++i) {
    const NameField field = ParseNameAndLookup(ws, names.Field(i), uint32_t(names.width));
    if (field.kind == NameField::kNotAName) RaiseDomainError(ws);
    if (field.kind != NameField::kFound) continue;
    if (std::find(packed.begin(), packed.end(), field.record) != packed.end()) continue;
    const uint8_t kind = ws.u8(field.record + symrec::kKind) & symrec::kKindMask;
    if (kind == symkind::kVariable) {
      PackVariable(ws, out, field.record);
    } else if (IsDefinedFunctionKind(kind)) {
      PackFunction(ws, out, field.record);
    } else {
      continue;
    }
    packed.push_back(field.record);
  }
  const std::vector<uint8_t> package = out.Finish(ws);
  // An integer vector of the package's size, then made empty: every
  // primitive sees ⍳0, the object carries the package.
  const uint32_t shape = AllocateArray(ws, int64_t(package.size() - 16) / 4, 4, etype::kInteger);
  const uint32_t object = shape - uint32_t(obj::kShape);
  CopyTicked(out.Ticker(), ws.at(object + 8, int64_t(package.size()) - 8), package.data() + 8,
             package.size() - 8, out.Units());
}

// --- reading ---------------------------------------------------------------------

// One object of a package, checked.
struct PackedObject {
  std::vector<uint8_t> name;
  uint8_t kind = 0;                 // ov::kVariable or ov::kFunction
  uint32_t at = 0;                  // the record's offset
  uint32_t entry = 0;               // its name-list entry's offset
  uint32_t length = 0;
  uint8_t symbolKind = 0;           // a function's
  std::vector<uint8_t> lineFlags;   // a function's
  std::vector<DefinitionRow> rows;  // a function's
};

class PackageReader {
 public:
  PackageReader(Workspace& ws, std::vector<uint8_t> bytes) : ticker_(ws), bytes_(std::move(bytes)) {}

  // Every record, or nothing when anything is out of place.
  std::optional<std::vector<PackedObject>> Objects() {
    const uint32_t size = uint32_t(bytes_.size());
    uint32_t contents = 0, entries = 0, records = 0;
    if (!Read(ov::kContentsLength, contents) || !Read(ov::kEntryCount, entries) ||
        !Read(ov::kRecordCount, records))
      return std::nullopt;
    if (contents < ov::kFirstRecord + 8 || contents > size || contents % 4 != 0) return std::nullopt;
    if (entries > (contents - ov::kFirstRecord - 8) / ov::kEntryBytes) return std::nullopt;
    listEnd_ = contents;
    entries_ = entries;
    const uint32_t mark = contents - ov::kEntryBytes * entries - 8;
    uint32_t markWord = 0, markLength = 0;
    Read(mark, markWord);
    Read(mark + 4, markLength);
    if (markWord != 0xFFFFFFFF || markLength != 8 + ov::kEntryBytes * entries) return std::nullopt;
    blocksEnd_ = mark;

    std::vector<PackedObject> objects;
    uint32_t at = ov::kFirstRecord;
    for (uint32_t r = 0; r < records; ++r) {
      PackedObject o;
      if (!ReadRecord(at, o)) return std::nullopt;
      at += o.length;
      objects.push_back(std::move(o));
    }
    // The name blocks lie between the last record and the end mark.
    blocksStart_ = at;
    if (blocksStart_ > blocksEnd_) return std::nullopt;
    for (PackedObject& o : objects)
      if (!ReadEntryName(o)) return std::nullopt;
    return objects;
  }

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  bool Read(uint64_t at, uint32_t& word) const {
    if (at % 4 != 0 || at + 4 > bytes_.size()) return false;
    std::memcpy(&word, bytes_.data() + at, 4);
    return true;
  }

  bool ReadRecord(uint32_t at, PackedObject& o) {
    uint32_t distance = 0, sizeWord = 0;
    if (!Read(at, distance) || !Read(at + 4, sizeWord)) return false;
    o.at = at;
    o.length = sizeWord & ov::kLengthMask;
    if (o.length < 16 || o.length % 4 != 0 || uint64_t(at) + o.length > blocksEnd_) return false;
    // The entry: a negative multiple of 8 within the list, whose record is
    // this one.
    const int32_t d = int32_t(distance);
    if (d >= 0 || -int64_t(d) % ov::kEntryBytes != 0 || -int64_t(d) > int64_t(ov::kEntryBytes) * entries_)
      return false;
    o.entry = uint32_t(int64_t(listEnd_) + d);
    uint32_t word1 = 0;
    Read(o.entry + 4, word1);
    if ((word1 & ov::kLengthMask) != at) return false;
    o.kind = uint8_t(word1 >> 24);
    if (o.kind == ov::kVariable) return CheckVariable(o);
    if (o.kind == ov::kFunction) return ReadFunction(o);
    return false;
  }

  // The array as a stored array: every length, shape, type and item offset
  // checked against its bytes.
  bool CheckVariable(const PackedObject& o) {
    std::vector<uint8_t> object(o.length);
    CopyTicked(ticker_, object.data(), bytes_.data() + o.at, o.length, ArrayUnits(bytes_.data() + o.at, o.length));
    std::memset(object.data(), 0, 4);
    const uint32_t size = o.length;
    std::memcpy(object.data() + 4, &size, 4);
    return TakeStoredArray(object.data(), size, false) == ArrayConversion::kDone;
  }

  bool ReadFunction(PackedObject& o) {
    uint32_t kind = 0, lines = 0;
    const uint32_t end = o.at + o.length;
    if (!Read(o.at + 8, kind) || !Read(o.at + 12, lines)) return false;
    if (!IsDefinedFunctionKind(uint8_t(kind)) || kind > 0x7F) return false;
    o.symbolKind = uint8_t(kind);
    if (lines == 0 || lines > (o.length - 16) / 8) return false;
    uint32_t at = o.at + 16;
    for (uint32_t k = 0; k < lines; ++k, at += 4) {
      uint32_t f = 0;
      if (!Read(at, f) || (f & ~uint32_t(ov::kKeptLineFlags)) != 0) return false;
      o.lineFlags.push_back(uint8_t(f));
    }
    for (uint32_t k = 0; k < lines; ++k) {
      uint32_t n = 0;
      if (!Read(at, n) || uint64_t(at) + 4 + n > end) return false;
      o.rows.emplace_back(std::vector<uint8_t>(bytes_.begin() + at + 4, bytes_.begin() + at + 4 + n));
      at += 4 + ((n + 3) & ~3u);
    }
    return at == end;
  }

  // The object's name from its entry: inline, or from a name block between
  // the last record and the end mark.
  bool ReadEntryName(PackedObject& o) {
    uint32_t word0 = 0;
    Read(o.entry, word0);
    const uint32_t length = word0 >> 24;
    if (length == 0 || length > uint32_t(symrec::kMaxNameLength)) return false;
    if (length <= uint32_t(symrec::kShortNameLength)) {
      if ((word0 & (0x00FFFFFFu >> (8 * length))) != 0) return false;
      for (uint32_t i = 0; i < length; ++i) o.name.push_back(uint8_t(word0 >> (16 - 8 * i)));
      return true;
    }
    const uint32_t block = word0 & ov::kLengthMask;
    uint32_t blockSize = 0;
    if (block < blocksStart_ || !Read(block + 4, blockSize)) return false;
    if (blockSize != ((length + 3) & ~3u) + 8 || uint64_t(block) + blockSize > blocksEnd_) return false;
    o.name.assign(bytes_.begin() + block + 8, bytes_.begin() + block + 8 + length);
    return true;
  }

  AttentionTicker ticker_;
  std::vector<uint8_t> bytes_;
  uint32_t listEnd_ = 0, entries_ = 0, blocksStart_ = 0, blocksEnd_ = 0;
};

// The package the right argument holds, checked whole, or DOMAIN ERROR.
std::vector<PackedObject> ReadPackage(Workspace& ws) {
  const uint32_t object = DescribedObject(ws, hdr::kRightDescriptor);
  const uint32_t size = ws.u32(object + obj::kSize);
  if (ws.u32(object + 8) != ov::kTypeWord || ws.u32(object + obj::kShape) != 0 ||
      size < ov::kFirstRecord)
    RaiseDomainError(ws);
  const uint8_t* at = ws.at(object, size);
  PackageReader reader(ws, std::vector<uint8_t>(at, at + size));
  std::optional<std::vector<PackedObject>> objects = reader.Objects();
  if (!objects) RaiseDomainError(ws);
  // Every name must be one a program could write.
  for (const PackedObject& o : *objects) {
    const NameField field = ParseNameAndLookup(ws, o.name.data(), uint32_t(o.name.size()));
    if (field.kind != NameField::kFound && field.kind != NameField::kUnknown) RaiseDomainError(ws);
  }
  return std::move(*objects);
}

void PushNames(Workspace& ws, const std::vector<std::vector<uint8_t>>& names) {
  size_t width = 0;
  for (const auto& n : names) width = std::max(width, n.size());
  std::vector<uint8_t> rows;
  for (const auto& n : names) {
    rows.insert(rows.end(), n.begin(), n.end());
    rows.insert(rows.end(), width - n.size(), ch::kBlank);
  }
  PushCharacterMatrix(ws, rows, uint32_t(names.size()), uint32_t(width));
}

bool DefineVariable(Workspace& ws, const PackedObject& o, const std::vector<uint8_t>& package) {
  // A function standing on the state indicator keeps its name.
  const NameField field = ParseNameAndLookup(ws, o.name.data(), uint32_t(o.name.size()));
  if (field.kind == NameField::kFound) {
    const uint8_t kind = ws.u8(field.record + symrec::kKind) & symrec::kKindMask;
    if (IsDefinedFunctionKind(kind) && !ReleaseNameValue(ws, field.record)) return false;
  }
  const uint32_t shape = AllocateArray(ws, int64_t(o.length - 16) / 4, 4, etype::kInteger);
  const uint32_t object = shape - uint32_t(obj::kShape);
  std::memcpy(ws.at(object + 8, int64_t(o.length) - 8), package.data() + o.at + 8, o.length - 8);
  const int answer = AssignVariableByName(ws, o.name.data(), uint32_t(o.name.size()), object);
  if (answer == errc::kSymbolTableFull) RaiseSymbolTableFull(ws);
  if (answer == errc::kSystemLimit) RaiseError(ws, errc::kSystemLimit);
  if (answer != 0) {
    // Adding the name may have moved the value: its entry still owns it.
    ReleaseObject(ws, ws.u32(ws.u32(hdr::kStackPointer) + entry::kValue));
    PopStackEntry(ws);
    return false;
  }
  PopStackEntry(ws);  // the name owns the object now
  return true;
}

bool DefineFunction(Workspace& ws, const PackedObject& o, Mode mode) {
  const NameField field = ParseNameAndLookup(ws, o.name.data(), uint32_t(o.name.size()));
  if (field.kind == NameField::kFound && FunctionOnStateIndicator(ws, uint16_t(TokenOfRecord(field.record))) &&
      IsDefinedFunctionKind(ws.u8(field.record + symrec::kKind) & symrec::kKindMask))
    return false;
  const bool lock = mode == Mode::kDefineLocked || (o.lineFlags[0] & fnobj::kLocked);
  int64_t record = 0;
  const int64_t refused = FixDefinitionReplacingVariable(ws, o.rows, lock, o.name, &record);
  if (refused == -2) return false;  // the name holds what no function replaces
  // Text that does not define the function named is no package of ours.
  if (refused != -1) RaiseDomainError(ws);
  if (mode == Mode::kDefineAsPacked) {
    size_t k = 0;
    for (uint32_t line = ws.u32(record + symrec::kValue); line != 0 && k < o.lineFlags.size();
         line = ws.u32(line + fnobj::kNextLine), ++k)
      ws.orU8(line + line::kFlagsByte, uint8_t(o.lineFlags[k] & (fnobj::kStopped | line::kTraced)));
  }
  return true;
}

void Unpack(Workspace& ws, Mode mode) {
  const std::vector<PackedObject> objects = ReadPackage(ws);
  std::vector<std::vector<uint8_t>> names;
  if (mode == Mode::kList) {
    for (const PackedObject& o : objects) names.push_back(o.name);
    return PushNames(ws, names);
  }
  // The package's bytes, as ReadPackage checked them: the argument may move.
  const uint32_t object = DescribedObject(ws, hdr::kRightDescriptor);
  const uint32_t size = ws.u32(object + obj::kSize);
  const uint8_t* at = ws.at(object, size);
  const std::vector<uint8_t> package(at, at + size);
  for (const PackedObject& o : objects) {
    const bool defined = o.kind == ov::kVariable ? DefineVariable(ws, o, package) : DefineFunction(ws, o, mode);
    if (defined) names.push_back(o.name);
  }
  PushNames(ws, names);
}

}  // namespace

void QuadOv(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  CompactWorkspace(ws);
  if (ws.u8(hdr::kLeftDescriptor + desc::kType) == etype::kCharacter) RaiseDomainError(ws);
  if (!(ws.u8(hdr::kLeftDescriptor + desc::kShapeFlags) & desc::kSingle)) RaiseLengthError(ws);
  const int32_t left = NextElementAsInteger(ws, hdr::kLeftDescriptor);
  if (left < 0 || left > 3) RaiseDomainError(ws);
  const Mode mode = Mode(left);
  if (mode == Mode::kPack) return Pack(ws);
  Unpack(ws, mode);
}

}  // namespace zelk
