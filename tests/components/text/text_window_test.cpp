// The text controls in windows: event scripts of mouse selection and keys
// through the whole road from the system's queue, snapshots of what they
// show, and the drawing of the engine through a recording port.
//
// Script commands added here (positions are pixels in the control):
//   textfont NAME FONT SIZE       the control's text in one style
//   settext NAME "TEXT"           UTF-8, \n a line end; the caret at the end
//   color NAME START COUNT VALUE  a range's colour (0x00BBGGRR)
//   face NAME START COUNT FACE    a range's face bits
//   select NAME START END
//   clickat NAME H V [shift]      press and release there
//   clickon NAME OFFSET [shift]   the same at the left edge of a character
//   doubleon NAME OFFSET / tripleon NAME OFFSET
//   dragon NAME FROM TO           press on one character, move, release on another
//   keycode CODE [shift] [command] [option]   a key by its virtual key code
//   obey NAME COMMAND             the control obeys a command (11 undo ... 16)
//   expect shown NAME "ab[cd]e"   the text with the selection ([..]) or caret (|)
//   expect scrolltop NAME V       the scroll position's top
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "components/base/text_clipboard.h"
#include "components/registry/component_registry.h"
#include "components/text/apl_rich_edit.h"
#include "components/text_test_support.h"
#include "components/window_test_support.h"
#include "host/exchange/host_text.h"
#include "host/resources/resource_store.h"
#include "platform/framework/resource_compiler.h"
#include "platform/gfx/font_catalog.h"
#include "platform/os/clock.h"
#include "platform/os/cursor.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"

