// The members every interface object has (QwiObj::Get, QwiObj::Set and
// QwiObj::Describe), the "set" method, user properties and the value
// helpers the classes share.
#include "wi/model/qwi_members.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "components/base/ansi_string.h"
#include "components/graphics/fonts.h"
#include "components/graphics/graphic.h"
#include "components/model/string_list.h"
#include "components/text/rich_edit.h"
#include "host/exchange/exchange_arrays.h"
#include "interpreter/engine/element_types.h"
#include "platform/gfx/font_catalog.h"
#include "wi/model/qwi_arrays.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_gate.h"
#include "wi/model/qwi_host_text.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

namespace {

constexpr double kMillimetrePoints = 72.0 / 25.4;
// Pixels per unit of scale modes 1 to 6: vertical, horizontal.
constexpr double kUnitFactors[6][2] = {{16, 8},     {2, 2}, {1, 1}, {0.05, 0.05}, {1, 1},
                                       {kMillimetrePoints, kMillimetrePoints}};
constexpr uint32_t kUnitsBytes = 116;
constexpr int32_t kNoSuchColour = qwi::kColourNotGiven;
constexpr int kFontHeldBack = 64;
constexpr size_t kTriggerNameLimit = 255;

bool IsUserPropertyName(std::string_view name) {
  return !name.empty() && uint8_t(name[0]) == qwi::kDeltaByte;
}

// Which list of user properties an object uses: the System object of a
// child task shares its owning APL object's.
std::unique_ptr<QwiUserProperty>& UserPropertyList(QwiObj* object) {
  if (object->IsSystem()) {
    auto* system = static_cast<QwiSystem*>(object);
    if (system->owningAPLObject != nullptr) return system->owningAPLObject->userProperties;
  }
  return object->userProperties;
}

QwiUserProperty* FindUserProperty(QwiObj* object, std::string_view name) {
  for (QwiUserProperty* p = UserPropertyList(object).get(); p != nullptr; p = p->next.get()) {
    if (p->name == name) return p;
  }
  return nullptr;
}

// A text of a list result: host text (translated to the internal set), a
// control's text in the screen set, or raw internal characters.
struct ListText {
  std::string bytes;
  bool raw = false;
  bool screen = false;
};

int WriteListText(uint8_t* at, const ListText& text, int64_t room) {
  if (text.raw) return QwiRawText(at, text.bytes, room);
  if (text.screen) return QwiScreenTextResult(at, text.bytes, room);
  return QwiHostTextResult(at, text.bytes, room);
}

// A nested vector of the texts, sorted when asked; the empty character
// vector when there are none.
int TextListResult(const std::vector<ListText>& texts, uint8_t* result, int64_t room, bool sort) {
  if (texts.empty()) return QwiRawText(result, {}, room);
  QwiNestedWriter writer(result, room, {uint32_t(texts.size())});
  for (const ListText& text : texts) {
    if (int code = writer.Commit(WriteListText(writer.Next(), text, writer.RoomLeft())); code != 0)
      return code;
  }
  if (int code = writer.Finish(); code != 0) return code;
  if (sort) XArraySortStrings(result, uint64_t(room));
  return 0;
}

// The members of one kind the object's Describe marks, by their first names.
std::vector<ListText> MarkedNames(QwiObj* object, int first, int last, bool capitalise) {
  uint8_t members[qwi::kMemberCount] = {};
  uint8_t events[qwi::kEventCount] = {};
  object->Describe(members, events);
  std::vector<ListText> names;
  for (int number = first; number <= last; ++number) {
    if (!members[number]) continue;
    std::string name(QwiMemberName(number));
    if (name.empty()) continue;
    if (capitalise && name[0] >= 'a' && name[0] <= 'z') name[0] = char(name[0] - 'a' + 'A');
    names.push_back({name, false});
  }
  return names;
}

std::vector<ListText> MarkedEvents(QwiObj* object) {
  uint8_t members[qwi::kMemberCount] = {};
  uint8_t events[qwi::kEventCount] = {};
  object->Describe(members, events);
  std::vector<ListText> names;
  for (int code = 0; code < qwi::kEventCount; ++code) {
    if (events[code] && !QwiEventName(code).empty())
      names.push_back({std::string(QwiEventName(code)), false});
  }
  return names;
}

int PropertiesResult(QwiObj* object, uint8_t* result, int64_t room) {
  std::vector<ListText> names = MarkedNames(object, 0, qwi::kPropertyCount - 1, false);
  for (ListText& late : MarkedNames(object, qwi::kFirstLateProperty, qwi::kMemberCount - 1, false))
    names.push_back(std::move(late));
  // User property names are listed as they were written.
  for (QwiUserProperty* p = UserPropertyList(object).get(); p != nullptr; p = p->next.get())
    names.push_back({p->name, true});
  return TextListResult(names, result, room, true);
}

int ClassesResult(uint8_t* result, int64_t room) {
  std::vector<ListText> names;
  int previous = -1;
  for (const QwiNameRow& row : QwiClassTable()) {
    if (row.number == previous || QwiClassName(row.number) != row.name) {
      previous = row.number;
      continue;
    }
    previous = row.number;
    names.push_back({std::string(row.name), false});
  }
  return TextListResult(names, result, room, true);
}

int ChildrenResult(QwiObj* object, uint8_t* result, int64_t room) {
  std::vector<ListText> names;
  for (QwiObj* child = object->firstChild; child != nullptr; child = child->nextSibling)
    names.push_back({QwiObjectPath(child), true});
  return TextListResult(names, result, room, false);
}

int UnitsResult(uint8_t* result, int64_t room) {
  if (room < int64_t(kUnitsBytes)) return qwi_error::kWsFull;
  StoreWord(result, 0);
  StoreWord(result + 4, kUnitsBytes);
  StoreWord(result + 8, 0x80000 | xarray::kFloat);
  StoreWord(result + 12, 6);
  StoreWord(result + 16, 2);
  std::memcpy(result + 20, kUnitFactors, sizeof kUnitFactors);
  return 0;
}

// "state": one row per property assigned, then one per handler.
int StateResult(QwiObj* object, uint8_t* result, int64_t room) {
  std::vector<int> properties;
  int previous = -1;
  for (const QwiNameRow& row : QwiMemberTable()) {
    const int number = row.number;
    if (number != previous && number >= 0 && number < qwi::kPropertyCount &&
        object->propertySet.test(size_t(number)) &&
        std::find(properties.begin(), properties.end(), number) == properties.end())
      properties.push_back(number);
    previous = number;
  }
  uint32_t rows = uint32_t(properties.size());
  for (QwiHandlerRecord* h = object->handlers; h != nullptr; h = h->next) ++rows;
  QwiNestedWriter writer(result, room, {rows, 2});
  for (int number : properties) {
    const std::string name(QwiMemberName(number));
    if (int code = writer.Commit(XArrayMakeString(writer.Next(), name.c_str(), writer.RoomLeft()));
        code != 0)
      return code;
    if (writer.RoomLeft() < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
    if (int code = writer.Commit(object->Get(number, writer.Next(), writer.RoomLeft())); code != 0)
      return code;
  }
  for (QwiHandlerRecord* h = object->handlers; h != nullptr; h = h->next) {
    const std::string name(QwiEventName(h->eventCode));
    if (int code = writer.Commit(XArrayMakeString(writer.Next(), name.c_str(), writer.RoomLeft()));
        code != 0)
      return code;
    if (int code = writer.Commit(QwiRawText(writer.Next(), h->text, writer.RoomLeft())); code != 0)
      return code;
  }
  return writer.Finish();
}

// The size the font's text is drawn at.  A font left at the host's default
// size (a stored size of 0, as most controls' fonts are) is drawn at the
// catalog's default size; the font's own height would be the line height
// it measures for that size, which no text of the control is drawn at.
int32_t DrawnFontSize(const TFont& font) {
  const ControlFontStyleRec& traits = *font.TextTraits();
  if (traits.size != 0) return std::abs(font.GetHeight());
  return gfx::FontCatalog::Shared().Resolve(traits.font, 0, uint16_t(traits.style & 0xFF)).Size();
}

int FontResult(QwiObj* object, uint8_t* result, int64_t room) {
  TFont* font = object->font;
  if (font == nullptr) return qwi_error::kDomain;
  std::string name = font->GetName().ToStdString();
  std::string lowered = name;
  for (char& c : lowered) c = char(std::tolower(uint8_t(c)));
  if (lowered == "zelk upright") name = "ZELK Mac";
  QwiNestedWriter writer(result, room - kFontHeldBack, {4});
  if (int code = writer.Commit(QwiHostTextResult(writer.Next(), name, writer.RoomLeft())); code != 0)
    return code;
  if (writer.RoomLeft() < int64_t(xarray::kFloatScalarBytes)) return qwi_error::kWsFull;
  int code = 0;
  // Sizes are pixels at 72 dots an inch: the pixel height and the point
  // size are one number.
  const int32_t drawn = DrawnFontSize(*font);
  if (object->scaleMode == 3 || object->scaleMode == 5) {
    code = XArrayMakeInt(writer.Next(), drawn);
  } else {
    double horizontal = 1, vertical = 1;
    QwiScaleUnits(object, horizontal, vertical, false);
    code = XArrayMakeFloat(writer.Next(), drawn / vertical);
  }
  if (int c = writer.Commit(code); c != 0) return c;
  if (writer.RoomLeft() < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
  if (int c = writer.Commit(XArrayMakeInt(writer.Next(), font->GetStyle() & 15)); c != 0) return c;
  if (int c = writer.Commit(XArrayMakeString(writer.Next(), "mac", writer.RoomLeft())); c != 0)
    return c;
  return writer.Finish();
}

// The font's name goes to the font catalog, which names the machine's
// families as the system does (UTF-8); a name that cannot go whole is
// refused with the reason.
int SetFontName(QwiTaskSite* task, TFont* font, QwiArg argument) {
  std::string name;
  if (int code = QwiReadHostText(task, argument, kAnyLength, HostTextUse::kLine, name); code != 0)
    return code;
  if (name.empty()) return 0;
  std::string lowered = name;
  for (char& c : lowered) c = char(std::tolower(uint8_t(c)));
  if (lowered == "zelk upright") name = "ZELK Mac";
  font->SetName(AnsiString(name));
  return 0;
}

int SetFont(QwiObj* object, QwiArg argument) {
  TFont* font = object->font;
  if (font == nullptr) return qwi_error::kDomain;
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return qwi_error::kDomain;
  if (shape.type == xarray::kCharacter) return SetFontName(object->ownerTask, font, argument);
  std::vector<QwiArg> items;
  if (shape.type != xarray::kNested || shape.rank != 1 || !QwiNestedItems(argument, items))
    return qwi_error::kDomain;
  if (items.size() > 4) return qwi_error::kLength;
  if (items.empty()) return 0;
  if (int code = SetFontName(object->ownerTask, font, items[0]); code != 0) return code;
  if (items.size() >= 2) {
    double size = 0;
    if (XArrayGetFloatAt(items[1].array, items[1].bytes, size, 0) != 0) return qwi_error::kDomain;
    if (object->scaleMode == 3) {
      font->SetHeight(int32_t(size));
    } else {
      double horizontal = 1, vertical = 1;
      QwiScaleUnits(object, horizontal, vertical, false);
      font->SetSize(int32_t(size * vertical));
    }
  }
  if (items.size() >= 3) {
    int32_t style = 0;
    if (XArrayGetInt(items[2].array, items[2].bytes, style) != 0) return qwi_error::kDomain;
    font->SetStyle((font->GetStyle() & ~15) | (style & 15));
  }
  return 0;
}

int SetColour(QwiObj* object, QwiArg argument) {
  if (!argument.Given()) return 0;
  int32_t colours[2];
  if (int code = QwiParseColours(argument, colours[0], colours[1]); code != 0) return code;
  int32_t* stored[2] = {&object->foreground, &object->background};
  for (int k = 0; k < 2; ++k) {
    if (colours[k] == kNoSuchColour) continue;
    if (colours[k] == qwi::kColourFromParent)
      *stored[k] = object->parent ? qwi::kColourFromParent : qwi::kColourDefault;
    else
      *stored[k] = colours[k];
  }
  return 0;
}

int SetName(QwiObj* object, QwiArg argument) {
  if (object->IsSystem()) return qwi_error::kDomain;
  // The name as it is, every character (a NUL no longer ends it).
  std::string wanted;
  if (int code = XArrayGetRawText(argument.array, argument.bytes, wanted, QwiObj::kMaxName); code != 0)
    return code;
  // Two siblings of one name: the second could never be reached by path.
  if (QwiSiblingNamed(object, wanted)) return qwi_error::kDomain;
  object->name = wanted;
  return 0;
}

int CloseOrAsk(QwiObj* object, bool closeNow) {
  if (!object->opened) return 0;
  if (!closeNow && QwiFireEvent(object, 10) == qwi::kQueued) return 0;
  object->Close(true);
  return 0;
}

int Trigger(QwiObj* object, QwiArg argument) {
  std::string name;
  if (int code = QwiReadMemberName(argument, name, kTriggerNameLimit); code != 0) return code;
  const int code = object->EventCodeFromName(name);
  if (code == qwi::kNoEvent) return qwi_error::kDomain;
  QwiFireEvent(object, code);
  return 0;
}

// The one element of a colour argument as an integer.
int ColourElement(QwiArg argument, uint64_t index, int32_t& value) {
  bool failed = false;
  value = XArrayElementAsInt(index, argument.array, argument.bytes, xarray::kInteger, failed);
  if (!failed) return 0;
  // Within 0.999999 of the next integer counts as that integer too.
  const double x = XArrayElementAsFloat(index, argument.array, argument.bytes, failed);
  if (failed || !std::isfinite(x) || std::fabs(x) > 2147483647.0) return qwi_error::kDomain;
  const double nearest = std::round(x);
  if (std::fabs(x - nearest) > 1e-6) return qwi_error::kDomain;
  value = int32_t(nearest);
  return 0;
}

int PackedColour(QwiArg argument, uint64_t first, int32_t& colour) {
  int32_t rgb[3];
  for (int k = 0; k < 3; ++k) {
    if (int code = ColourElement(argument, first + k, rgb[k]); code != 0) return code;
    if (rgb[k] < 0 || rgb[k] > 255) return qwi_error::kDomain;
  }
  colour = rgb[2] * 65536 + rgb[1] * 256 + rgb[0];
  return 0;
}

}  // namespace

void QwiDescribeObject(uint8_t* memberFlags, uint8_t* eventFlags) {
  for (int member : {9, 16, 24, 32, 38, 96, 97, 98, 99, 100, 261, 262, 265, 268, 271, 277, 280, 317})
    memberFlags[member] = 1;
  for (int code : {10, 20, 26, 27}) eventFlags[code] = 1;
}

void QwiObj::Describe(uint8_t* memberFlags, uint8_t* eventFlags) {
  QwiDescribeObject(memberFlags, eventFlags);
}

int QwiObj::Get(int member, uint8_t* result, int64_t room) {
  // Methods give nothing: the empty matrix, written before an object that
  // deletes itself is gone.
  const bool method = QwiIsMethod(member);
  if (method && room < int64_t(xarray::kEmptyMatrixBytes)) return qwi_error::kWsFull;
  switch (member) {
    case 9:
      if (!data) return qwi_error::kValue;
      return QwiCopyStoredArray(this, *data, result, room);
    case 14:
      if (room < int64_t(xarray::kIntegerPairBytes)) return qwi_error::kWsFull;
      return XArrayMakeIntPair(result, foreground, background);
    case 16: return QwiRawText(result, name, room);
    case 17:
    case 24:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeInt(result, member == 17 ? scaleMode : tie);
    case 21: return FontResult(this, result, room);
    case 32: return ChildrenResult(this, result, room);
    case 38: return XArrayMakeString(result, std::string(className).c_str(), room);
    case 58: return UnitsResult(result, room);
    case 95:
      if (classNumber != 19) return qwi_error::kDomain;
      return ClassesResult(result, room);
    case 96: return PropertiesResult(this, result, room);
    case 97:
      return TextListResult(MarkedNames(this, qwi::kFirstMethod, qwi::kFirstLateProperty - 1, true),
                            result, room, true);
    case 98: return TextListResult(MarkedEvents(this), result, room, true);
    case 99: return QwiRawText(result, QwiObjectPath(this), room);
    case 100:
    case 107:
      if (room < int64_t(xarray::kIntegerScalarBytes)) return qwi_error::kWsFull;
      return XArrayMakeBool(result, member == 100 ? opened : aquaadjust);
    case 101: return StateResult(this, result, room);
    case 264: QwiFireEvent(this, 24); break;
    case 265: CloseOrAsk(this, false); break;
    case 268:
      XArrayMakeEmptyMatrix(result);
      Destroy();
      return 0;
    case 271: QwiOpenObject(this); break;
    case 275: QwiFireEvent(this, 12); break;
    case 277: QwiFireEvent(this, 20); break;
    default: return qwi_error::kDomain;
  }
  return XArrayMakeEmptyMatrix(result);
}

int QwiObj::Set(int member, QwiArg argument) {
  switch (member) {
    case 9: {
      auto copy = QwiCopyArray(argument);
      if (!copy) return qwi_error::kDomain;
      data = std::move(copy);
      return 0;
    }
    case 14: return SetColour(this, argument);
    case 16: return SetName(this, argument);
    case 17: {
      int32_t mode = 0;
      if (XArrayGetInt(argument.array, argument.bytes, mode) != 0 || mode < 1 || mode > 6)
        return qwi_error::kDomain;
      scaleMode = mode;
      return 0;
    }
    case 21: return SetFont(this, argument);
    case 24: return XArrayGetInt(argument.array, argument.bytes, tie);
    case 100:
    case 107:
    case 265: {
      bool flag = false;
      if (XArrayGetBool(argument.array, argument.bytes, flag) != 0) return qwi_error::kDomain;
      if (member == 107) {
        aquaadjust = flag;
      } else if (member == 265) {
        CloseOrAsk(this, flag);
      } else if (!flag && opened) {
        Close(true);
      } else if (flag) {
        QwiOpenObject(this);
      }
      return 0;
    }
    case 280: return Trigger(this, argument);
    default: return qwi_error::kDomain;
  }
}

int QwiSetProperties(QwiObj* object, QwiArg argument) {
  QwiArrayShape shape;
  std::vector<QwiArg> items;
  const std::string pairs = "set takes pairs of a member's name and its value.";
  if (!QwiReadShape(argument, shape) || shape.type != xarray::kNested || shape.rank != 1 ||
      !QwiNestedItems(argument, items))
    return QwiRefusal(object->ownerTask, qwi_error::kDomain, pairs);
  if (items.size() < 2) return QwiRefusal(object->ownerTask, qwi_error::kLength, pairs);
  return QwiApplyNameValuePairs(object, items, 0, false);
}

int QwiApplyNameValuePairs(QwiObj* object, const std::vector<QwiArg>& items, size_t first,
                           bool eventsToo) {
  for (size_t k = first; k < items.size(); k += 2) {
    std::string name;
    if (int code = QwiReadMemberName(items[k], name, qwi::kMaxMemberName); code != 0)
      return QwiRefusal(object->ownerTask, code,
                        "Item " + std::to_string(k + 1) + " of the name-value pairs is no member's name.");
    if (k + 1 >= items.size())
      return QwiRefusal(object->ownerTask, qwi_error::kDomain,
                        "The name-value pairs end with a name and no value after it.");
    const QwiArg value = items[k + 1];
    const int eventCode = eventsToo ? object->EventCodeFromName(name) : qwi::kNoEvent;
    if (eventCode != qwi::kNoEvent) {
      if (int code = QwiSetEventHandler(object, eventCode, value); code != 0) return code;
      object->HookEvent(eventCode);
      continue;
    }
    if (IsUserPropertyName(name)) {
      if (int code = QwiSetUserProperty(object, name, value); code != 0) return code;
      continue;
    }
    const int member = QwiPropertyIdFromName(name);
    if (member < 0) return QwiRefusal(object->ownerTask, qwi_error::kDomain, QwiNoMemberReason(name));
    if (int code = object->Set(member, value); code != 0) return QwiMemberRefused(object, member, code);
    // User properties and handlers set no flag.
    if (member < qwi::kPropertyCount) object->propertySet.set(size_t(member));
  }
  return 0;
}

int QwiGetUserProperty(QwiObj* object, std::string_view name, uint8_t* result, int64_t room) {
  const QwiUserProperty* property = FindUserProperty(object, name);
  if (property == nullptr) return qwi_error::kValue;
  return QwiCopyStoredArray(object, property->value, result, room);
}

int QwiSetUserProperty(QwiObj* object, std::string_view name, QwiArg argument) {
  auto copy = QwiCopyArray(argument);
  if (!copy) return qwi_error::kDomain;
  if (QwiUserProperty* property = FindUserProperty(object, name)) {
    property->value = std::move(*copy);
    return 0;
  }
  auto entry = std::unique_ptr<QwiUserProperty>(new (std::nothrow) QwiUserProperty);
  if (!entry) return qwi_error::kFileIo;
  entry->name = std::string(name);
  entry->value = std::move(*copy);
  std::unique_ptr<QwiUserProperty>& list = UserPropertyList(object);
  entry->next = std::move(list);
  list = std::move(entry);
  return 0;
}

std::string QwiNoMemberReason(std::string_view name) {
  // A name of letters is told; another (control characters, a long one)
  // is not written into the message.
  const bool plain = !name.empty() && name.size() <= 64 &&
                     std::all_of(name.begin(), name.end(), [](char c) { return c > ' ' && c < 0x7F; });
  return plain ? "There is no member " + std::string(name) + "." : std::string("There is no such member.");
}

int QwiMemberRefused(QwiObj* object, int member, int code) {
  const std::string_view memberName = QwiMemberName(member);
  if (object == nullptr || memberName.empty()) return code;
  const std::string owner = object->IsSystem() ? std::string("System") : std::string(object->className);
  uint8_t members[qwi::kMemberCount] = {};
  uint8_t events[qwi::kEventCount] = {};
  object->Describe(members, events);
  const bool has = member >= 0 && member < qwi::kMemberCount && members[member];
  const std::string what = owner + " " + std::string(memberName) + ": ";
  std::string why;
  switch (code) {
    case qwi_error::kIndex: why = what + "a position outside the object."; break;
    case qwi_error::kDomain:
      why = has ? what + "a type or a number it does not take."
                : (object->IsSystem() ? "The System object" : "A " + owner) + " has no member " +
                      std::string(memberName) + ".";
      break;
    case qwi_error::kLength: why = what + "a number of items it does not take."; break;
    case qwi_error::kRank: why = what + "an array of a rank it does not take."; break;
    default: return code;
  }
  // The member's own reason, given first, stands.
  return QwiRefusal(object->ownerTask, code, why);
}

int QwiRefusal(QwiTaskSite* task, int code, const std::string& why) {
  if (task != nullptr) task->ReportFailure(why);
  return code;
}

int QwiReadWholeNumber(QwiTaskSite* task, QwiArg argument, std::string_view member, std::string_view unit,
                       int64_t least, int64_t most, int64_t& value) {
  double number = 0;
  uint32_t count = 0;
  const bool read = QwiReadNumbers(argument, &number, 1, count) == 0 && count == 1;
  if (read && number == std::floor(number) && number >= double(least) && number <= double(most)) {
    value = int64_t(number);
    return 0;
  }
  // The numbers as the session shows them, a negative one with its high minus.
  const auto shown = [](int64_t n) { return n < 0 ? "¯" + std::to_string(-n) : std::to_string(n); };
  return QwiRefusal(task, qwi_error::kDomain,
                    std::string(member) + " takes one whole number" + (unit.empty() ? "" : " of " + std::string(unit)) +
                        " from " + shown(least) + " to " + shown(most) + ".");
}

int QwiReadNumbers(QwiArg argument, double* values, uint32_t most, uint32_t& count) {
  count = 0;
  QwiArrayShape shape;
  if (!argument.Given() || !QwiReadShape(argument, shape)) return qwi_error::kDomain;
  if (shape.type == xarray::kCharacter) return qwi_error::kDomain;
  if (shape.rank > 2 || (shape.rank == 2 && shape.shape[0] != 1)) return qwi_error::kRank;
  if (shape.type == xarray::kNested && shape.rank != 1) return qwi_error::kRank;
  if (shape.count > most) return qwi_error::kLength;
  for (uint64_t k = 0; k < shape.count; ++k) {
    bool failed = false;
    const double x = XArrayElementAsFloat(k, argument.array, argument.bytes, failed);
    if (failed || !std::isfinite(x)) return qwi_error::kDomain;
    values[k] = x;
  }
  count = uint32_t(shape.count);
  return 0;
}

int QwiGetEditText(TRichEdit* edit, uint8_t* result, int64_t room, bool selectionOnly) {
  if (edit == nullptr) return qwi_error::kDomain;
  std::string text;
  try {
    const AnsiString& whole = selectionOnly ? edit->GetSelText() : edit->GetText();
    text.reserve(whole.ToStdString().size());
    for (char c : whole.ToStdString()) {
      if (c != '\n') text += c;
    }
  } catch (const std::bad_alloc&) {
    return qwi_error::kFileIo;
  }
  return QwiScreenTextResult(result, text, room);
}

int QwiSetEditText(QwiTaskSite* task, TRichEdit* edit, QwiArg argument, bool selectionOnly) {
  if (edit == nullptr) return qwi_error::kDomain;
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape) || shape.type != xarray::kCharacter) return qwi_error::kDomain;
  if (shape.rank > 2) return qwi_error::kDomain;
  if (shape.rank == 2 && shape.shape[0] != 1) return qwi_error::kRank;
  std::string text;
  if (int code = QwiReadScreenText(task, argument, UINT32_MAX, text); code != 0) return code;
  if (selectionOnly)
    edit->SelText.Set(AnsiString(text));
  else
    edit->SetText(AnsiString(text));
  return 0;
}

