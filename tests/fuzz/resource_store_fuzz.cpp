// Feeds arbitrary bytes to the resource-file reader.  Damage must be
// refused with the resource-file error; a file that is read must write
// back to a file that reads as the same resources.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "host/resources/exception.h"
#include "host/resources/resource_store.h"
#include "host/resources/stream.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zelk::ResourceStore store;
  try {
    store = zelk::ResourceStore::FromBytes(std::vector<uint8_t>(data, data + size));
  } catch (const zelk::LException& e) {
    if (e.Code() != zelk::error_code::kBadResourceFile) std::abort();
    return 0;
  }
  zelk::ResourceStore again = zelk::ResourceStore::FromBytes(store.Serialize());
  if (again.Count() != store.Count()) std::abort();
  for (uint32_t type : {zelk::OSType("PPob"), zelk::OSType("CURS"), zelk::OSType("STR#")}) {
    for (int16_t id : store.IdsOfType(type)) {
      auto a = store.Get(type, id);
      auto b = again.Get(type, id);
      if (a.size() != b.size() || !std::equal(a.begin(), a.end(), b.begin())) std::abort();
      if (store.NameOf(type, id) != again.NameOf(type, id)) std::abort();
    }
  }
  return 0;
}
