// Every event that carries a key's character carries the character typed,
// as the interpreter codes it: the host word the screen set's code, the
// internal word the interpreter's own (⎕AV⍳), for ASCII, letters beyond
// ASCII and APL symbols alike, whatever key of whatever layout gives them.
// On the APL keyboard a key types the character its keymap gives it in a
// program's window too, as in every window of the environment: Alt+I
// types ⍳ in an Edit, a RichEdit and a Grid's cell; with the APL keyboard
// off the key types what the layout gives it.  And every key a control is
// given (letters, APL keys, arrows, Return, Escape, Tab) raises its key
// events on the control's object, also in the parts of a control that
// take the keys in its place (a Grid's cell editor).
//
// The tests walk the class table: every class whose objects say they raise
// key events (onKeyDown, onKeyUp, onKeyPress) and whose control takes the
// keys is made in a window of the headless application, and each key of
// the table is pressed and released there through the whole road (the
// scancode, the text the layout gives, the event stream).  Its events, and
// the raw key events the System object's masks report, must carry the
// character; the text of a text control must be the characters typed.
// Each place of a control that takes the keys is walked: the control
// itself, and what a click in its middle gives them to (a Grid's cell
// editor).
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/front_end.h"
#include "base/unicode_map.h"
#include "components/controls/simple_edit.h"
#include "components/model/control.h"
#include "components/model/form.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "platform/framework/commander.h"
#include "platform/framework/pane.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "wi/forms/forms_test_support.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/model/qwi_events.h"
#include "wi/model/qwi_object_tree.h"
#include "wi/model/qwi_system_object.h"
#include "wi/model/qwi_tables.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk::testing {
namespace {

namespace key = os::keycode;

// A key as a layout gives it: the physical key, the modifiers held, the
// character it types from the layout (no APL keyboard), and the character
// the APL keyboard's keymap gives that key.
struct TypedKey {
  const char* character;  // UTF-8
  uint8_t keyCode;
  uint16_t modifiers;
  const char* onAplKeyboard;  // UTF-8
};

constexpr uint16_t kShift = os::modifier::kShift;
constexpr uint16_t kAlt = os::modifier::kOption;

const TypedKey kKeys[] = {
    // ASCII on a US layout.
    {"a", key::kA, 0, "a"},
    {"Z", key::kZ, kShift, "Z"},
    {"7", key::k7, 0, "7"},
    {";", key::kSemicolon, 0, ";"},
    {"[", key::kLeftBracket, 0, "["},
    {"{", key::kLeftBracket, kShift, "{"},
    // Letters beyond ASCII where a German, French, Spanish or Nordic
    // layout has them (the APL keyboard's keymap names other characters
    // for those keys), and on a key no layout of the table knows.
    {"ü", key::kLeftBracket, 0, "["},
    {"ö", key::kSemicolon, 0, ";"},
    {"é", key::k2, 0, "2"},
    {"ß", key::kMinus, 0, "-"},
    {"Å", key::kLeftBracket, kShift, "{"},
    {"ñ", key::kSemicolon, 0, ";"},
    {"ü", key::kNone, 0, "ü"},
    // APL symbols from an APL layout.
    {"⍳", key::kI, 0, "i"},
    {"⍴", key::kR, 0, "r"},
    {"⍬", key::kRightBracket, kShift, "}"},
    {"∊", key::kE, 0, "e"},
    {"←", key::kLeftBracket, 0, "["},
    {"⎕", key::kL, 0, "l"},
    // The APL keyboard's Alt layer, on a US layout.
    {"i", key::kI, kAlt, "⍳"},
    {"r", key::kR, kAlt, "⍴"},
    {"[", key::kLeftBracket, kAlt, "←"},
    {"T", key::kT, kAlt | kShift, "⍬"},
    {"l", key::kL, kAlt, "⎕"},
};

// The codes a character has: its internal code and the screen set's.
struct Codes {
  int32_t host = -1;
  int32_t internal = -1;
};
Codes CodesOf(const std::string& utf8) {
  size_t used = 0;
  uint8_t internal = 0;
  EXPECT_TRUE(FindInternalChar(DecodeUtf8(utf8, used), internal)) << utf8;
  return {InternalToScreenChar(internal), internal};
}

constexpr int kOnKeyDown = 1, kOnKeyUp = 2, kOnKeyPress = 30;

QwiEventRecord& Queued(QwiSystem& system, int n) { return system.ring[size_t((system.head + n) % kQwiRingSize)]; }

// Empties the ring as a program's taking of every queued event does.
void Drain(QwiSystem& system) {
  for (int n = 0; n < system.count; ++n) {
    QwiEventRecord& record = Queued(system, n);
    if (record.handler != nullptr) QwiReleaseHandler(record.handler);
    record = QwiEventRecord{};
  }
  system.count = 0;
}

// The commander that has the keys now, and whether it is the control or a
// part of it (a commander whose chain of super commanders holds it).
LCommander* Target() { return LCommander::GetTarget(); }
bool PartOf(LCommander* part, LCommander* control) {
  for (LCommander* c = part; c != nullptr; c = c->GetSuperCommander())
    if (c == control) return true;
  return false;
}

class KeyCharacters : public FormSessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FormSessionTest::SetUp());
    port = Port();
    ASSERT_NE(port, nullptr);
  }

  // An object of a class that raises key events, made alone in a form of
  // its own (a window class alone), with its handlers of the three key
  // events set, the keys in its control and its window in front.
  struct Made {
    std::string form, path;
    bool window = false;
    QwiObj* object = nullptr;
    TControl* control = nullptr;
    TForm* windowForm = nullptr;
  };
  // False (after deleting what it made) for a class that takes no keys.
  bool Make(const QwiNameRow& row, Made& made) {
    const std::string className(row.name);
    made.form = "K" + std::to_string(++formsMade);
    made.window = QwiObj::IsWindowClass(row.number);
    made.path = made.window ? made.form : made.form + ".O";
    const std::string make = made.window ? "'" + made.form + "' ⎕WI 'New' '" + className + "'"
                                         : "'" + made.form + "' ⎕WI 'New' 'Form' ⋄ '" + made.path +
                                               "' ⎕WI 'New' '" + className + "'";
    EXPECT_TRUE(Type(make)) << make;
    made.object = Find(made.path);
    made.control = made.object != nullptr ? dynamic_cast<TControl*>(made.object->nativeControl) : nullptr;
    auto gone = [&] {
      EXPECT_TRUE(Type("'" + made.form + "' ⎕WI 'Delete'"));
      return false;
    };
    if (made.control == nullptr) return gone();
    uint8_t members[qwi::kMemberCount] = {}, events[qwi::kEventCount] = {};
    made.object->Describe(members, events);
    // A window hears the keys of its controls and its own, though its
    // description names no key event.
    if (made.window) events[kOnKeyDown] = events[kOnKeyUp] = events[kOnKeyPress] = 1;
    if (!events[kOnKeyDown] || !events[kOnKeyUp] || !events[kOnKeyPress]) {
      EXPECT_FALSE(events[kOnKeyDown] || events[kOnKeyUp] || events[kOnKeyPress])
          << className << " raises some key events and not the others";
      return gone();
    }
    for (const char* event : {"onKeyDown", "onKeyUp", "onKeyPress"})
      EXPECT_TRUE(Type("'" + made.path + "' ⎕WI '" + std::string(event) + "' 'X←0'"));
    // The control takes the keys in its window, in front.
    EXPECT_TRUE(Type("'" + made.path + "' ⎕WI 'focus'"));
    made.windowForm = dynamic_cast<TForm*>(Find(made.form)->nativeControl);
    if (made.windowForm == nullptr) return gone();
    made.windowForm->Select();
    EXPECT_TRUE(h.Settle());
    // A window takes the keys in itself or in its text area.
    auto* target = dynamic_cast<TComponent*>(Target());
    if (target != made.control &&
        !(made.window && target != nullptr && TComponent::FindOwningForm(target) == made.windowForm))
      return gone();
    return true;
  }

  // The places of a control that take the keys: the control itself, and
  // the part of it a click in its middle gives the keys to, when there is
  // one (a Grid's cell editor).  Each is a way to give it the keys again.
  struct Place {
    std::string name;
    std::function<bool()> take;  // gives the place the keys; false when it cannot
  };
  std::vector<Place> PlacesOf(const Made& made) {
    LCommander* control = Target();
    std::vector<Place> places = {{"the control", [this, control] {
                                    LCommander::SwitchTarget(control);
                                    return h.Settle() && Target() == control;
                                  }}};
    if (made.window) return places;
    ClickMiddle(made.control);
    LCommander* part = Target();
    if (part != control && PartOf(part, control)) {
      places.push_back({"its part that took the keys from a click", [this, made, part] {
                          if (Target() != part) ClickMiddle(made.control);
                          return Target() == part;
                        }});
    }
    LCommander::SwitchTarget(control);
    EXPECT_TRUE(h.Settle());
    return places;
  }

  // The pointer moved to the middle of a control, pressed and released
  // there, as the window system reports it.
  void ClickMiddle(TControl* control) {
    LPane* pane = control->GetPane();
    LWindow* window = pane ? pane->GetWindow() : nullptr;
    ASSERT_NE(window, nullptr);
    const os::Rect r = pane->CalcPortFrameRect();
    const os::Point p{r.left + r.Width() / 2, r.top + r.Height() / 2};
    for (os::EventKind kind : {os::EventKind::MouseMoved, os::EventKind::MouseDown, os::EventKind::MouseUp})
      os::InjectSystemMouse(window->GetSystemWindow(), kind, p);
    ASSERT_TRUE(h.Settle());
  }

  // Presses and releases a key in the window, the text the layout gives
  // with it.
  void Press(TForm* window, uint8_t keyCode, uint16_t modifiers, const std::string& text = {}) {
    os::InjectSystemKey(window->GetSystemWindow(), keyCode, true, modifiers, text);
    os::InjectSystemKey(window->GetSystemWindow(), keyCode, false, modifiers);
    ASSERT_TRUE(h.Settle());
  }

  // The key events queued since the ring was emptied: the object's (by
  // code) and the raw ones (code + 1000), each with its two words.
  struct Seen {
    std::multiset<int> codes;
    std::vector<std::pair<int32_t, int32_t>> words;
  };
  Seen Queue(const QwiObj* object) {
    QwiSystem& system = port->System();
    Seen seen;
    for (int n = 0; n < system.count; ++n) {
      const QwiEventRecord& record = Queued(system, n);
      const bool raw = record.handler == nullptr;
      if (!raw && record.tie != object->tie) continue;
      if (record.eventCode != kOnKeyDown && record.eventCode != kOnKeyUp && record.eventCode != kOnKeyPress) continue;
      seen.codes.insert(record.eventCode + (raw ? 1000 : 0));
      seen.words.push_back({record.arguments[0], record.arguments[1]});
    }
    return seen;
  }

  QwiTaskPort* port = nullptr;
  int formsMade = 0;
};