namespace zelk::testing {
namespace {

MRichEdit* Text(TForm* form, const std::string& name) {
  auto* control = dynamic_cast<MRichEdit*>(FindControl(form, name));
  EXPECT_TRUE(control) << "no text control " << name;
  return control;
}

// UTF-8 with \n for line ends as host text.
std::string HostTextOf(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size();) {
    if (s[i] == '\\' && i + 1 < s.size() && s[i + 1] == 'n') {
      out += '\r';
      i += 2;
      continue;
    }
    size_t used = 0;
    uint32_t cp = DecodeUtf8(std::string_view(s).substr(i), used);
    out += char(HostCharacterOfUnicode(cp));
    i += used;
  }
  return out;
}

std::string Shown(const MTextEdit& edit) {
  std::string text = edit.TextRange(0, edit.GetTextLength());
  int32_t start, end;
  edit.GetSelection(start, end);
  std::string out;
  for (int32_t i = 0; i <= int32_t(text.size()); ++i) {
    if (start == end && i == start) out += '|';
    if (start != end && i == start) out += '[';
    if (start != end && i == end) out += ']';
    if (i < int32_t(text.size())) out += text[size_t(i)] == '\r' ? std::string("\\n") : std::string(1, text[size_t(i)]);
  }
  return out;
}

os::Point At(TForm* form, const std::string& name, const std::string& h, const std::string& v) {
  MRichEdit* edit = Text(form, name);
  if (!edit) return {};
  os::Rect r = edit->CalcPortFrameRect();
  return {r.left + std::stoi(h), r.top + std::stoi(v)};
}

// The port point one pixel inside the left edge of a character, half way down.
os::Point On(TForm* form, const std::string& name, const std::string& offset) {
  MRichEdit* edit = Text(form, name);
  if (!edit) return {};
  gfx::Rect r;
  edit->GetOffsetRect(std::stoi(offset), r);
  os::Point p{r.left + 1, (r.top + r.bottom) / 2};
  edit->LocalToPortPoint(p);
  return p;
}

uint16_t Modifiers(const std::vector<std::string>& w, size_t from) {
  uint16_t m = 0;
  for (size_t i = from; i < w.size(); ++i) {
    if (w[i] == "shift") m |= os::modifier::kShift;
    if (w[i] == "command") m |= os::modifier::kCommand;
    if (w[i] == "option") m |= os::modifier::kOption;
  }
  return m;
}

void Click(TForm* form, os::Point p, uint16_t modifiers) {
  os::Window* window = form->GetSystemWindow();
  os::InjectSystemMouse(window, os::EventKind::MouseMoved, p, modifiers);
  os::InjectSystemMouse(window, os::EventKind::MouseDown, p, modifiers);
  os::InjectSystemMouse(window, os::EventKind::MouseUp, p, modifiers);
}

void Settle() { Drain(*LApplication::Current()); }

void RegisterTextCommands() {
  RegisterScriptCommand("textfont", [](TForm* form, const std::vector<std::string>& w) {
    if (MRichEdit* edit = Text(form, w[1])) {
      TextTraitsRecord traits;
      traits.fontNumber = int16_t(std::stoi(w[2]));
      traits.size = int16_t(std::stoi(w[3]));
      edit->SetDefaultTraits(traits);
    }
  });
  RegisterScriptCommand("settext", [](TForm* form, const std::vector<std::string>& w) {
    if (MRichEdit* edit = Text(form, w[1])) edit->MTextEdit::SetText(HostTextOf(w[2]).c_str());
  });
  RegisterScriptCommand("color", [](TForm* form, const std::vector<std::string>& w) {
    if (MRichEdit* edit = Text(form, w[1])) {
      edit->SetRangeColor(std::stoi(w[2]), std::stoi(w[3]), int32_t(std::stoul(w[4], nullptr, 0)));
    }
  });
  RegisterScriptCommand("face", [](TForm* form, const std::vector<std::string>& w) {
    if (MRichEdit* edit = Text(form, w[1])) edit->SetRangeFace(std::stoi(w[2]), std::stoi(w[3]), std::stoi(w[4]));
  });
  RegisterScriptCommand("select", [](TForm* form, const std::vector<std::string>& w) {
    if (MRichEdit* edit = Text(form, w[1])) edit->SetSelection(std::stoi(w[2]), std::stoi(w[3]));
  });
  RegisterScriptCommand("clickat", [](TForm* form, const std::vector<std::string>& w) {
    os::AdvanceFakeClock(1000);
    Click(form, At(form, w[1], w[2], w[3]), Modifiers(w, 4));
  });
  RegisterScriptCommand("clickon", [](TForm* form, const std::vector<std::string>& w) {
    os::AdvanceFakeClock(1000);
    Click(form, On(form, w[1], w[2]), Modifiers(w, 3));
  });
  auto multiple = [](int clicks) {
    return [clicks](TForm* form, const std::vector<std::string>& w) {
      os::AdvanceFakeClock(1000);
      os::Point p = On(form, w[1], w[2]);
      for (int i = 0; i < clicks; ++i) {
        Click(form, p, 0);
        Settle();
        os::AdvanceFakeClock(100);
      }
    };
  };
  RegisterScriptCommand("doubleon", multiple(2));
  RegisterScriptCommand("tripleon", multiple(3));
  RegisterScriptCommand("dragon", [](TForm* form, const std::vector<std::string>& w) {
    os::AdvanceFakeClock(1000);
    os::Point from = On(form, w[1], w[2]), to = On(form, w[1], w[3]);
    os::Window* window = form->GetSystemWindow();
    os::InjectSystemMouse(window, os::EventKind::MouseMoved, from);
    os::InjectSystemMouse(window, os::EventKind::MouseDown, from);
    for (int step = 1; step <= 4; ++step) {
      os::Point p{from.h + (to.h - from.h) * step / 4, from.v + (to.v - from.v) * step / 4};
      os::InjectSystemMouse(window, os::EventKind::MouseMoved, p);
    }
    os::InjectSystemMouse(window, os::EventKind::MouseUp, to);
  });
  RegisterScriptCommand("keycode", [](TForm* form, const std::vector<std::string>& w) {
    uint8_t code = uint8_t(std::stoi(w[1], nullptr, 0));
    uint16_t m = Modifiers(w, 2);
    os::InjectSystemKey(form->GetSystemWindow(), code, true, m);
    os::InjectSystemKey(form->GetSystemWindow(), code, false, m);
  });
  RegisterScriptCommand("obey", [](TForm* form, const std::vector<std::string>& w) {
    if (MRichEdit* edit = Text(form, w[1])) edit->ObeyCommand(std::stoi(w[2]), nullptr);
  });
  RegisterScriptCommand("expect shown", [](TForm* form, const std::vector<std::string>& w) {
    if (MRichEdit* edit = Text(form, w[2])) {
      EXPECT_EQ(Shown(*edit), w[3]);
    }
  });
  // The mouse pointer, hidden while the user types.
  RegisterScriptCommand("expect pointer", [](TForm*, const std::vector<std::string>& w) {
    EXPECT_EQ(os::CursorObscured(), w[2] == "hidden");
  });
  RegisterScriptCommand("expect scrolltop", [](TForm* form, const std::vector<std::string>& w) {
    if (MRichEdit* edit = Text(form, w[2])) {
      EXPECT_EQ(edit->GetScrollPosition().v, std::stoi(w[3]));
    }
  });
}

// The window tests' fonts for measuring as for drawing, the text forms and
// the classes and commands above, once.
void StartTextWindows() {
  StartHeadlessWindows();
  static bool started = false;
  if (started) return;
  started = true;
  static gfx::FontCatalog* fonts = new gfx::FontCatalog(ZELK_TESTS_DIR "/components/fonts.conf");
  gfx::FontCatalog::SetShared(fonts);
  LWindow::SetFontCatalog(fonts);
  std::string path = std::string(ZELK_TESTS_DIR) + "/components/text_forms.zr";
  std::ifstream in(path);
  std::string source((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ResourceCompileResult result =
      CompileResourceSource(source, path, ZELK_TESTS_DIR "/components", ResourceStore::Application());
  ASSERT_TRUE(result.ok) << result.error;
  RegisterComponentClasses();
  RegisterTextCommands();
}

class TextEventScripts : public ::testing::TestWithParam<const char*> {};

TEST_P(TextEventScripts, Run) {
  StartTextWindows();
  RunEventScript(std::string(ZELK_TESTS_DIR) + "/components/scripts/" + GetParam() + ".events");
}

INSTANTIATE_TEST_SUITE_P(Text, TextEventScripts,
                         ::testing::Values("text_mouse_selection", "text_keys", "text_line_keys", "text_clipboard",
                                           "text_screens"));

// ----- drawing through a recording port

std::vector<gfx::PictureOp> TextOps(const std::vector<gfx::PictureOp>& ops) {
  std::vector<gfx::PictureOp> texts;
  for (const gfx::PictureOp& op : ops) {
    if (op.kind == gfx::PictureOp::Kind::kText) texts.push_back(op);
  }
  return texts;
}

struct DrawnText {
  std::string chars;
  int32_t h, v;
  int16_t mode;
  bool red;
  friend bool operator==(const DrawnText&, const DrawnText&) = default;
};

std::ostream& operator<<(std::ostream& out, const DrawnText& t) {
  return out << "{\"" << t.chars << "\" " << t.h << "," << t.v << " mode " << t.mode << (t.red ? " red" : "") << "}";
}

std::vector<DrawnText> Texts(const std::vector<gfx::PictureOp>& ops) {
  std::vector<DrawnText> texts;
  for (const gfx::PictureOp& op : TextOps(ops)) {
    texts.push_back({op.chars, op.at.h, op.at.v, op.text.mode, op.fore.red == 0xFFFF && op.fore.green == 0});
  }
  return texts;
}

TEST(TextDrawing, LinesAreDrawnRunByRunAtTheirBaselines) {
  TextFixture f(200, 100);
  f.Set("ab\n\tc");
  f.edit->SetRangeColor(1, 1, 0x0000FF);
  f.edit->StartRecording();
  f.edit->DrawSelf(*f.edit->port);
  std::vector<DrawnText> expected{
      {"a", 0, 12, gfx::srcCopy, false}, {"b", 6, 12, gfx::srcCopy, true},
      {"a", 0, 12, gfx::srcOr, false},  // the overhang of the character before a run
      {" ", 0, 27, gfx::srcCopy, false}, {" ", 6, 27, gfx::srcCopy, false},  // the tab's columns
      {" ", 12, 27, gfx::srcCopy, false}, {" ", 18, 27, gfx::srcCopy, false},
      {"c", 24, 27, gfx::srcCopy, false},
  };
  EXPECT_EQ(Texts(f.edit->TakeOps()), expected);
}

TEST(TextDrawing, ABulletStandsBeforeANumberedParagraph) {
  TextFixture f(200, 100);
  f.Set("ab");
  f.edit->SetParaNumbering(0, 1, 1);
  f.edit->StartRecording();
  f.edit->DrawSelf(*f.edit->port);
  std::vector<DrawnText> texts = Texts(f.edit->TakeOps());
  ASSERT_EQ(texts.size(), 2u);
  // The bullet (U+2022) has no host code: a picture records it as "?".
  EXPECT_EQ(texts[0], (DrawnText{"?", 0, 12, gfx::srcCopy, false}));
  EXPECT_EQ(texts[1], (DrawnText{"ab", 15, 12, gfx::srcCopy, false}));
}

TEST(TextDrawing, TheCaretIsAnXorLineDrawnAndTakenBack) {
  TextFixture f(200, 100);
  f.Set("abc");
  f.edit->SetCaret(1, false);
  f.edit->StartRecording();
  f.edit->ToggleCaret();
  EXPECT_TRUE(f.edit->IsCaretShown());
  f.edit->HideCaret();
  EXPECT_FALSE(f.edit->IsCaretShown());
  std::vector<gfx::PictureOp> ops = f.edit->TakeOps();
  ASSERT_EQ(ops.size(), 2u);
  for (const gfx::PictureOp& op : ops) {
    EXPECT_EQ(op.shape.kind, gfx::ShapeKind::kLine);
    EXPECT_EQ(op.pen.mode, gfx::patXor);
    EXPECT_EQ(op.shape.points, (std::vector<gfx::Point>{{5, 0}, {5, 14}}));
  }
  // Without the keyboard the caret is not drawn.
  LCommander::SwitchTarget(nullptr);
  f.edit->ToggleCaret();
  EXPECT_FALSE(f.edit->IsCaretShown());
  EXPECT_TRUE(f.edit->TakeOps().empty());
}

TEST(TextDrawing, TheSelectionIsToggledByXor) {
  TextFixture f(200, 100);
  f.Set("abcd\nefgh");
  f.edit->StartRecording();
  f.edit->SetSelection(1, 3);
  // Not in an active window: the outline; the highlight colour by XOR.
  std::vector<gfx::PictureOp> ops = f.edit->TakeOps();
  ASSERT_EQ(ops.size(), 1u);
  EXPECT_EQ(ops[0].verb, gfx::Verb::kFrame);
  EXPECT_EQ(ops[0].pen.mode, gfx::RasterOpMode(7));
  EXPECT_EQ(ops[0].shape.region.Bounds(), (gfx::Rect{0, 6, 15, 18}));
  f.edit->SetInvertWhenInactive(true);
  f.edit->SetSelection(2, 7);  // across a line end: two parts
  ops = f.edit->TakeOps();
  ASSERT_FALSE(ops.empty());
  EXPECT_EQ(ops.back().verb, gfx::Verb::kPaint);
  EXPECT_EQ(ops.back().shape.region.Bounds(), (gfx::Rect{0, 0, 30, 200}));
}

TEST(TextDrawing, TypingDrawsOnlyTheLineTyped) {
  TextFixture f(200, 100);
  std::string text;
  for (int i = 0; i < 200; ++i) text += "line " + std::to_string(i) + "\n";
  f.Set(text);
  f.edit->SetCaret(f.edit->GetLineStart(2) + 3, false);
  f.edit->ScrollImageTo(0, 0, false);
  f.edit->StartRecording();
  f.Type("x");
  std::vector<gfx::PictureOp> ops = f.edit->TakeOps();
  ASSERT_FALSE(ops.empty());
  for (const gfx::PictureOp& op : ops) {
    if (op.kind == gfx::PictureOp::Kind::kText) {
      EXPECT_EQ(op.at.v, 2 * 15 + 12) << op.chars;
    } else if (op.shape.kind == gfx::ShapeKind::kRect) {
      EXPECT_GE(op.shape.rect.top, 30);
      EXPECT_LE(op.shape.rect.bottom, 45);
    }
  }
}

}  // namespace
}  // namespace zelk::testing
