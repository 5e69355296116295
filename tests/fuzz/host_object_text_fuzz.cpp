// Random editor text fixed into a workspace that holds a function and a
// character matrix: the first byte chooses a variable or a function, the
// rest is the text with its line ends.  A variable that is defined must be
// listed back as its rows without trailing blanks; the listing of the
// others must not fail on their account.  The heap must verify after every
// step, and a refusal must leave the function and the matrix as they were.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "interpreter/engine/heap.h"
#include "interpreter/engine/recovery.h"
#include "interpreter/sysfn/host_name_services.h"
#include "interpreter/sysfn/object_from_host_text.h"
#include "support/test_workspace.h"

namespace {

constexpr size_t kLongestText = 4096;

std::vector<uint8_t> Bytes(const char* text) {
  return std::vector<uint8_t>(text, text + std::char_traits<char>::length(text));
}

void Require(bool condition) {
  if (!condition) std::abort();
}

zelk::HostListing Listed(zelk::Workspace& ws, const char* name) {
  const std::vector<uint8_t> n = Bytes(name);
  return zelk::ListObjectForHost(ws, n.data(), uint32_t(n.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace zelk;
  if (size == 0 || size > kLongestText) return 0;
  auto ws = test::MakeClearWorkspace();
  int64_t record = 0;
  // In internal characters: "a" is 97, the newline code 13.
  Require(DefineObjectFromHostText(*ws, Bytes("f\rz"), hosttext::kFunction, &record) == 0);
  Require(DefineObjectFromHostText(*ws, Bytes("m\rab\rc"), hosttext::kVariable, &record) == 0);
  const HostListing function = Listed(*ws, "f");
  const HostListing matrix = Listed(*ws, "m");
  Require(function.code == HostListing::kListed && matrix.code == HostListing::kListed);

  const int kind = data[0] & 1;
  const std::vector<uint8_t> text(data + 1, data + size);
  uint16_t code = 0;
  try {
    code = DefineObjectFromHostText(*ws, text, kind, &record);
  } catch (const RecoveryJump&) {
    code = 4;
  }
  Require(VerifyHeap(*ws).empty());
  if (code != 0) {
    Require(Listed(*ws, "f").text == function.text);
    Require(Listed(*ws, "m").text == matrix.text);
  } else if (kind == hosttext::kVariable) {
    // The rows come back as they were typed, less trailing blanks.
    size_t nameEnd = 0;
    while (text[nameEnd] != 13) ++nameEnd;
    const HostListing listing = ListObjectForHost(*ws, text.data(), uint32_t(nameEnd));
    Require(listing.code == HostListing::kListed && listing.kind == 1);
    std::vector<uint8_t> expected;
    std::vector<uint8_t> row;
    auto endRow = [&] {
      while (!row.empty() && row.back() == ' ') row.pop_back();
      expected.push_back(13);
      expected.insert(expected.end(), row.begin(), row.end());
      row.clear();
    };
    for (size_t i = nameEnd + 1; i < text.size(); ++i) {
      if (text[i] == 13) {
        endRow();
      } else {
        row.push_back(text[i]);
      }
    }
    endRow();
    Require(listing.text.size() >= expected.size() &&
            std::equal(expected.begin(), expected.end(), listing.text.end() - long(expected.size())));
  }
  for (const char* name : {"f", "m"}) {
    try {
      (void)Listed(*ws, name);
    } catch (const RecoveryJump&) {
    }
  }
  Require(VerifyHeap(*ws).empty());
  return 0;
}
