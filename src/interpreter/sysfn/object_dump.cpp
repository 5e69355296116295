// The hexadecimal dump of ⎕1421.
#include "interpreter/sysfn/object_dump.h"

#include <algorithm>
#include <vector>

#include "base/charset.h"
#include "interpreter/engine/array_values.h"
#include "interpreter/engine/descriptors.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/scalar/attention_poll.h"

namespace zelk {

namespace {

constexpr uint32_t kCharactersPerWord = 9;  // eight digits and a separator
constexpr uint32_t kWordsPerLine = 8;
constexpr char kDigits[] = "0123456789abcdef";  // lower-case ASCII reads as capitals

// The object's image with every byte that holds nothing of the value (the
// padding after the data of the array and of each nested item) zero.  The
// bytes copied and the items met are reported to the attention's ticker.
std::vector<uint8_t> DefinedImage(Workspace& ws, AttentionTicker& ticker, uint32_t object) {
  const uint32_t size = ws.u32(object + obj::kSize);
  std::vector<uint8_t> image(size, 0);
  std::vector<uint32_t> pending{object};
  while (!pending.empty()) {
    const uint32_t at = pending.back();
    pending.pop_back();
    const uint32_t itemSize = ws.u32(at + obj::kSize);
    if (at < object || uint64_t(at) + itemSize > uint64_t(object) + size) RaiseSystemError(ws);
    const uint8_t type = ws.u8(at + obj::kType);
    const uint64_t count = ElementCount(ws, at);
    const uint64_t data = type == etype::kIndexVector ? 4 : ElementDataBytes(type, count);
    const uint64_t defined =
        std::min<uint64_t>(uint64_t(obj::kShape) + ws.u16(at + obj::kRankBytes) + data, itemSize);
    const uint8_t* bytes = ws.at(at, int64_t(defined));
    ForEachTickedSlice(ticker, defined, [&](uint64_t from, uint64_t to) {
      std::copy(bytes + from, bytes + to, image.begin() + (at - object) + int64_t(from));
    });
    if (type == etype::kNested)
      ForEachTickedSlice(ticker, count, [&](uint64_t from, uint64_t to) {
        for (uint64_t i = from; i < to; ++i) pending.push_back(NestedItem(ws, at, i));
      });
  }
  return image;
}

}  // namespace

void QuadHexDump(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  AttentionTicker ticker(ws);
  const std::vector<uint8_t> image =
      DefinedImage(ws, ticker, DescribedObject(ws, hdr::kRightDescriptor));
  const uint64_t words = image.size() / 4;
  const uint32_t shape = AllocateArray(ws, int64_t(words * kCharactersPerWord), 4, etype::kCharacter);
  ws.setU32(shape, uint32_t(words * kCharactersPerWord));
  uint8_t* out = ws.at(shape + 4, int64_t(words * kCharactersPerWord));
  ForEachTickedSlice(ticker, words, [&](uint64_t from, uint64_t to) {
    for (uint64_t w = from; w < to; ++w) {
      for (int b = 0; b < 4; ++b) {
        const uint8_t byte = image[w * 4 + b];
        *out++ = uint8_t(kDigits[byte >> 4]);
        *out++ = uint8_t(kDigits[byte & 0x0F]);
      }
      *out++ = (w + 1) % kWordsPerLine == 0 ? ch::kNewline : ch::kBlank;
    }
  });
}

}  // namespace zelk
