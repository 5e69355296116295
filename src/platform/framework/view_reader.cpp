// The class registry and the reader of view streams.
#include "platform/framework/view_reader.h"

#include <algorithm>

#include "platform/framework/pane.h"

namespace zelk {

std::map<uint32_t, ClassCreator>& URegistrar::Table() {
  static std::map<uint32_t, ClassCreator> table;
  return table;
}

void URegistrar::RegisterClass(uint32_t class_id, ClassCreator creator) {
  Table()[class_id] = std::move(creator);
}

bool URegistrar::IsRegistered(uint32_t class_id) { return Table().count(class_id) != 0; }

LPane* URegistrar::CreateObject(uint32_t class_id, LStream& stream) {
  auto it = Table().find(class_id);
  if (it == Table().end()) throw LException(error_code::kUnknownClass);
  return it->second(stream);
}

void URegistrar::Clear() { Table().clear(); }

namespace {

constexpr int kMaxNesting = 64;

// Reads one object record's data (length, class id, the creator's data)
// and makes the object.
LPane* ReadObject(LStream& stream, uint32_t designated) {
  uint32_t length = stream.ReadU32();
  if (length < 4 || length > stream.Remaining()) throw LException(error_code::kBadViewData);
  size_t end = stream.Position() + length;
  uint32_t class_id = stream.ReadU32();
  if (designated) class_id = designated;
  LStream data(stream.ReadSpan(length - 4));
  LPane* made = URegistrar::CreateObject(class_id, data);
  stream.SetPosition(end);
  return made;
}

}  // namespace

std::vector<LPane*> ReadViewObjects(LStream& stream, LView* into) {
  std::vector<LPane*> made;
  std::vector<LView*> views{into};
  LView* saved_default = LPane::GetDefaultView();
  LPane::SetDefaultView(into);
  LPane* last = nullptr;
  uint32_t designated = 0;
  try {
    for (;;) {
      if (stream.AtEnd()) break;
      uint32_t tag = stream.ReadU32();
      if (tag == OSType("end.")) break;
      if (tag == OSType("objd") || tag == OSType("user")) {
        LPane* object = ReadObject(stream, designated);
        designated = 0;
        if (object) {
          made.push_back(object);
          last = object;
        }
      } else if (tag == OSType("begs")) {
        if (static_cast<int>(views.size()) >= kMaxNesting) throw LException(error_code::kBadViewData);
        LView* view = dynamic_cast<LView*>(last);
        if (!view) view = views.back();
        views.push_back(view);
        LPane::SetDefaultView(view);
      } else if (tag == OSType("ends")) {
        // An end without a begin of ours closes the caller's level (a
        // form's window record): the objects of the stream end here.
        if (views.size() <= 1) break;
        views.pop_back();
        LPane::SetDefaultView(views.back());
      } else if (tag == OSType("dopl")) {
        designated = stream.ReadU32();
      } else if (tag == OSType("comm")) {
        uint32_t length = stream.ReadU32();
        stream.ReadSpan(length);
      } else {
        throw LException(error_code::kBadViewData);
      }
    }
  } catch (...) {
    LPane::SetDefaultView(saved_default);
    // Delete from the last made: a view deletes its subpanes with it, so a
    // pane already gone is skipped.
    while (!made.empty()) {
      LPane* object = made.back();
      made.pop_back();
      std::vector<LPane*> inside;
      if (auto* view = dynamic_cast<LView*>(object)) {
        std::vector<LPane*> stack(view->GetSubPanes().begin(), view->GetSubPanes().end());
        while (!stack.empty()) {
          LPane* p = stack.back();
          stack.pop_back();
          inside.push_back(p);
          if (auto* v = dynamic_cast<LView*>(p)) stack.insert(stack.end(), v->GetSubPanes().begin(), v->GetSubPanes().end());
        }
      }
      made.erase(std::remove_if(made.begin(), made.end(),
                                [&](LPane* p) { return std::find(inside.begin(), inside.end(), p) != inside.end(); }),
                 made.end());
      delete object;
    }
    throw;
  }
  LPane::SetDefaultView(saved_default);
  return made;
}

}  // namespace zelk
