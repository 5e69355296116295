// ⎕EDIT: the name in the right argument goes to the task's editor, with the
// mode the header's lock-flag word carries (0 monadic, else the left
// argument); a refusal is raised as the error of its code (NONCE ERROR
// from a task without an editor).
#include "interpreter/sysfn/host_request_functions.h"

#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "base/charset.h"
#include "base/unicode_map.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/element_types.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/host_requests.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/session_glue.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/task_services.h"
#include "interpreter/sysfn/result_arrays.h"

namespace zelk {

void QuadEdit(Workspace& ws) {
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  if (ws.u8(right + obj::kType) != etype::kCharacter) RaiseDomainError(ws);
  const uint32_t rankBytes = ws.u16(right + obj::kRankBytes);
  if (rankBytes > 4) RaiseRankError(ws);
  constexpr uint64_t kLongestEditorName = 31;
  const uint64_t n = std::min(ElementCount(ws, right), kLongestEditorName);
  // Copied out: the request may let the interpreter's memory move.
  std::vector<uint8_t> name(n);
  for (uint64_t i = 0; i < n; ++i) name[i] = ws.u8(right + obj::kShape + rankBytes + int64_t(i));
  const int mode = int(ws.u32(hdr::kLockFlagWord));
  const int code = EditRequest(ws, name.data(), uint32_t(name.size()), mode);
  if (code != 0) RaiseErrorByCode(ws, uint16_t(code));
  // The result: an empty character matrix.
  const uint32_t shape = AllocateArray(ws, 0, 8, etype::kCharacter);
  ws.setU32(shape, 0);
  ws.setU32(shape + 4, 0);
}

namespace {

// The name of the variable that owns an array object (internal
// characters), or empty when the array is not a variable's value.
std::string OwningVariableName(const Workspace& ws, uint32_t object) {
  if ((ws.u8(object + obj::kTag) & obj::kOwnerKindMask) != obj::kOwnerSymbol) return {};
  const int64_t record = ws.u32(object + obj::kBackPointer);
  if (record < RecordOfToken(0)) return {};
  const uint8_t length = ws.u8(record + symrec::kNameLength);
  if (length == 0 || length > symrec::kMaxNameLength) return {};
  const uint32_t nameWord = ws.u32(record + symrec::kNameWord);
  std::string name;
  if (length <= symrec::kShortNameLength) {
    for (int i = 0; i < length; ++i) name += char(uint8_t(nameWord >> (16 - 8 * i)));
  } else {
    for (int i = 0; i < length; ++i) name += char(ws.u8(int64_t(nameWord) + nameobj::kCharacters + i));
  }
  return name;
}

// UTF-8 text in internal characters: each character of the interpreter's
// set as itself, any other (and a malformed byte) as a question mark.
std::string InternalFromUtf8(std::string_view utf8) {
  std::string internal;
  for (size_t k = 0; k < utf8.size();) {
    const uint8_t lead = uint8_t(utf8[k]);
    const size_t length = lead < 0x80 ? 1 : (lead & 0xE0) == 0xC0 ? 2 : (lead & 0xF0) == 0xE0 ? 3 : 0;
    uint32_t codePoint = length == 1 ? lead : length == 2 ? lead & 0x1F : lead & 0x0F;
    bool whole = length != 0 && k + length <= utf8.size();
    for (size_t n = 1; whole && n < length; ++n) {
      const uint8_t next = uint8_t(utf8[k + n]);
      whole = (next & 0xC0) == 0x80;
      codePoint = codePoint << 6 | (next & 0x3F);
    }
    internal += char(whole ? UnicodeToInternalChar(codePoint) : ch::kQuestionMark);
    k += whole ? length : 1;
  }
  return internal;
}

void QuadChart(Workspace& ws, bool dyadic) {
  // Copied out: the request may let the interpreter's memory move.
  const uint32_t right = DescribedObject(ws, hdr::kRightDescriptor);
  const uint32_t bytes = ws.u32(right + obj::kSize);
  const uint8_t* image = ws.at(right, bytes);
  const std::vector<uint8_t> data(image, image + bytes);
  const std::string name = OwningVariableName(ws, right);
  std::vector<uint8_t> description;
  if (dyadic) {
    const uint32_t left = DescribedObject(ws, hdr::kLeftDescriptor);
    const uint32_t leftBytes = ws.u32(left + obj::kSize);
    const uint8_t* leftImage = ws.at(left, leftBytes);
    description.assign(leftImage, leftImage + leftBytes);
  }
  const int code = ws.services ? ws.services->TaskChartRequest(data.data(), data.size(),
                                                              dyadic ? description.data() : nullptr,
                                                              description.size(), name)
                               : hostreq::kNotServed;
  if (code != 0) {
    // Why the value makes no chart, when the host said (a sentence in UTF-8).
    const std::string reason = ws.services ? ws.services->TakeWindowingFailure() : std::string();
    if (!reason.empty()) RaiseErrorWithReason(ws, uint16_t(code), InternalFromUtf8(reason));
    RaiseErrorByCode(ws, uint16_t(code));
  }
  PushShyEmptyVector(ws);
}

}  // namespace

void QuadChartMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { QuadChart(ws, false); }

void QuadChartDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) { QuadChart(ws, true); }

}  // namespace zelk
