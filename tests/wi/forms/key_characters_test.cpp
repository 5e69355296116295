// Every event that carries a key's character carries the character typed,
// as the interpreter codes it: the host word the screen set's code, the
// internal word the interpreter's own (⎕AV⍳), for ASCII, letters beyond
// ASCII and APL symbols alike, whatever key of whatever layout gives them.
//
// The test walks the class table: every class whose objects say they raise
// key events (onKeyDown, onKeyUp, onKeyPress) and whose control takes the
// keys is made in a window of the headless application, and each key of
// the table is pressed and released there through the whole road (the
// scancode, the text the layout gives, the event stream).  Its events, and
// the raw key events the System object's masks report, must carry the
// character; the text of a text control must be the characters typed.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/unicode_map.h"
#include "components/model/control.h"
#include "components/model/form.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/exchange_arrays.h"
#include "host/exchange/host_text.h"
#include "platform/framework/commander.h"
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

// A key as a layout gives it: the physical key, the modifiers held, and
// the character it types.
struct TypedKey {
  const char* character;  // UTF-8
  uint8_t keyCode;
  uint16_t modifiers;
};

constexpr uint16_t kShift = os::modifier::kShift;

const TypedKey kKeys[] = {
    // ASCII on a US layout.
    {"a", key::kA, 0},
    {"Z", key::kZ, kShift},
    {"7", key::k7, 0},
    {";", key::kSemicolon, 0},
    {"[", key::kLeftBracket, 0},
    {"{", key::kLeftBracket, kShift},
    // Letters beyond ASCII where a German, French, Spanish or Nordic
    // layout has them (the APL keyboard's keymap names other characters
    // for those keys), and on a key no layout of the table knows.
    {"ü", key::kLeftBracket, 0},
    {"ö", key::kSemicolon, 0},
    {"é", key::k2, 0},
    {"ß", key::kMinus, 0},
    {"Å", key::kLeftBracket, kShift},
    {"ñ", key::kSemicolon, 0},
    {"ü", key::kNone, 0},
    // APL symbols from an APL layout.
    {"⍳", key::kI, 0},
    {"⍴", key::kR, 0},
    {"⍬", key::kRightBracket, kShift},
    {"∊", key::kE, 0},
    {"←", key::kLeftBracket, 0},
    {"⎕", key::kL, 0},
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

class KeyCharacters : public FormSessionTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(FormSessionTest::SetUp());
    port = Port();
    ASSERT_NE(port, nullptr);
  }

  QwiTaskPort* port = nullptr;
};

