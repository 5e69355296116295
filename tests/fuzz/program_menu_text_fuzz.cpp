// A program's menu definitions as arbitrary bytes: the first bytes choose
// the menu service's sub-function and its two numbers, the rest is the
// value as an exchange array (a character vector of the bytes, or the raw
// bytes as the value's whole block).  Each request must answer 0 or an APL
// error code, and the menus must stay within the program's ids with texts
// no longer than an item may be.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "app/program_menus.h"
#include "host/exchange/exchange_arrays.h"
#include "wi/hostcalls/host_menus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  static const int32_t kSubFunctions[] = {10, 12, 19, 101, 103, 104, 105, 106, 107, 99, 20};
  const int32_t sub = kSubFunctions[data[0] % (sizeof kSubFunctions / sizeof kSubFunctions[0])];
  const int32_t a2 = int8_t(data[1]);
  const int32_t a3 = int8_t(data[2]);
  const bool wrapped = (data[3] & 1) != 0;
  data += 4;
  size -= 4;
  std::vector<uint8_t> value;
  if (wrapped) {
    // A character vector holding the bytes.
    value.assign(16 + size + 4, 0);
    const uint32_t length = uint32_t(16 + size), type = zelk::xarray::kCharacterVectorType,
                   count = uint32_t(size);
    std::memcpy(value.data() + 4, &length, 4);
    std::memcpy(value.data() + 8, &type, 4);
    std::memcpy(value.data() + 12, &count, 4);
    if (size > 0) std::memcpy(value.data() + 16, data, size);
  } else {
    value.assign(data, data + size);
  }
  zelk::ProgramMenus menus;
  int64_t sequence = 0;
  const int code = zelk::MenuService(menus, sequence, 0, sub, a2, a3, value.data(), value.size());
  if (code < 0 || code > 100) std::abort();
  for (const zelk::ProgramMenu& menu : menus.Snapshot().menus) {
    if (menu.id < 10 || menu.id > 99 || menu.title.size() > 255) std::abort();
    for (const zelk::ProgramMenuItem& item : menu.items)
      if (item.text.size() > 255) std::abort();
  }
  uint8_t result[64];
  if (zelk::MenuChoiceQuery(menus, 100, result, sizeof result) != 0) std::abort();
  return 0;
}
