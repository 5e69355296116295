// Exchange-array pieces the interface objects need beyond the host's
// readers and writers: the items of a nested argument, nested results
// built item by item, owned copies of arguments and the header fields.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "wi/model/qwi_object.h"

namespace zelk {

// The header of an argument: element type, rank and element count; false
// when the array does not lie whole within its bytes.
struct QwiArrayShape {
  uint8_t type = 0;
  uint32_t rank = 0;
  uint64_t count = 0;
  uint32_t length = 0;  // the length word
  std::vector<uint32_t> shape;
};
bool QwiReadShape(QwiArg argument, QwiArrayShape& shape);

// The items of a nested array (any rank): false for anything else.  Each
// item is checked to lie whole within the array.
bool QwiNestedItems(QwiArg argument, std::vector<QwiArg>& items);

// An owned copy of an argument, exactly its length word long; null when
// the argument does not lie whole within its bytes.
std::unique_ptr<std::vector<uint8_t>> QwiCopyArray(QwiArg argument);

// Copies a stored array whole into a result: 4 when it is longer than the
// room (the site is told its length then).
int QwiCopyStoredArray(QwiObj* object, const std::vector<uint8_t>& array, uint8_t* result,
                       int64_t room);

// A nested result written item by item behind its header.  Begin gives the
// place and room of the next item, Commit records it (its length word).
class QwiNestedWriter {
 public:
  QwiNestedWriter(uint8_t* result, int64_t room, std::initializer_list<uint32_t> shape);
  int Status() const { return status_; }
  uint8_t* Next() const { return result_ + used_; }
  int64_t RoomLeft() const { return room_ - static_cast<int64_t>(used_); }
  // Records the item just written at Next(), answering 4 when it did not
  // fit (its writer's code).
  int Commit(int writerCode);
  // Writes the length word; 0.
  int Finish();

 private:
  uint8_t* result_;
  int64_t room_;
  uint64_t used_ = 0;
  uint32_t items_ = 0;
  uint32_t rank_ = 0;
  uint64_t count_ = 0;
  int status_ = 0;
};

// A member or event name of an argument: raw text of at most `limit`
// characters, bit 7 of every byte cleared; 12 for anything else.
int QwiReadMemberName(QwiArg argument, std::string& name, uint32_t limit);

// A raw character vector of the bytes, within the room.
int QwiRawText(uint8_t* result, std::string_view bytes, int64_t room);

}  // namespace zelk
