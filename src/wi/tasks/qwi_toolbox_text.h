// The text records of Toolbox call lists (the TextEdit calls): each record
// TENew makes is a text engine of the component library (MTextEdit), kept
// off any window in a view of its own.  The lists set, select, edit and
// scroll its text with the calls, and it draws when a list asks (TEUpdate)
// or has changed what shows (a key, an insertion, a click, a scroll, the
// selection), on the port the list has focused, within the record's view
// rectangle.
//
// A record's handle is a block of the memory family holding the record as
// the program reads it (library 1000's family 19), kept up to date after
// every call: the fields of the classic text record, every 16- and 32-bit
// one high byte first (see kRecordLayout in the .cpp), among them the
// selection, the text's length and the handle of its text.  The text's
// block holds the text in the interpreter's characters, brought up to date
// whenever the text changes.  A handle the table does not know, or whose
// block the program gave back, is refused (DOMAIN ERROR).  Text comes in
// the screen's characters, as the drawing calls take it, and goes back to
// the program in its own; a key (TEKey) is a key's character code, as a
// keyboard event gives it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>

#include "base/toolbox_calls.h"
#include "platform/gfx/geometry.h"

namespace zelk {

class HostMemoryBlocks;
class ToolboxTextEngine;
namespace gfx {
class Port;
}

class ToolboxTextRecords {
 public:
  // The most records a task keeps at once.
  static constexpr size_t kMostRecords = 1000;

  ToolboxTextRecords();
  ~ToolboxTextRecords();
  ToolboxTextRecords(const ToolboxTextRecords&) = delete;
  ToolboxTextRecords& operator=(const ToolboxTextRecords&) = delete;

  // What a call reaches besides its record: the port the list has
  // focused, and the memory family (with the task's translation pair) for
  // TEGetText's block.
  struct Context {
    gfx::Port* port = nullptr;
    HostMemoryBlocks* memory = nullptr;
    int translationPair = 0;
  };
  // Performs one text call (toolbox_trap::IsTextEditCall but TETextBox):
  // 0, 12 for a handle the table does not know, 4 when no record or block
  // can be had.
  // `drew` is set when the call drew, with the rectangle it drew in.
  int Perform(ToolboxCall& call, const Context& context, bool& drew, gfx::Rect& drawn);
  // The record handle a text call names (TENew and TETextBox name none).
  static int32_t HandleOf(const ToolboxCall& call);
  // Draws a record anew within `area` (a repaint); nothing for a handle no
  // longer there.
  void Redraw(int32_t handle, gfx::Port& port, const gfx::Rect& area);
  size_t Count() const { return records_.size(); }

 private:
  struct Record;
  // The record of a handle whose block is still the program's (a record
  // whose block was given back goes); null when none.
  Record* Find(int32_t handle, const Context& context);
  int New(ToolboxCall& call, const Context& context);
  int Dispose(int32_t handle, const Context& context);
  // The record's blocks brought up to date: its fields, and its text when
  // `text` is set.  0, or 4 when a block cannot grow.
  int WriteBlocks(int32_t handle, Record& record, const Context& context, bool text);
  // Draws the record's text where it meets `area` (local coordinates of
  // the port), with the caret when it shows.
  void Draw(Record& record, gfx::Port& port, const gfx::Rect& area);

  std::map<int32_t, std::unique_ptr<Record>> records_;
};

// TETextBox: the call's text wrapped in its box (erased first), aligned
// as its number says, drawn on the port; no record stays.  0, or 4 when
// no engine could be made.
int DrawToolboxTextBox(const ToolboxCall& call, gfx::Port& port);

}  // namespace zelk
