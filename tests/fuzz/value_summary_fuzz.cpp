// Feeds arbitrary bytes to the value summary as an exchange array of that
// many bytes, in both forms: it must answer without reading outside them,
// and a summary it accepts has its three texts.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "environment/inspection/value_summary.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // An exact copy, so that a read past the end is one past an allocation.
  std::vector<uint8_t> bytes(data, data + size);
  for (zelk::SummaryForm form : {zelk::SummaryForm::kCompact, zelk::SummaryForm::kLarge}) {
    zelk::ValueSummary summary;
    if (zelk::FormatValueSummary(bytes.empty() ? nullptr : bytes.data(), size, summary, form) &&
        summary.description.empty())
      std::abort();
  }
  return 0;
}
