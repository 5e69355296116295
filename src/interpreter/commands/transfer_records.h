// Transfer files as bytes: one object's transfer text cut into 82-byte
// records in the transfer code page (a marker, 71 characters, blanks, the
// byte 0xF8 and CR LF; "X" marks an object's last record), and the records
// of a file joined back into each object's text.  Files from mainframes
// hold 80-byte EBCDIC records without line ends, which are read too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zelk {

namespace transferfile {
constexpr size_t kRecordBytes = 82;
constexpr size_t kEbcdicRecordBytes = 80;
constexpr size_t kTextColumns = 71;
}  // namespace transferfile

// The byte of the transfer code page that stands for an internal character.
uint8_t InternalToTransferByte(uint8_t c);

// Whether IN reads an object's transfer text (internal characters) back as
// it stands.  A character whose byte reads as another one (the box corners
// that share a byte with ⍈ and ⍇, ⍥ with ö, control codes), one the page
// has no byte for (€, È) and ⍬, whose byte reads as the four characters
// (⍳0), would come back changed.  Two changes pass: the plain letters the
// page writes for accented ones it lacks, and ⍬ in a function's lines
// outside a quoted string, where (⍳0) means the same.
bool TransferPageCarries(const std::vector<uint8_t>& text);

// The records of one object's text (internal characters), appended to `out`.
void AppendTransferRecords(const std::vector<uint8_t>& text, std::vector<uint8_t>& out);

// Reads the objects of a transfer file one after another.
class TransferRecordReader {
 public:
  enum class Status { kObject, kEnd, kInvalid };

  TransferRecordReader(const uint8_t* bytes, size_t size) : bytes_(bytes), size_(size) {}

  // The next object's joined text in internal characters (a byte 22 of an
  // ASCII record gives the four characters (⍳0)).  kEnd at the end of the
  // file or at a record that begins with a 0 byte; kInvalid at a record
  // with any other unknown marker, and for an object cut short: the file
  // (or a 0 record) comes before its last record, or ends in part of one.
  Status Next(std::vector<uint8_t>* text);

 private:
  const uint8_t* bytes_;
  size_t size_;
  size_t at_ = 0;
};

}  // namespace zelk
