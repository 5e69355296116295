// The class registry and the view reader.  Every pane in a view resource
// names its class by a four-character class id; the registry turns the id
// into an object by calling the creator registered for it with the stream.
//
// A view stream is a sequence of tagged records:
//   'objd' u32 length, then the object's data (its class id first): an
//          object made through the registry; the reader continues after
//          the record whatever the creator read;
//   'begs' the objects that follow go inside the last object made (when it
//          is a view) until the matching
//   'ends';
//   'dopl' u32 class id: the next object is made as that class instead;
//   'comm' u32 length, bytes: a comment, skipped;
//   'user' u32 length, then data like 'objd': an object that is not a pane
//          (an attachment), made through the registry;
//   'end.' the end of the stream.
// An 'ends' without a 'begs' of the stream's own ends the objects (it closes
// the level the caller opened, as a form's window record does).  Damaged
// data (a record longer than what remains, an unknown tag or class, nesting
// deeper than 64) throws LException.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "host/resources/stream.h"

namespace zelk {

class LPane;
class LView;

// A creator makes the object from the stream (positioned after the class
// id) and answers it as the pane it is, or null for an object that is not a
// pane.  Its exceptions pass on to the reader's caller.
using ClassCreator = std::function<LPane*(LStream& stream)>;

class URegistrar {
 public:
  static void RegisterClass(uint32_t class_id, ClassCreator creator);
  static bool IsRegistered(uint32_t class_id);
  static LPane* CreateObject(uint32_t class_id, LStream& stream);
  static void Clear();

 private:
  static std::map<uint32_t, ClassCreator>& Table();
};

// Reads a view stream's objects into the given view (the panes at the top
// level go inside it); answers the objects made, in order.  On failure the
// objects made so far are deleted (panes leave their views as they go) and
// the exception passes on.
std::vector<LPane*> ReadViewObjects(LStream& stream, LView* into);

}  // namespace zelk