TEST_F(KeyCharacters, EveryKeyEventCarriesTheCharacterTyped) {
  QwiSystem& system = port->System();
  SettingsBlock& settings = h.frontEnd.settings.block;
  std::map<std::string, int> placesTested;
  std::set<int> classesSeen;
  for (const QwiNameRow& row : QwiClassTable()) {
    if (!classesSeen.insert(row.number).second) continue;
    const std::string className(row.name);
    Made made;
    if (!Make(row, made)) continue;
    SCOPED_TRACE(className);
    const std::vector<Place> places = PlacesOf(made);
    placesTested[className] = int(places.size());
    // The raw key events of the System object's masks as well.
    const uint32_t queueMask = system.queueMask;
    system.queueMask |= (1u << (kOnKeyDown - 1)) | (1u << (kOnKeyUp - 1));
    for (const bool aplKeyboard : {false, true}) {
      settings.apl_keyboard = aplKeyboard;
      for (const Place& place : places) {
        SCOPED_TRACE(place.name + (aplKeyboard ? ", on the APL keyboard" : ", on the layout"));
        // A text control (or a cell) starts empty, and ends with what was
        // typed.
        const bool text = className == "Edit" || className == "RichEdit" || className == "Document" ||
                          (className == "Grid" && place.name != "the control");
        if (text && className != "Grid") ASSERT_TRUE(Type("'" + made.path + "' ⎕WI 'text' ''"));
        made.windowForm->Select();
        ASSERT_TRUE(place.take()) << "the keys cannot be given to it";
        std::string typed;
        for (const TypedKey& k : kKeys) {
          const std::string character = aplKeyboard ? k.onAplKeyboard : k.character;
          SCOPED_TRACE(std::string(k.character) + " on key " + std::to_string(k.keyCode) + " with modifiers " +
                       std::to_string(k.modifiers) + ", typing " + character);
          ASSERT_TRUE(Target() != nullptr);
          Drain(system);
          Press(made.windowForm, k.keyCode, k.modifiers, k.character);
          typed += character;
          const Codes codes = CodesOf(character);
          const Seen seen = Queue(made.object);
          for (const auto& [host, internal] : seen.words) {
            EXPECT_EQ(host, codes.host);
            EXPECT_EQ(internal, codes.internal);
          }
          EXPECT_EQ(seen.codes,
                    (std::multiset<int>{kOnKeyDown, kOnKeyUp, kOnKeyPress, 1000 + kOnKeyDown, 1000 + kOnKeyUp}));
        }
        Drain(system);
        if (!text) continue;
        // A cell's editor shows what was typed (in the screen set), a text
        // control holds it.
        if (className == "Grid") {
          auto* editor = dynamic_cast<TSimpleEdit*>(Target());
          ASSERT_NE(editor, nullptr);
          EXPECT_EQ(editor->GetText().ToStdString(), InternalToScreenString(HostTextToInternal(typed)));
          Press(made.windowForm, key::kEscape, 0);
          Drain(system);
          continue;
        }
        std::vector<uint8_t> result(4096);
        std::string got;
        ASSERT_EQ(made.object->Get(0, result.data(), int64_t(result.size())), 0);
        ASSERT_EQ(XArrayGetRawText(result.data(), result.size(), got, 4096), 0);
        EXPECT_EQ(got, HostTextToInternal(typed));
      }
    }
    settings.apl_keyboard = true;
    Drain(system);
    system.queueMask = queueMask;
    ASSERT_TRUE(Type("'" + made.form + "' ⎕WI 'Delete'"));
  }
  // The classes whose controls take the keys are all here, and a Grid's
  // cell editor with them.
  for (const char* className : {"Form", "Dialog", "Document", "Edit", "RichEdit", "List", "Selector", "Grid", "Tree"})
    EXPECT_TRUE(placesTested.count(className)) << className << " was not tested";
  EXPECT_EQ(placesTested["Grid"], 2) << "a Grid's cell editor was not reached";
}