TEST_F(KeyCharacters, EveryKeyEventCarriesTheCharacterTyped) {
  QwiSystem& system = port->System();
  std::set<std::string> tested;
  std::set<int> classesSeen;
  int made = 0;
  for (const QwiNameRow& row : QwiClassTable()) {
    if (!classesSeen.insert(row.number).second) continue;
    const std::string className(row.name);
    // The window classes stand alone; every other class is tried in a
    // form of its own.
    const std::string form = "K" + std::to_string(++made);
    const bool window = QwiObj::IsWindowClass(row.number);
    const std::string path = window ? form : form + ".O";
    const std::string make = window ? "'" + form + "' ⎕WI 'New' '" + className + "'"
                                    : "'" + form + "' ⎕WI 'New' 'Form' ⋄ '" + path + "' ⎕WI 'New' '" + className +
                                          "'";
    ASSERT_TRUE(Type(make)) << make;
    QwiObj* object = Find(path);
    auto* control = object != nullptr ? dynamic_cast<TControl*>(object->nativeControl) : nullptr;
    if (control == nullptr) {
      ASSERT_TRUE(Type("'" + form + "' ⎕WI 'Delete'"));
      continue;
    }
    uint8_t members[qwi::kMemberCount] = {}, events[qwi::kEventCount] = {};
    object->Describe(members, events);
    // A window hears the keys of its controls and its own, though its
    // description names no key event.
    if (QwiObj::IsWindowClass(row.number)) events[kOnKeyDown] = events[kOnKeyUp] = events[kOnKeyPress] = 1;
    if (!events[kOnKeyDown] || !events[kOnKeyUp] || !events[kOnKeyPress]) {
      EXPECT_FALSE(events[kOnKeyDown] || events[kOnKeyUp] || events[kOnKeyPress])
          << className << " raises some key events and not the others";
      ASSERT_TRUE(Type("'" + form + "' ⎕WI 'Delete'"));
      continue;
    }
    SCOPED_TRACE(className);
    for (const char* event : {"onKeyDown", "onKeyUp", "onKeyPress"})
      ASSERT_TRUE(Type("'" + path + "' ⎕WI '" + std::string(event) + "' 'X←0'"));
    // The control takes the keys in its window, in front.
    ASSERT_TRUE(Type("'" + path + "' ⎕WI 'focus'"));
    auto* windowForm = dynamic_cast<TForm*>(Find(form)->nativeControl);
    ASSERT_NE(windowForm, nullptr);
    windowForm->Select();
    ASSERT_TRUE(h.Settle());
    // A window takes the keys in itself or in its text area.
    auto* target = dynamic_cast<TComponent*>(LCommander::GetTarget());
    if (target != control && !(window && target != nullptr && TComponent::FindOwningForm(target) == windowForm)) {
      ASSERT_TRUE(Type("'" + form + "' ⎕WI 'Delete'"));
      continue;
    }
    tested.insert(className);
    // The raw key events of the System object's masks as well.
    const uint32_t queueMask = system.queueMask;
    system.queueMask |= (1u << (kOnKeyDown - 1)) | (1u << (kOnKeyUp - 1));
    std::string typed;
    for (const TypedKey& k : kKeys) {
      SCOPED_TRACE(std::string(k.character) + " on key " + std::to_string(k.keyCode));
      Drain(system);
      os::InjectSystemKey(windowForm->GetSystemWindow(), k.keyCode, true, k.modifiers, k.character);
      os::InjectSystemKey(windowForm->GetSystemWindow(), k.keyCode, false, k.modifiers);
      ASSERT_TRUE(h.Settle());
      typed += k.character;
      const Codes codes = CodesOf(k.character);
      std::multiset<int> seen;
      for (int n = 0; n < system.count; ++n) {
        const QwiEventRecord& record = Queued(system, n);
        const bool raw = record.handler == nullptr;
        if (!raw && record.tie != object->tie) continue;
        seen.insert(record.eventCode + (raw ? 1000 : 0));
        EXPECT_EQ(record.arguments[0], codes.host) << "event " << record.eventCode << (raw ? " (raw)" : "");
        EXPECT_EQ(record.arguments[1], codes.internal) << "event " << record.eventCode << (raw ? " (raw)" : "");
      }
      EXPECT_EQ(seen, (std::multiset<int>{kOnKeyDown, kOnKeyUp, kOnKeyPress, 1000 + kOnKeyDown, 1000 + kOnKeyUp}));
    }
    Drain(system);
    system.queueMask = queueMask;
    // A text control has typed them as they are.
    if (className == "Edit" || className == "RichEdit" || className == "Document") {
      std::vector<uint8_t> result(4096);
      ASSERT_EQ(object->Get(0, result.data(), int64_t(result.size())), 0);
      std::string text;
      ASSERT_EQ(XArrayGetRawText(result.data(), result.size(), text, 4096), 0);
      EXPECT_EQ(text, HostTextToInternal(typed));
    }
    ASSERT_TRUE(Type("'" + form + "' ⎕WI 'Delete'"));
  }
  // The classes whose controls take the keys are all here.
  for (const char* className : {"Form", "Dialog", "Document", "Edit", "RichEdit", "List", "Selector", "Grid", "Tree"})
    EXPECT_TRUE(tested.count(className)) << className << " was not tested";
}

}  // namespace
}  // namespace zelk::testing
