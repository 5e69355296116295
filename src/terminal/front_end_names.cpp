// The front end's lookup of one name.
#include "terminal/front_end_names.h"

#include "host/exchange/char_translation.h"
#include "interpreter/sysfn/host_name_services.h"

namespace zelk {

namespace {
constexpr int kLongestHostName = 32;
}  // namespace

NameLookup GetNameTimestamp(Workspace& ws, const char* name) {
  NameLookup lookup;
  std::vector<uint8_t> internal;
  for (int i = 0; i < kLongestHostName && name[i] != '\0'; ++i)
    internal.push_back(HostToInternalChar(uint8_t(name[i])));
  if (internal.empty()) return lookup;
  HostListing listing = ListObjectForHost(ws, internal.data(), uint32_t(internal.size()));
  if (listing.code == HostListing::kNoValue) {
    lookup.answer = 0;
    return lookup;
  }
  if (listing.code != HostListing::kListed) return lookup;
  lookup.answer = listing.kind;
  lookup.text = std::move(listing.text);
  lookup.time = listing.time;
  lookup.date = listing.date;
  return lookup;
}

}  // namespace zelk
