// The shared-variable functions over the shared-variable glue.
#include "interpreter/sysfn/shared_variable_functions.h"

#include <cstring>
#include <optional>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/assignment.h"
#include "interpreter/engine/command_entry.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/shared_variables.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/sysfn/argument_checks.h"
#include "interpreter/sysfn/result_arrays.h"

namespace zelk {

namespace {

constexpr int64_t kRight = hdr::kRightDescriptor;
constexpr int64_t kLeft = hdr::kLeftDescriptor;
constexpr int kControlBits = 4;

// --- the names argument --------------------------------------------------------

// The rows of the names argument, each read when it is wanted: a row costs
// no host memory (a matrix of billions of empty rows is a small array), and
// the argument is found again for every row, since adding a name may move
// it.  Their results, at least half a byte a row, must fit the workspace.
class NameRows {
 public:
  NameRows(Workspace& ws, uint64_t resultBitsPerRow) : ws_(ws) {
    const uint32_t array = DescribedObject(ws, kRight);
    const uint32_t rank = ArrayRank(ws, array);
    if (rank > 2) RaiseRankError(ws);
    const uint64_t n = ElementCount(ws, array);
    if (n != 0 && ws.u8(array + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
    rows_ = rank == 2 ? ws.u32(array + obj::kShape) : 1;
    width_ = rank == 0 ? 1 : ws.u32(array + obj::kShape + 4 * (rank - 1));
    if (uint64_t(rows_) * resultBitsPerRow / 8 > ws.u32(hdr::kWorkspaceSize)) RaiseWsFull(ws);
  }

  uint32_t size() const { return rows_; }

  // Row r's first word when that is a name, else nothing.
  std::vector<uint8_t> Name(uint32_t r) const {
    if (width_ == 0) return {};
    const uint8_t* row = ws_.at(int64_t(ArgumentData(ws_, kRight)) + int64_t(r) * width_, width_);
    uint32_t i = 0;
    while (i < width_ && row[i] == ch::kBlank) ++i;
    const uint32_t start = i;
    const int length = ReadCommandName(row, width_, i);
    // A name, then nothing or blanks and a second word (a surrogate name,
    // which no processor here takes).
    const bool ended = i == width_ || row[i] == ch::kBlank;
    if (length > 0 && ended) return std::vector<uint8_t>(row + start, row + i);
    return {};
  }

 private:
  Workspace& ws_;
  uint32_t rows_ = 0;
  uint32_t width_ = 0;
};

// The record of a name, or nothing; with `add`, a name not yet in the table
// is added (SYMBOL TABLE FULL when no record is free).
std::optional<int64_t> RecordOf(Workspace& ws, const std::vector<uint8_t>& name, bool add) {
  if (name.empty()) return std::nullopt;
  ws.setU32(symhdr::kNameBuffer, 0);
  std::memcpy(ws.at(symhdr::kNameBuffer, int64_t(name.size())), name.data(), name.size());
  uint32_t freeRecord = 0;
  uint32_t position = 0;
  if (LookupSymbol(ws, &freeRecord, &position, int(name.size())) == 0)
    return hdr::kFixedRecords + position;
  if (!add) return std::nullopt;
  if (freeRecord == 0) RaiseError(ws, errc::kSymbolTableFull);
  // A long name's object is made below the stack, then joins the heap.
  CompactWorkspace(ws);
  ws.setU32(hdr::kNameAllocation, ws.u32(hdr::kStackPointer) & ~3u);
  const uint64_t objectBytes = nameobj::SizeFor(uint32_t(name.size())) + 4;
  if (uint64_t(ws.u32(hdr::kHeapTop)) + objectBytes + obj::kHeaderBytes + kStackMargin >
      ws.u32(hdr::kNameAllocation))
    RaiseWsFull(ws);
  position = AddSymbol(ws, freeRecord, int(name.size()));
  if (name.size() > size_t(symrec::kShortNameLength)) ReclaimScratchArea(ws);
  return hdr::kFixedRecords + position;
}

uint8_t KindOf(const Workspace& ws, int64_t record) {
  return ws.u8(record + symrec::kKind) & symrec::kKindMask;
}
bool Localised(const Workspace& ws, int64_t record) {
  return ws.u8(record + symrec::kKind) & symrec::kLocalised;
}
void SetKind(Workspace& ws, int64_t record, uint8_t kind) {
  ws.setU8(record + symrec::kKind, uint8_t(kind | (ws.u8(record + symrec::kKind) & symrec::kLocalised)));
}
bool Shared(const Workspace& ws, int64_t record) {
  return KindOf(ws, record) == symkind::kSystemClassVariable;
}
uint32_t ShareOf(const Workspace& ws, int64_t record) { return ws.u32(record + symrec::kValue); }
uint32_t ProcessorOf(const Workspace& ws, int64_t record) {
  return ws.u32(ShareOf(ws, record) + shareobj::kProcessor);
}

// --- the offer ---------------------------------------------------------------

// Offers a name to a processor; returns the degree of coupling.
int32_t Offer(Workspace& ws, int64_t record, const std::vector<uint8_t>& name, uint32_t processor) {
  const uint8_t kind = KindOf(ws, record);
  if (kind == symkind::kSystemClassVariable)
    return ProcessorOf(ws, record) == processor ? SharedVariableCoupling(ws, processor) : 0;
  if (kind != symkind::kVariable && kind != symkind::kUndefined) return 0;
  if (!Localised(ws, record) && ws.u16(record + symrec::kReferences) == symrec::kMaxReferences)
    RaiseError(ws, errc::kSystemLimit);
  // The share object first: making it may move the value.
  const uint32_t share = AllocateRawObject(ws, shareobj::kDataBytes);
  const uint32_t value = kind == symkind::kVariable ? ws.u32(record + symrec::kValue) : 0;
  uint32_t handle = 0;
  const int32_t degree =
      OfferSharedVariable(ws, processor, name.data(), uint32_t(name.size()), &handle);
  ws.setU32(share + shareobj::kProcessor, processor);
  ws.setU32(share + shareobj::kHandle, handle);
  if (value != 0) {
    // The offer has taken the value: the name's own hold on it goes.  A
    // reference to the name further right that was not looked up yet, as X
    // in (5 ⎕SVO 'X'),X, keeps the value it would have read.
    ws.setU32(record + symrec::kValue, 0);
    if (!HandOldValueToPendingReference(ws, uint16_t(TokenOfRecord(record)), value,
                                        ws.u32(hdr::kStackPointer), false))
      ReleaseObject(ws, value);
  } else if (!Localised(ws, record)) {
    // A name shared holds one more reference (a variable's value held it).
    AddSymbolReference(ws, record);
  }
  ws.setU8(share + obj::kTag, 0);
  SetOwner(ws, share, obj::kOwnerSymbol, uint32_t(record));
  ws.setU32(record + symrec::kValue, share);
  SetKind(ws, record, symkind::kSystemClassVariable);
  return degree;
}

// Ends a share: the name keeps no value.  Returns the processor's answer.
int32_t Retract(Workspace& ws, int64_t record) { return EndShare(ws, record, record, true); }

// One result element per name: `each` of a shared name's record, else 0.
template <typename Each>
void PerSharedName(Workspace& ws, Each each) {
  const NameRows names(ws, 32);
  std::vector<int32_t> results;
  for (uint32_t r = 0; r < names.size(); ++r) {
    const std::optional<int64_t> record = RecordOf(ws, names.Name(r), false);
    results.push_back(record && Shared(ws, *record) ? each(*record) : 0);
  }
  PushIntegers(ws, results);
}

// The control matrix: four bits per name from its processor's control.
void PushControls(Workspace& ws, bool matrix) {
  const NameRows names(ws, kControlBits);
  std::vector<uint8_t> controls;
  for (uint32_t r = 0; r < names.size(); ++r) {
    const std::optional<int64_t> record = RecordOf(ws, names.Name(r), false);
    controls.push_back(
        record && Shared(ws, *record) ? uint8_t(SharedVariableControl(ws, ProcessorOf(ws, *record)))
                                      : 0);
  }
  const uint64_t count = uint64_t(kControlBits) * controls.size();
  std::vector<uint32_t> shape;
  if (matrix) shape.push_back(uint32_t(controls.size()));
  shape.push_back(matrix ? uint32_t(kControlBits) : uint32_t(count));
  const int64_t data = AllocateArray(ws, int64_t(count), uint32_t(4 * shape.size()), etype::kBoolean);
  for (size_t k = 0; k < shape.size(); ++k) ws.setU32(data + 4 * int64_t(k), shape[k]);
  const int64_t bits = data + 4 * int64_t(shape.size());
  // Four bits a name, the highest first; unused bits after the last are zero.
  for (uint64_t w = 0; w < (count + 31) / 32; ++w) {
    uint32_t word = 0;
    for (uint64_t i = 32 * w; i < count && i < 32 * w + 32; ++i)
      if ((controls[i / kControlBits] >> (kControlBits - 1 - i % kControlBits)) & 1)
        word |= BooleanBitMask(i);
    ws.setU32(bits + 4 * int64_t(w), word);
  }
}

bool NamesAreMatrix(Workspace& ws) { return ArrayRank(ws, DescribedObject(ws, kRight)) == 2; }

}  // namespace

void QuadSvoDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t left = DescribedObject(ws, kLeft);
  if (ArrayRank(ws, left) > 1) RaiseRankError(ws);
  const uint64_t count = ElementCount(ws, left);
  if (count != 0 && ws.u8(left + obj::kType) == etype::kCharacter) RaiseDomainError(ws);
  std::vector<int32_t> processors;
  for (uint64_t i = 0; i < count; ++i) {
    processors.push_back(NextElementAsInteger(ws, kLeft));
    if (processors.back() < 0) RaiseDomainError(ws);
  }
  const NameRows names(ws, 32);
  if (processors.size() != 1 && processors.size() != names.size()) RaiseLengthError(ws);
  std::vector<int32_t> degrees;
  for (uint32_t k = 0; k < names.size(); ++k) {
    const uint32_t processor = uint32_t(processors.size() == 1 ? processors[0] : processors[k]);
    const std::vector<uint8_t> name = names.Name(k);
    const std::optional<int64_t> record = RecordOf(ws, name, true);
    degrees.push_back(record ? Offer(ws, *record, name, processor) : 0);
  }
  PushIntegers(ws, degrees);
}

void QuadSvo(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PerSharedName(ws,
                [&](int64_t record) { return SharedVariableCoupling(ws, ProcessorOf(ws, record)); });
}

void QuadSvr(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PerSharedName(ws, [&](int64_t record) { return Retract(ws, record); });
}

void QuadSvcDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  // The settings asked for are checked, then left to the processors, which
  // here decide the control alone.
  const uint32_t left = DescribedObject(ws, kLeft);
  if (ws.u8(left + obj::kType) == etype::kCharacter) RaiseDomainError(ws);
  const uint64_t count = ElementCount(ws, left);
  if (count != 1) {
    const uint32_t rank = ArrayRank(ws, left);
    if (rank > 2) RaiseRankError(ws);
    if (rank == 2 && ws.u32(left + obj::kShape) == 0) RaiseDomainError(ws);
    if (rank == 0 || ws.u32(left + obj::kShape + 4 * (rank - 1)) != uint32_t(kControlBits))
      RaiseLengthError(ws);
    for (uint64_t i = 0; i < count; ++i) {
      const int32_t bit = NextElementAsInteger(ws, kLeft);
      if (bit != 0 && bit != 1) RaiseDomainError(ws);
    }
    const uint32_t rows = rank == 2 ? ws.u32(left + obj::kShape) : 1;
    if (rows != 1 && rows != NameRows(ws, kControlBits).size()) RaiseLengthError(ws);
  } else {
    const int32_t bit = NextElementAsInteger(ws, kLeft);
    if (bit != 0 && bit != 1) RaiseDomainError(ws);
  }
  PushControls(ws, NamesAreMatrix(ws));
}

void QuadSvc(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PushControls(ws, NamesAreMatrix(ws));
}

void QuadSvq(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  const uint32_t array = DescribedObject(ws, kRight);
  if (ElementCount(ws, array) == 1) {
    if (ws.u8(array + obj::kType) == etype::kCharacter) RaiseDomainError(ws);
    if (NextElementAsInteger(ws, kRight) < 1) RaiseDomainError(ws);
    return PushCharacterMatrix(ws, {}, 0, 0);
  }
  if (ArrayRank(ws, array) != 1) RaiseRankError(ws);
  if (ElementCount(ws, array) != 0) RaiseLengthError(ws);
  PushIntegers(ws, SharedVariableQuery());
}

}  // namespace zelk
