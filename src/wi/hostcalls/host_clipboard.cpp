// Host-call family 4: the clipboard.
#include "wi/hostcalls/host_clipboard.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <vector>

#include "app/host_call_families.h"
#include "base/unicode_map.h"
#include "host/calls/host_call_channel.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "platform/os/clipboard.h"

namespace zelk {

namespace {

constexpr int32_t kTextFlavorCall = 1;
constexpr int32_t kPictureFlavorCall = 2;
constexpr uint32_t kFlavorPicture = os::FourCC("PICT");

uint32_t Word(const uint8_t* at) {
  uint32_t word;
  std::memcpy(&word, at, 4);
  return word;
}

// What a value offers the clipboard: its element type and its elements.
struct ClipValue {
  bool characters = false;
  const uint8_t* data = nullptr;
  uint64_t count = 0;  // elements
};

int ReadClipValue(const uint8_t* value, uint64_t bytes, ClipValue& out) {
  if (value == nullptr || bytes < 12) return xarray::kDomain;
  const uint32_t length = Word(value + 4);
  const uint32_t typeWord = Word(value + 8);
  if (length < 12 || length > bytes) return xarray::kDomain;
  const uint32_t type = typeWord & 0xFF;
  const uint32_t rank = (typeWord >> 16) / 4;
  if ((type != xarray::kCharacter && type != xarray::kInteger) || rank > 2 ||
      (typeWord >> 16) % 4 != 0)
    return xarray::kDomain;
  const uint64_t shapeEnd = 12 + 4 * uint64_t(rank);
  if (shapeEnd > length) return xarray::kDomain;
  uint64_t count = 1;
  for (uint32_t k = 0; k < rank; ++k)
    if (__builtin_mul_overflow(count, uint64_t(Word(value + 12 + 4 * k)), &count))
      return xarray::kDomain;
  out.characters = type == xarray::kCharacter;
  if (out.characters && rank == 2 && Word(value + 12) != 1) return xarray::kRank;
  const uint64_t elementBytes = out.characters ? 1 : 4;
  if (count > (uint64_t(length) - shapeEnd) / elementBytes) return xarray::kDomain;
  out.data = value + shapeEnd;
  out.count = count;
  return 0;
}

// The bytes a flavour's data needs in an exchange array, or 0 when it is
// more than one can hold.
uint64_t ResultBytes(uint64_t elements, uint64_t elementBytes) {
  const uint64_t data = (elements * elementBytes + 3) & ~uint64_t(3);
  return elements > UINT32_MAX || 16 + data > UINT32_MAX ? 0 : 16 + data;
}

}  // namespace

int ClipboardReadFlavor(uint8_t* destination, int64_t room, uint32_t flavor) {
  std::vector<uint8_t> data;
  if (std::optional<std::vector<uint8_t>> held = os::GetClipboardFlavor(flavor)) data = std::move(*held);
  if (flavor == os::kFlavorText) {
    // Text comes as its characters: from the Unicode flavour, which holds
    // every one, else from the Latin-1 one.
    std::string internal;
    if (std::optional<std::vector<uint8_t>> units = os::GetClipboardFlavor(os::kFlavorUnicode))
      internal = HostTextToInternal(os::Utf8FromUtf16(*units));
    else
      internal = HostTextToInternal(os::Utf8FromLatin1(data));
    const uint64_t need = ResultBytes(internal.size(), 1);
    if (need == 0 || room < 0 || need > uint64_t(room)) return xarray::kWsFull;
    return XArrayMakeBytes(destination, reinterpret_cast<const uint8_t*>(internal.data()), uint32_t(internal.size()),
                           room);
  }
  const bool units = flavor == os::kFlavorUnicode;
  const uint64_t elements = units ? (data.size() + 1) / 2 : (data.size() + 3) / 4;
  const uint64_t need = ResultBytes(elements, 4);
  if (need == 0 || room < 0 || need > uint64_t(room)) return xarray::kWsFull;
  std::vector<int32_t> words(elements, 0);
  if (units) {
    // Each unit zero-extended; an odd last byte stands alone as the low
    // byte of the last element.
    for (uint64_t k = 0; k < elements; ++k) {
      uint16_t unit = 0;
      std::memcpy(&unit, data.data() + 2 * k, std::min<uint64_t>(2, data.size() - 2 * k));
      words[k] = int32_t(unit);
    }
  } else if (!data.empty()) {
    std::memcpy(words.data(), data.data(), data.size());
  }
  return XArrayMakeIntVector(destination, words.data(), elements, room);
}

int ClipboardWriteFlavor(const uint8_t* value, uint64_t bytes, uint32_t flavor) {
  ClipValue clip;
  if (int code = ReadClipValue(value, bytes, clip); code != 0) return code;
  std::vector<uint8_t> data;
  if (flavor == os::kFlavorText) {
    // Text goes whole for other programs through the one conversion, in
    // the Unicode flavour and, as far as it reaches, the Latin-1 one; a
    // text that cannot go whole is refused with the reason.
    if (!clip.characters) return xarray::kDomain;
    std::string utf8, why;
    if (!InternalToHostText(std::string_view(reinterpret_cast<const char*>(clip.data), size_t(clip.count)),
                            HostTextUse::kClipboard, utf8, &why)) {
      GetTaskHostCallState().failureReason = "The clipboard's text: " + why;
      return xarray::kDomain;
    }
    os::ClearClipboard();
    os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8(utf8));
    os::PutClipboardFlavor(os::kFlavorText, os::Latin1FromUtf8(utf8));
    return 0;
  } else if (flavor == os::kFlavorUnicode) {
    data.resize(2 * clip.count);
    for (uint64_t k = 0; k < clip.count; ++k) {
      const uint16_t unit = clip.characters ? InternalCharToUnicode(clip.data[k])
                                            : uint16_t(Word(clip.data + 4 * k) & 0xFFFF);
      std::memcpy(data.data() + 2 * k, &unit, 2);
    }
  } else {
    data.assign(clip.data, clip.data + clip.count * (clip.characters ? 1 : 4));
  }
  os::ClearClipboard();
  os::PutClipboardFlavor(flavor, std::move(data));
  return 0;
}

int ClipboardRead(int32_t subFunction, uint8_t* destination, int64_t room) {
  switch (subFunction) {
    case kTextFlavorCall: return ClipboardReadFlavor(destination, room, os::kFlavorText);
    case kPictureFlavorCall: return ClipboardReadFlavor(destination, room, kFlavorPicture);
    default: return hostcall::kNotOffered;
  }
}

int ClipboardWrite(int32_t subFunction, const uint8_t* value, uint64_t bytes) {
  switch (subFunction) {
    case kTextFlavorCall: return ClipboardWriteFlavor(value, bytes, os::kFlavorText);
    case kPictureFlavorCall: return ClipboardWriteFlavor(value, bytes, kFlavorPicture);
    default: return hostcall::kNotOffered;
  }
}

int HostCallClipboardRead(int32_t subFunction, int32_t, int32_t, const uint8_t*, uint32_t,
                          uint8_t* destination, int64_t room) {
  return ClipboardRead(subFunction, destination, room);
}

int HostCallClipboardWrite(int32_t subFunction, int32_t, int32_t, const uint8_t*, uint32_t,
                           const uint8_t* value, uint64_t bytes) {
  return ClipboardWrite(subFunction, value, bytes);
}

}  // namespace zelk