// The keys a user gives a control beside its characters, each with the
// text its layout gives it (none for a key that types none).
struct NamedKey {
  const char* name;
  uint8_t keyCode;
  uint16_t modifiers;
  const char* text;
};
const NamedKey kEveryKey[] = {
    {"q", key::kQ, 0, "q"},
    {"Alt+I", key::kI, kAlt, "i"},
    {"Down", key::kDownArrow, 0, ""},
    {"Right", key::kRightArrow, 0, ""},
    {"Up", key::kUpArrow, 0, ""},
    {"Left", key::kLeftArrow, 0, ""},
    {"Return", key::kReturn, 0, ""},
    {"Escape", key::kEscape, 0, ""},
    {"Tab", key::kTab, 0, ""},
};

// Every key a control is given raises its key down, its key press and its
// key up on the control's object, wherever in the control the keys are
// (a Grid's cell editor too); Tab, which moves the focus along the form
// (here back to the one control), is the form's to take: its key down and
// key up are the control's, its press too when the control keeps tabs.
TEST_F(KeyCharacters, EveryKeyAControlIsGivenRaisesItsKeyEvents) {
  QwiSystem& system = port->System();
  std::map<std::string, int> placesTested;
  std::set<int> classesSeen;
  for (const QwiNameRow& row : QwiClassTable()) {
    if (!classesSeen.insert(row.number).second) continue;
    const std::string className(row.name);
    Made made;
    if (!Make(row, made)) continue;
    SCOPED_TRACE(className);
    const std::vector<Place> places = PlacesOf(made);
    placesTested[className] = int(places.size());
    for (const Place& place : places) {
      SCOPED_TRACE(place.name);
      for (const NamedKey& k : kEveryKey) {
        SCOPED_TRACE(k.name);
        made.windowForm->Select();
        ASSERT_TRUE(place.take()) << "the keys cannot be given to it";
        Drain(system);
        Press(made.windowForm, k.keyCode, k.modifiers, k.text);
        const Seen seen = Queue(made.object);
        const bool tab = k.keyCode == key::kTab;
        std::multiset<int> expected = {kOnKeyDown, kOnKeyUp};
        if (!tab || seen.codes.count(kOnKeyPress) != 0) expected.insert(kOnKeyPress);
        EXPECT_EQ(seen.codes, expected);
        Drain(system);
      }
    }
    ASSERT_TRUE(Type("'" + made.form + "' ⎕WI 'Delete'"));
  }
  for (const char* className : {"Form", "Dialog", "Document", "Edit", "RichEdit", "List", "Selector", "Grid", "Tree"})
    EXPECT_TRUE(placesTested.count(className)) << className << " was not tested";
  EXPECT_EQ(placesTested["Grid"], 2) << "a Grid's cell editor was not reached";
}

}  // namespace
}  // namespace zelk::testing