int QwiEditClipboard(QwiTaskSite* task, TRichEdit* edit, int member) {
  const ClipboardUse use = member == 272 ? ClipboardUse::kRead : ClipboardUse::kReplace;
  if (int code = QwiMayUseClipboard(task, use); code != 0) return code;
  if (member != 272) {
    // The selection goes onto the clipboard whole, or not at all (a NUL,
    // which no text on the clipboard holds).
    std::string utf8;
    const std::string internal = ScreenToInternalString(edit->GetSelText().ToStdString());
    if (int code = QwiHostTextOfCharacters(task, internal, HostTextUse::kClipboard, utf8); code != 0) return code;
  }
  if (member == 266) edit->Copy();
  else if (member == 267) edit->Cut();
  else return QwiFailuresToTask(task, qwi_error::kDomain, [&] { edit->Paste(); });
  return 0;
}

int QwiGetEditSelection(TRichEdit* edit, uint8_t* result, int64_t room) {
  if (edit == nullptr) return qwi_error::kDomain;
  if (room < int64_t(xarray::kIntegerPairBytes)) return qwi_error::kWsFull;
  return XArrayMakeIntPair(result, edit->GetSelStart(), edit->GetSelLength());
}

int QwiSetEditSelection(TRichEdit* edit, QwiArg argument) {
  if (edit == nullptr) return qwi_error::kDomain;
  double numbers[2] = {0, 0};
  uint32_t count = 0;
  if (int code = QwiReadNumbers(argument, numbers, 2, count); code != 0) return code;
  if (count == 0) return 0;
  int32_t values[2] = {0, 0};
  for (uint32_t k = 0; k < count; ++k) {
    const double nearest = std::round(numbers[k]);
    if (std::fabs(numbers[k] - nearest) > 1e-6 || std::fabs(nearest) > 2147483647.0)
      return qwi_error::kDomain;
    values[k] = int32_t(nearest);
  }
  // A length past the end (-1 among them) selects to the end.
  const int64_t size = int64_t(edit->GetText().ToStdString().size());
  const int64_t start = std::clamp<int64_t>(values[0], 0, size);
  const int64_t length = count == 2 ? int64_t(uint32_t(values[1]) & 0x7FFFFFFFu) : 0;
  edit->SelStart.Set(int32_t(start));
  edit->SelLength.Set(int32_t(std::min(length, size - start)));
  return 0;
}

