// Item dialogs: a modal dialog built from a character matrix that an APL
// program keeps in a variable.  Each row describes one item (button, check
// box, radio button, editable or static text): its rectangle, type, radio
// group, value, whether a click on it ends the dialog, whether it ended it,
// and its text.  The program names the variable and the dialog's frame
// through the system family's write 35 and runs the dialog with its read
// 35; the variable is updated in place (value and chosen characters) and
// the read answers each item's final state and text.
//
// A row's first 14 characters are byte values:
//   0-7   top, left, bottom, right: 16-bit signed, high byte first
//   8     item type (4 button, 5 check box, 6 radio button, 16 editable
//         text, 8 static text; others are shown as static text)
//   9     type flags, or'ed into the type (128: the item is disabled)
//   10    radio group          11  value (1 on)
//   12    ends the dialog      13  chosen (set on the item that ended it)
//   14-   the text, ended by a character 0 (at most 255 characters): the
//         program's characters, shown as they are and given back so (an
//         editable text's as the user left it, in the program's
//         characters)
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "host/calls/host_call_channel.h"

namespace zelk {

class TForm;
namespace os {
struct Event;
}

namespace item_field {
constexpr uint32_t kType = 8;
constexpr uint32_t kFlags = 9;
constexpr uint32_t kGroup = 10;
constexpr uint32_t kValue = 11;
constexpr uint32_t kEnds = 12;
constexpr uint32_t kChosen = 13;
constexpr uint32_t kText = 14;
// The fewest columns a definition has.
constexpr uint32_t kLeastColumns = 15;
// A result row: the first 14 characters and 256 places of text.
constexpr uint32_t kResultColumns = 270;
constexpr uint32_t kLongestText = 255;
}  // namespace item_field

namespace item_type {
constexpr uint8_t kButton = 4;
constexpr uint8_t kCheckBox = 5;
constexpr uint8_t kRadioButton = 6;
constexpr uint8_t kStaticText = 8;
constexpr uint8_t kEditText = 16;
constexpr uint8_t kDisabled = 128;
}  // namespace item_type

// A definition: its rows, each `columns` characters.
class ItemDialogDefinition {
 public:
  // False (nothing kept) unless at least one row and 15 columns.
  bool Assign(const uint8_t* characters, uint32_t rows, uint32_t columns);
  uint32_t Rows() const { return rows_; }
  uint32_t Columns() const { return columns_; }
  const uint8_t* Row(uint32_t row) const { return bytes_.data() + uint64_t(row) * columns_; }
  uint8_t* Row(uint32_t row) { return bytes_.data() + uint64_t(row) * columns_; }
  // The item's kind without its flags, and whether it is disabled.
  uint8_t Type(uint32_t row) const;
  bool Disabled(uint32_t row) const;
  HostRect16 Rect(uint32_t row) const;
  // The text up to its 0 or the row's end, at most 255 characters.
  std::string Text(uint32_t row) const;

  // A click on item `item` (from 1): a check box flips; a radio button that
  // is off turns on and the first other radio button of its group that is
  // on turns off.  True when the item ends the dialog (the caller then
  // marks it chosen).  An item number outside the rows does nothing.
  bool Hit(int32_t item);
  void MarkChosen(int32_t item);

  // The result: one row of 270 characters per item, the first 14 as the
  // definition holds them now, then the text (an editable text's from
  // `editTexts`, by row; any other the definition's) and zeros.  4 unless
  // the whole (its length rounded up to a word) fits the room.
  int WriteResult(const std::vector<std::string>& editTexts, uint8_t* destination,
                  int64_t room) const;
  static uint64_t ResultBytes(uint32_t rows);

 private:
  std::vector<uint8_t> bytes_;
  uint32_t rows_ = 0;
  uint32_t columns_ = 0;
};

// The dialog's key rule: a Return or Enter key (down or repeating) is a
// click on item 1 (true, `item` set to 1); every other event goes its
// ordinary way (false): Tab moves between the items, and other characters
// reach the focused text through the application's key translation.
bool ItemDialogFilter(TForm* dialog, const os::Event& event, int32_t& item);

// Runs the item dialog of the task whose request is served, writing the
// result at `destination` within `room`: 12 with no definition recorded, a
// definition that is no longer a character matrix of at least one row and
// 15 columns, a frame that makes no window, or a text a control cannot
// show whole (the reason told to the task); 24 for a task that is not
// local; 4 when the result does not fit.
int RunItemDialog(uint8_t* destination, int64_t room);

// Shows the dialog of a definition (frame from `bounds`) modally until an
// item that ends it is hit, changing the definition's value and chosen
// characters as the user acts: 0 and the editable texts by row (in the
// interpreter's characters, at most 255 each: a field takes no more), or
// 12 when the frame makes no window or a row's text holds a character its
// control would give back as another (nothing is shown; `why`, when
// given, says which).
int ShowItemDialog(ItemDialogDefinition& definition, const HostRect16& bounds,
                   std::vector<std::string>& editTexts, std::string* why = nullptr);

// Called with the dialog's form once it is shown, before its modal run
// takes events: tests queue the events that answer it.  Answers the hook
// it replaces.
class TControl;
struct ItemDialogView {
  TForm* form = nullptr;
  // The control of item `item` (from 1), or null.
  std::vector<TControl*> items;
};
using ItemDialogShownHook = std::function<void(const ItemDialogView& view)>;
ItemDialogShownHook SetItemDialogShownHook(ItemDialogShownHook hook);

}  // namespace zelk
