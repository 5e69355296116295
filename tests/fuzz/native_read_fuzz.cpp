// ⎕NREAD over arbitrary file bytes, codes, counts and positions: it must
// answer a vector of the code's type and the length asked (or an APL
// error), leave the heap sound and booleans with nothing after their last
// element, and what it read must write back, under the same code, as the
// very bytes it came from.
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "interpreter/engine/workspace_startup.h"
#include "interpreter/engine/dispatch.h"
#include "interpreter/engine/errors.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/stack.h"
#include "interpreter/files/native_conversion.h"
#include "interpreter/files/native_functions.h"
#include "interpreter/files/native_ties.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/memory_native_host.h"

namespace {

using namespace zelk;

constexpr int16_t kCodes[] = {0,  1,  2,    3,    4,    5,    -2,   -3,  -5,   11,   82,  162,
                              163, 323, 645, -162, -163, -323, -645, 6,  325, -6, -325, 7};

int64_t TakeNumber(const uint8_t*& data, size_t& size) {
  if (size == 0) return -1;
  const uint8_t kind = *data++;
  --size;
  switch (kind % 4) {
    case 0: return -1;                      // left out
    case 1: return kind / 4;                // small
    case 2: {                               // any 16 bits
      int64_t v = 0;
      for (int i = 0; i < 2 && size > 0; ++i, --size) v = v << 8 | *data++;
      return v;
    }
    default: return int64_t(kind / 4) - 40;  // around zero, negative ones too
  }
}

[[noreturn]] void Fail() { __builtin_trap(); }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const int16_t code = kCodes[data[0] % (sizeof kCodes / sizeof kCodes[0])];
  ++data;
  --size;
  const int64_t count = TakeNumber(data, size);
  const int64_t position = TakeNumber(data, size);
  const int64_t start = TakeNumber(data, size);

  test::MemoryNativeHost host;
  const uint8_t name[] = {97};
  const std::string path(1, char(name[0]));
  host.File(path).assign(reinterpret_cast<const char*>(data), size);
  NativeTieTable ties(host);
  if (ties.TieFile(name, 1, 1, 0, 0) != 0) Fail();
  // The tie's descriptor is the host's first.
  constexpr int kDescriptor = 3;
  int32_t error = 0;
  const auto Position = [&] { return host.Seek(kDescriptor, 0, nativeseek::kCurrent, error); };
  if (start > 0) host.Seek(kDescriptor, start, nativeseek::kStart, error);

  auto ws = std::make_unique<Workspace>(256 * 1024, InterpreterVocabulary());
  LayOutTask(*ws, TaskStartSettings{});
  BuildClearWorkspace(*ws);
  ws->heapCheck = (code & 1) != 0;

  // The right argument: tie, code, then count and position as far as given.
  std::vector<int32_t> items = {1, code};
  if (count != -1 || position != -1) items.push_back(int32_t(count));
  if (position != -1) items.push_back(int32_t(position));
  const uint32_t shape = AllocateArray(*ws, int64_t(items.size()), 4, etype::kInteger);
  ws->setU32(shape, uint32_t(items.size()));
  for (size_t i = 0; i < items.size(); ++i) ws->setI32(shape + 4 + 4 * int64_t(i), items[i]);
  const uint32_t argument = ws->u32(hdr::kStackPointer);
  const int64_t before = Position();

  uint32_t result = 0;
  try {
    LoadArgument(*ws, 0, hdr::kRightDescriptor, argument);
    QuadNread(*ws, ties);
    result = ws->u32(ws->u32(hdr::kStackPointer) + entry::kValue);
  } catch (const RecoveryJump&) {
    // An APL error: the file stands where it stood.
    if (Position() != before) Fail();
  } catch (const SystemErrorSignal&) {
    Fail();
  }
  if (!VerifyHeap(*ws).empty()) Fail();
  if (result == 0) return 0;

  const NativeConversion* c = FindNativeConversion(code);
  if (c == nullptr) Fail();
  if (ws->u8(result + obj::kType) != c->type || ws->u16(result + obj::kRankBytes) != 4) Fail();
  const uint64_t n = ws->u32(result + obj::kShape);
  if (count > 0 && n != uint64_t(code == 11 ? 8 * count : count)) Fail();
  const uint64_t bytes = NativeByteCount(*c, n);
  const int64_t from = position >= 0 ? position : before;
  if (n > 0 && Position() != from + int64_t(bytes)) Fail();

  // Written back under the same code, the elements give the bytes read
  // (16-bit characters only where each code point has a character of its
  // own; translated host characters only through the host's pair).
  const uint8_t* elements = ws->at(result + obj::kShape + 4, int64_t(ElementDataBytes(c->type, n)));
  if (c->type == etype::kBoolean && n % 32 != 0) {
    uint32_t last;
    std::memcpy(&last, elements + 4 * (n / 32), 4);
    if (last << (n % 32)) Fail();
  }
  // Reading is wider than writing for two kinds: 16-bit integers read back
  // as 0 to 65535, and singles beyond ±1E38; their bytes still convert back.
  const bool wider = (c->type == etype::kInteger && c->bits == 16) ||
                     (c->type == etype::kFloat && c->bits == 32);
  if (!wider && !CheckNativeSource(*c, c->type, elements, n)) Fail();
  std::vector<uint8_t> again(bytes + 8);
  uint64_t next = 0;
  uint64_t made = 0;
  while (next < n) {
    const uint64_t piece = ConvertNativeData(*c, c->type, elements, n, next, again.data() + made,
                                             again.size() - made);
    if (piece == 0) Fail();
    made += piece;
  }
  if (made != bytes) Fail();
  if (code == 4)
    for (uint64_t i = 0; i < made; ++i) again[i] = host.InternalToHostChar(again[i]);
  const uint8_t* original = reinterpret_cast<const uint8_t*>(host.File(path).data()) + from;
  if (c->type == etype::kCharacter && c->bits == 16) return 0;
  // Bits after the last boolean are not elements: the last byte's padding
  // comes back as zeros.
  uint64_t whole = bytes;
  if (c->type == etype::kBoolean && n % 8 != 0) {
    --whole;
    const uint8_t mask = uint8_t(0xFF << (8 - n % 8));
    if ((again[whole] & mask) != (original[whole] & mask) || (again[whole] & ~mask) != 0) Fail();
  }
  if (std::memcmp(again.data(), original, whole) != 0) Fail();
  return 0;
}