int QwiMatrixFromBitmap(QwiObj* object, uint8_t* result, TGraphic* bitmap, int64_t room) {
  if (bitmap == nullptr) return qwi_error::kFileIo;
  const gfx::Bitmap& pixels = bitmap->GetGWorld();
  const int64_t height = pixels.Height(), width = pixels.Width();
  const int64_t bytes = 20 + 4 * height * width;
  if (bytes > 0x7FFFFFFF) return qwi_error::kFileIo;
  if (bytes > room) {
    if (object != nullptr && object->ownerTask != nullptr)
      object->ownerTask->SetPendingResult(uint32_t(bytes));
    return qwi_error::kWsFull;
  }
  const uint32_t header[5] = {0, uint32_t(bytes), 0x80000u | xarray::kInteger, uint32_t(height),
                              uint32_t(width)};
  std::memcpy(result, header, sizeof header);
  uint8_t* at = result + sizeof header;
  for (int64_t y = 0; y < height; ++y) {
    for (int64_t x = 0; x < width; ++x) {
      const gfx::Pixel32 p = pixels.ReadPixel32(int32_t(x), int32_t(y));
      const uint32_t colour = ((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16);
      std::memcpy(at, &colour, 4);
      at += 4;
    }
  }
  return 0;
}

int QwiParseColours(QwiArg argument, int32_t& foreground, int32_t& background) {
  foreground = background = kNoSuchColour;
  if (!argument.Given()) return 0;
  QwiArrayShape shape;
  if (!QwiReadShape(argument, shape)) return qwi_error::kDomain;
  if (shape.type == xarray::kCharacter) return qwi_error::kDomain;
  // A nested vector is what ⎕WI makes of a member followed by several
  // numbers: each item must be one number.
  if (shape.type == xarray::kNested) {
    std::vector<QwiArg> items;
    if (shape.rank != 1 || !QwiNestedItems(argument, items)) return qwi_error::kDomain;
    for (const QwiArg& item : items) {
      QwiArrayShape itemShape;
      if (!QwiReadShape(item, itemShape) || itemShape.count != 1 ||
          itemShape.type == xarray::kCharacter || itemShape.type == xarray::kNested)
        return qwi_error::kDomain;
    }
  }
  if (shape.rank > 2) return qwi_error::kRank;
  if (shape.rank == 2 && shape.count != 1) return qwi_error::kRank;
  const uint64_t n = shape.count;
  if (shape.rank == 1 && n != 1 && n != 2 && n != 3 && n != 6) return qwi_error::kLength;
  if (n == 1 || n == 2) {
    if (int code = ColourElement(argument, 0, foreground); code != 0) return code;
    if (n == 2) return ColourElement(argument, 1, background);
    return 0;
  }
  if (int code = PackedColour(argument, 0, foreground); code != 0) return code;
  if (n == 6) return PackedColour(argument, 3, background);
  return 0;
}

int QwiResolveColours(QwiObj* object, QwiArg argument, int32_t& foreground, int32_t& background) {
  int32_t given[2];
  if (int code = QwiParseColours(argument, given[0], given[1]); code != 0) return code;
  int32_t* stored[2] = {&object->foreground, &object->background};
  int32_t* answers[2] = {&foreground, &background};
  for (int k = 0; k < 2; ++k) {
    if (given[k] != kNoSuchColour) *stored[k] = given[k];
    int32_t value = *stored[k];
    if (value == qwi::kColourFromParent) {
      const int32_t fromParent =
          object->parent ? (k == 0 ? object->parent->foreground : object->parent->background)
                         : qwi::kColourFromParent;
      value = fromParent == qwi::kColourFromParent ? qwi::kColourDefault : fromParent;
    }
    *answers[k] = value;
  }
  return 0;
}

void QwiScaleUnits(const QwiObj* object, double& horizontal, double& vertical, bool useParent) {
  const QwiObj* source = useParent && object->parent ? object->parent : object;
  int mode = source->scaleMode;
  if (mode < 1 || mode > 6) mode = 1;
  vertical = kUnitFactors[mode - 1][0];
  horizontal = kUnitFactors[mode - 1][1];
}

uint8_t* QwiAllocLargeResult(QwiObj* object, uint64_t size) {
  QwiSystem* system = object->System();
  system->pendingLargeResult.reset();
  try {
    system->pendingLargeResult.emplace(std::max<uint64_t>(size, xarray::kEmptyMatrixBytes));
  } catch (const std::bad_alloc&) {
    system->pendingLargeResult.reset();
    return nullptr;
  } catch (const std::length_error&) {
    system->pendingLargeResult.reset();
    return nullptr;
  }
  XArrayMakeEmptyMatrix(system->pendingLargeResult->data());
  return system->pendingLargeResult->data();
}

void QwiTrimLargeResult(QwiSystem* system) {
  auto& pending = system->pendingLargeResult;
  if (!pending || pending->size() < xarray::kHeaderBytes) return;
  const uint32_t length = LoadWord(pending->data() + 4);
  if (length >= xarray::kHeaderBytes && length <= pending->size()) pending->resize(length);
}

int QwiStringResult(uint8_t* result, const std::string& hostText, int64_t room) {
  return QwiHostTextResult(result, hostText, room);
}

int QwiStringResult(uint8_t* result, const AnsiString& hostText, int64_t room) {
  return QwiHostTextResult(result, hostText.ToStdString(), room);
}

int QwiStringListResult(const TStrings* list, uint8_t* result, int64_t room) {
  std::vector<ListText> texts;
  if (list != nullptr) {
    for (int32_t k = 0; k < list->GetCount(); ++k) texts.push_back({list->Get(k).ToStdString(), false});
  }
  return TextListResult(texts, result, room, false);
}

int QwiStringListResult(const std::vector<std::string>* hostStrings, uint8_t* result,
                        int64_t room) {
  std::vector<ListText> texts;
  if (hostStrings != nullptr) {
    for (const std::string& s : *hostStrings) texts.push_back({s, false});
  }
  return TextListResult(texts, result, room, false);
}

int QwiScreenTextResult(uint8_t* result, const std::string& screenText, int64_t room) {
  return QwiRawText(result, ScreenToInternalString(screenText), room);
}

int QwiScreenTextResult(uint8_t* result, const AnsiString& screenText, int64_t room) {
  return QwiScreenTextResult(result, screenText.ToStdString(), room);
}

int QwiScreenTextListResult(const TStrings* list, uint8_t* result, int64_t room) {
  std::vector<ListText> texts;
  if (list != nullptr) {
    for (int32_t k = 0; k < list->GetCount(); ++k) texts.push_back({list->Get(k).ToStdString(), false, true});
  }
  return TextListResult(texts, result, room, false);
}

int QwiScreenTextListResult(const std::vector<std::string>* screenStrings, uint8_t* result,
                            int64_t room) {
  std::vector<ListText> texts;
  if (screenStrings != nullptr) {
    for (const std::string& s : *screenStrings) texts.push_back({s, false, true});
  }
  return TextListResult(texts, result, room, false);
}

namespace {
// The text without its ampersands ("&&" stands for one), every other
// character kept, a NUL too.
std::string WithoutAmpersands(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t k = 0; k < text.size(); ++k) {
    if (text[k] == '&') {
      if (k + 1 < text.size() && text[k + 1] == '&') out += text[++k];
      continue;
    }
    out += text[k];
  }
  return out;
}
}  // namespace

int QwiGetStringNoAmpersandsAnyLength(QwiTaskSite* task, QwiArg argument, std::string& text) {
  return QwiGetStringNoAmpersands(task, argument, text, UINT32_MAX);
}

int QwiGetStringNoAmpersands(QwiTaskSite* task, QwiArg argument, std::string& text, uint32_t limit) {
  std::string screen;
  if (int code = QwiReadScreenText(task, argument, limit, screen); code != 0) return code;
  text = WithoutAmpersands(screen);
  return 0;
}

}  // namespace zelk
