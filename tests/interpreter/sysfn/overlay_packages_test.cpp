// Damaged overlay packages: each field a package's reader relies on, made
// wrong, is refused with DOMAIN ERROR before anything is defined, and the
// workspace stays sound.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "interpreter/engine/header.h"
#include "interpreter/engine/heap.h"
#include "interpreter/engine/image.h"
#include "interpreter/engine/scripted_session.h"
#include "interpreter/engine/symbols.h"
#include "interpreter/engine/workspace_check.h"
#include "interpreter/engine/workspace_startup.h"
#include "interpreter/vocabulary/vocabulary.h"
#include "terminal/utf8_text.h"

namespace zelk {
namespace {

using Damage = std::function<void(Workspace&, uint32_t package)>;

// Packs X (a variable), F (a function) and LONGNAME, expunges them and
// defines ZZ so that the records differ, damages the package, then unpacks
// it and asks for each name's class.
class DamagingSession : public test::ScriptedSession {
 public:
  explicit DamagingSession(Damage damage) : damage_(std::move(damage)) {}
  bool ReadTaskLine(std::string& line) override {
    if (++reads_ == kDamageBeforeRead) Apply();
    return ScriptedSession::ReadTaskLine(line);
  }

 private:
  static constexpr int kDamageBeforeRead = 9;
  void Apply() {
    ws->setU32(symhdr::kNameBuffer, 0);
    ws->setU8(symhdr::kNameBuffer, 112);  // P
    uint32_t freeRecord = 0, position = 0;
    ASSERT_EQ(LookupSymbol(*ws, &freeRecord, &position, 1), 0);
    damage_(*ws, ws->u32(hdr::kFixedRecords + position + symrec::kValue));
  }
  Damage damage_;
  int reads_ = 0;
};

std::string Unpack(const Damage& damage) {
  DamagingSession session(damage);
  for (const char* line : {"X←1 2 3", "∇Z←F Y", "Z←Y+1", "∇", "LONGNAME←'abc'",
                           "P←0 ⎕OV 3 8⍴'X       F       LONGNAME'", "⎕EX 3 8⍴'X       F       LONGNAME'",
                           "ZZ←⍳4",
                           "1 ⎕OV P", "⎕NC 3 8⍴'X       F       LONGNAME'"})
    session.lines.push_back(Utf8LineToInternal(line));
  Workspace ws(1 << 20, InterpreterVocabulary());
  session.ws = &ws;
  ws.services = &session;
  ws.heapCheck = true;
  RunInterpreterTask(ws, TaskStartSettings{});
  ws.services = nullptr;
  EXPECT_EQ(VerifyHeap(ws), "");
  const std::string transcript = test::TranscriptOf(session.output);
  return transcript.substr(transcript.find("      1 ⎕OV P"));
}

uint32_t Word(Workspace& ws, uint32_t at) { return ws.u32(at); }

TEST(OverlayPackage, AnUndamagedPackageDefinesEverything) {
  EXPECT_EQ(Unpack([](Workspace&, uint32_t) {}),
            "      1 ⎕OV P\nX       \nF       \nLONGNAME\n"
            "      ⎕NC 3 8⍴'X       F       LONGNAME'\n2 3 2\n      ");
}

TEST(OverlayPackage, ADamagedFieldIsRefusedBeforeAnythingIsDefined) {
  // Offsets: 20 record count, 24 contents length, 28 entries; the first
  // record at 88 (its distance word, its size word at 92).
  const struct {
    const char* what;
    Damage damage;
  } cases[] = {
      {"more records", [](Workspace& ws, uint32_t p) { ws.setU32(p + 20, Word(ws, p + 20) + 1); }},
      {"contents past the object", [](Workspace& ws, uint32_t p) { ws.setU32(p + 24, Word(ws, p + 4) + 4); }},
      {"contents cut", [](Workspace& ws, uint32_t p) { ws.setU32(p + 24, Word(ws, p + 24) - 8); }},
      {"more entries", [](Workspace& ws, uint32_t p) { ws.setU32(p + 28, Word(ws, p + 28) + 1); }},
      {"a huge entry count", [](Workspace& ws, uint32_t p) { ws.setU32(p + 28, 0x7FFFFFFF); }},
      {"a positive distance", [](Workspace& ws, uint32_t p) { ws.setU32(p + 88, 8); }},
      {"a distance off the list", [](Workspace& ws, uint32_t p) { ws.setU32(p + 88, uint32_t(-800)); }},
      {"a distance off an entry", [](Workspace& ws, uint32_t p) { ws.setU32(p + 88, uint32_t(-12)); }},
      {"a record longer than the package",
       [](Workspace& ws, uint32_t p) { ws.setU32(p + 92, Word(ws, p + 92) + 0x10000); }},
      {"a record of odd length", [](Workspace& ws, uint32_t p) { ws.setU32(p + 92, Word(ws, p + 92) + 2); }},
      {"a variable's shape", [](Workspace& ws, uint32_t p) { ws.setU32(p + 100, 1000); }},
      {"a variable's type", [](Workspace& ws, uint32_t p) { ws.setU8(p + 96, 13); }},
      {"the end mark", [](Workspace& ws, uint32_t p) {
         const uint32_t end = Word(ws, p + 24);
         ws.setU32(p + end - 8 * Word(ws, p + 28) - 8, 0);
       }},
      {"a name's length", [](Workspace& ws, uint32_t p) {
         const uint32_t end = Word(ws, p + 24);
         ws.setU8(p + end - 8 + 3, 31);  // the first entry, lying last
       }},
      {"a name that is no name", [](Workspace& ws, uint32_t p) {
         const uint32_t end = Word(ws, p + 24);
         ws.setU8(p + end - 8 + 2, 49);  // X becomes 1
       }},
  };
  for (const auto& c : cases) {
    const std::string transcript = Unpack(c.damage);
    const std::string refused = "      1 ⎕OV P\nDOMAIN ERROR\n";
    EXPECT_EQ(transcript.substr(0, refused.size()), refused) << c.what << "\n" << transcript;
    // Nothing was defined.
    EXPECT_NE(transcript.find("\n0 0 0\n"), std::string::npos) << c.what << "\n" << transcript;
  }
}

}  // namespace
}  // namespace zelk
