// Random bytes as typed lines: the tokenizer must never crash, never corrupt
// the heap, and never leave a symbol reference behind once its line is gone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "interpreter/engine/defined_functions.h"
#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/quad_input.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/tokenizer.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "support/fuzz_files.h"

namespace {

// The smallest workspace; the first input byte narrows the free space
// further, so that WS FULL is reached.
constexpr size_t kBlockBytes = 9992 + 32 * 1024;
constexpr uint8_t kLineEnd = 13;

void Require(bool condition, const char* what) {
  if (!condition) {
    std::fprintf(stderr, "tokenizer fuzz: %s\n", what);
    std::abort();
  }
}

void CheckHeap(zelk::Workspace& ws) {
  const std::string fault = zelk::VerifyHeap(ws);
  if (!fault.empty()) std::fprintf(stderr, "heap: %s\n", fault.c_str());
  Require(fault.empty(), "heap damaged");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelk;
  // Lines may be system commands: they see a private home folder.
  test::IsolateUserFolders();
  auto ws = std::make_unique<Workspace>(kBlockBytes, InterpreterVocabulary());
  LayOutTask(*ws, TaskStartSettings{});
  BuildClearWorkspace(*ws);
  if (size == 0) return 0;
  // The first byte chooses the context: execute (long form), fixing text,
  // and the free space left between the heap and the stack.
  const uint8_t context = data[0];
  // An execute runs at a level of its own, as ⍎ enters one: an error in a
  // command it runs leaves through that level.
  if (context & 1) EnterNestedLevel(*ws, nestedkind::kExecute);
  if (context & 2) ws->orU16(hdr::kExecFlags, tokflag::kFixingText);
  const uint32_t room = 120 + uint32_t(context >> 2) * 200;
  const uint32_t stack = ws->u32(hdr::kStackPointer);
  if (ws->u32(hdr::kHeapTop) + room < stack) ws->setU32(hdr::kStackPointer, ws->u32(hdr::kHeapTop) + room);
  ++data;
  --size;

  // Each line end starts another line, as a session would type them.
  size_t start = 0;
  while (start <= size) {
    size_t end = start;
    while (end < size && data[end] != kLineEnd) ++end;
    try {
      ProcessInputLine(*ws, data + start, uint32_t(end - start));
    } catch (const RecoveryJump&) {
      // A lexical error (or a refused definition): the line was given back.
    } catch (const EndSession&) {
    } catch (const RestartInterpreterLoop&) {
    } catch (const SystemErrorSignal&) {
      Require(false, "system error");
    } catch (const ImageBoundsFault&) {
      Require(false, "access outside the workspace");
    }
    CheckHeap(*ws);
    start = end + 1;
  }

  // With the last line gone and what the lines defined erased (functions
  // from definition mode; variables and groups from commands such as )IN
  // and )GROUP), nothing holds a reference.
  ReleasePendingLine(*ws);
  CheckHeap(*ws);
  const uint16_t records = ws->u16(hdr::kUserRecordCount);
  std::vector<uint32_t> functions;
  std::vector<std::pair<int64_t, uint32_t>> values;
  for (uint32_t i = 0; i < records; ++i) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * i;
    const uint8_t kind = ws->u8(record + symrec::kKind) & symrec::kKindMask;
    if (ws->u8(record + symrec::kNameLength) == 0) continue;
    const bool function = IsDefinedFunctionKind(kind);
    if (!function && kind != symkind::kVariable && kind != symkind::kGroup) continue;
    if (function)
      functions.push_back(ws->u32(record + symrec::kValue));
    else
      values.emplace_back(record, ws->u32(record + symrec::kValue));
    ws->setU32(record + symrec::kValue, 0);
    ws->setU8(record + symrec::kKind, symkind::kUndefined);
  }
  for (uint32_t function : functions) ReleaseFunction(*ws, function);
  for (const auto& [record, value] : values) {
    ReleaseObject(*ws, value);
    DropSymbolReference(*ws, record);
  }
  CheckHeap(*ws);
  for (uint32_t i = 0; i < records; ++i) {
    const int64_t record = hdr::kUserRecords + symrec::kRecordBytes * i;
    Require(ws->u8(record + symrec::kNameLength) == 0, "a symbol outlived its line");
  }
  return 0;
}
