// Item-dialog definitions, as arbitrary bytes: the first bytes choose the
// row and column counts, the room of the result and a run of item clicks;
// the rest are the matrix's characters.  A definition must be refused or
// give a result that lies within its room, whatever rectangles, types,
// groups and texts the rows hold and whatever items are clicked.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "wi/hostcalls/item_dialog.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  const uint32_t rows = data[0] % 12;
  const uint32_t columns = 10 + data[1] % 300;
  const int64_t room = int64_t(data[2]) * 64 + data[3];
  const size_t clicks = data[4] % 16;
  const size_t header = 5 + clicks;
  if (size < header) return 0;
  std::vector<uint8_t> matrix(size_t(rows) * columns, 0);
  const size_t given = std::min(matrix.size(), size - header);
  if (given != 0) std::memcpy(matrix.data(), data + header, given);

  zelk::ItemDialogDefinition definition;
  const bool taken = definition.Assign(matrix.data(), rows, columns);
  if (taken != (rows >= 1 && columns >= zelk::item_field::kLeastColumns)) std::abort();
  if (!taken) return 0;
  for (size_t k = 0; k < clicks; ++k) {
    const int32_t item = int32_t(data[5 + k]) - 2;
    const bool ends = definition.Hit(item);
    if (ends) definition.MarkChosen(item);
  }
  std::vector<std::string> texts(rows);
  for (uint32_t r = 0; r < rows; ++r) {
    if (definition.Text(r).size() > zelk::item_field::kLongestText) std::abort();
    texts[r] = std::string(data[r % size] % 300, 'e');
  }
  // The result goes into a buffer with a guard beyond the room.
  std::vector<uint8_t> out(size_t(room) + 8, 0xA5);
  const int code = definition.WriteResult(texts, out.data(), room);
  const uint64_t need = zelk::ItemDialogDefinition::ResultBytes(rows);
  if ((code == 0) != (need <= uint64_t(room))) std::abort();
  for (size_t k = size_t(room); k < out.size(); ++k)
    if (out[k] != 0xA5) std::abort();
  return 0;
}
