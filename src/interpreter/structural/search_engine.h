// The search behind dyadic ⍳, ∊ and ~: for each item of the probe array, in
// ravel order, the position in ravel order of the first item of the table
// array that matches it (the equality of match: numbers under ⎕CT, characters
// never equal to numbers, items by the deep comparison), or the table's item
// count when none does.
//
// The method follows the element types and the sizes: a table of the 256
// characters, the first 0 and first 1 of booleans, a direct table or a hash
// of integers, a hash of numbers by their tolerant bucket keys, a hash of
// items, or a scan.  Every method gives the scan's answers: the hashes look
// at every bucket a match can lie in and take the first position there.
// The tables live outside the workspace; a host that cannot give them the
// room gets a scan.  Every method ticks the attention countdown as it goes,
// building its table as well as answering the probes.
#pragma once

#include <cstdint>
#include <memory>

#include "interpreter/structural/array_views.h"
#include "interpreter/scalar/attention_poll.h"
#include "interpreter/structural/tolerant_equality.h"

namespace zelk {

class Workspace;

enum class SearchMethod : uint8_t {
  kCharacters,      // either side characters: first positions of the 256 codes
  kProbeBits,       // boolean probes: the first match of 0 and of 1
  kTableBits,       // a boolean table: its first 0 and first 1
  kIntegers,        // two integer arrays: a direct table or a hash of exact keys
  kNumbers,         // numbers with a double on one side: a hash of bucket keys
  kItems,           // nested arrays or cells: a hash of items
  kScan,            // every probe against the table in order
};

// The searches' size rules, in 64 bits: whether a table of `tableCount`
// numbers pays for `probeCount` probes, and a table of items.
bool NumberTablePays(uint64_t tableCount, uint64_t probeCount);
bool ItemTablePays(uint64_t tableCount, uint64_t probeCount);

class Search {
 public:
  // The table and probe arrays by offset.  Views of them are taken here:
  // nothing may allocate until the last FirstMatches.
  Search(Workspace& ws, int64_t table, int64_t probes);
  ~Search();
  Search(const Search&) = delete;
  Search& operator=(const Search&) = delete;

  uint64_t TableCount() const { return table_.count; }
  uint64_t ProbeCount() const { return probes_.count; }
  SearchMethod Method() const { return method_; }

  // The answers for the probes first … first + n − 1.
  void FirstMatches(uint64_t first, uint64_t n, uint32_t* positions);

 private:
  struct Tables;
  SearchMethod Choose();
  void Build();
  void FindItems(uint64_t first, uint64_t n, uint32_t* positions);
  void Scan(uint64_t first, uint64_t n, uint32_t* positions);

  Workspace& ws_;
  ComparisonTolerance tolerance_;
  ArrayView table_;
  ArrayView probes_;
  SearchMethod method_;
  AttentionTicker ticker_;  // counts probes, entries and comparisons
  std::unique_ptr<Tables> tables_;  // none for the scan
};

}  // namespace zelk
