// Feeds arbitrary bytes to the exchange-array readers as an array of that
// many bytes: every reader must answer a code without reading outside them,
// and what a reader accepts must bear its checks; the in-place utilities
// must keep within them too.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host/exchange/exchange_arrays.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that a read past the end is one past an allocation.
  std::vector<uint8_t> bytes(data, data + size);
  const uint8_t* array = bytes.empty() ? nullptr : bytes.data();
  static uint8_t dummy[1];
  if (array == nullptr) array = dummy;
  char text[300];
  uint8_t raw[300];
  if (zelk::XArrayGetString(array, size, text, 256) == 0 && std::strlen(text) > 256) std::abort();
  zelk::XArrayGetRawString(array, size, raw, 256);
  int32_t value = 0;
  for (int64_t index : {int64_t(-1), int64_t(0), int64_t(1), int64_t(40)})
    zelk::XArrayGetIntAt(array, size, value, index);
  zelk::XArrayGetInt(array, size, value);
  int32_t values[64];
  uint32_t count = 0;
  if (zelk::XArrayGetIntVector(array, size, values, 64, count) == 0 && count > 64) std::abort();
  double floats[64];
  if (zelk::XArrayGetFloatVector(array, size, floats, 64, count) == 0 && count > 64) std::abort();
  double x = 0;
  zelk::XArrayGetFloatAt(array, size, x, 2);
  zelk::XArrayGetMatrixIntAt(array, size, value, 1, 2);
  bool flag = false;
  zelk::XArrayGetBool(array, size, flag);
  std::string whole;
  zelk::XArrayGetStringAlloc(array, size, whole);
  for (uint64_t index : {0, 1, 5, 100}) {
    bool failed = false;
    zelk::XArrayElementAsFloat(index, array, size, failed);
    for (uint8_t wanted : {5, 7, 11}) zelk::XArrayElementAsInt(index, array, size, wanted, failed);
  }
  // The utilities change the array in place, within its bytes.
  if (!bytes.empty()) {
    zelk::XArraySortStrings(bytes.data(), size);
    zelk::XArrayStripLineEnds(bytes.data(), size, size % 2 == 0);
  }
  return 0;
}
