// Names given as text: reading one name from a field of characters and
// finding its symbol, and the system functions that work on the symbol
// table by name: ⎕NC (the class of each name), ⎕NL (the names in use by
// class and first letter) and ⎕EX (removing the names' values).
#pragma once

#include <cstdint>
#include <vector>

namespace zelk {

class Workspace;

// What one field of a list of names holds.
struct NameField {
  enum Kind : uint8_t {
    kEmpty,     // blanks only, or nothing
    kNotAName,  // anything but one well-formed name (a name of more than
                // 30 characters included: it could only stand for another)
    kUnknown,   // a well-formed name the symbol table does not hold
    kFound,     // a user name with a symbol record
    kSystem,    // a system name of the table
  };
  Kind kind = kEmpty;
  int64_t record = 0;  // the symbol record, for kFound
  uint8_t nameClass = 0;  // the class, for kSystem
};

// The fields of a list of names: a scalar or vector is one field, a matrix
// one field per row.  The text is copied out, so that allocating a result
// cannot move it.
struct NameList {
  std::vector<uint8_t> text;
  uint64_t count = 0;  // fields
  uint64_t width = 0;  // characters in each
  bool matrix = false;
  const uint8_t* Field(uint64_t i) const { return text.empty() ? nullptr : text.data() + i * width; }
};

// Reads the list of names an argument descriptor describes: DOMAIN ERROR
// unless characters, RANK ERROR above rank 2.
NameList ReadNameList(Workspace& ws, int64_t descriptor);

// Reads the one name in text[0..length), blanks around it allowed, and
// looks it up without adding it to the symbol table.
NameField ParseNameAndLookup(Workspace& ws, const uint8_t* text, uint32_t length);

// Removes the value of a name's symbol record: a variable's value, a defined
// function or operator with its lines unless it is on the state indicator.
// Returns whether a value was removed; labels, system names, groups and
// names without a value are left alone.
bool ReleaseNameValue(Workspace& ws, int64_t record);

// The symbol record of a well-formed user name (at most 30 characters),
// added as a name without value when the workspace has none; 0 when the
// symbol table has no free record.  WS FULL when a long name's text finds
// no room.  Adding a long name compacts the heap.
int64_t AddNewName(Workspace& ws, const uint8_t* name, uint32_t length);

// Makes the array `object` the value of the name in text[0..length) (one
// name, as ParseNameAndLookup reads it), adding the name when it is new; the
// object's owner becomes the name, its old owner must let it go.  Returns
// 0 when done, 8 when the name is no name or has a value that is not a
// variable (nothing changes), 108 when the symbol table has no free record,
// 104 when the name's reference count is full.  WS FULL when a long name's
// text finds no room.
int AssignVariableByName(Workspace& ws, const uint8_t* text, uint32_t length, uint32_t object);

// The handlers; the argument is in the right (and left) descriptor.
void QuadNc(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadEx(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadNlMonadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadNlDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
