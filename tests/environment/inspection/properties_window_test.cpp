// The properties window: the description of names gathered from the task's
// workspace, the window sized to it and kept on the screen, and its going
// at a key, a click or a switch to another window.
#include "environment/inspection/properties_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "app/app_test_support.h"
#include "components/base/text_clipboard.h"
#include "components/model/timer_screen_mouse.h"
#include "components/text/apl_rich_edit.h"
#include "environment/fake_inspector.h"
#include "host/exchange/host_text.h"

namespace zelk::testing {
namespace {

// UTF-8 text in host characters.
std::string HostStringOf(const std::string& utf8) {
  std::string host;
  for (size_t at = 0; at < utf8.size();) {
    size_t used = 0;
    host.push_back(char(HostCharacterOfUnicode(DecodeUtf8(std::string_view(utf8).substr(at), used))));
    at += std::max<size_t>(used, 1);
  }
  return host;
}

bool Alive(TForm* form) {
  const auto& forms = TForm::AllForms();
  return std::find(forms.begin(), forms.end(), form) != forms.end();
}

// The integer scalar 5 as an exchange array.
std::vector<uint8_t> FiveAsExchangeArray() {
  const uint32_t words[] = {0, 16, 7, 5};
  std::vector<uint8_t> bytes(sizeof words);
  std::memcpy(bytes.data(), words, sizeof words);
  return bytes;
}

class PropertiesWindows : public ::testing::Test {
 public:
  void SetUp() override {
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
    FakeInspector::Entry variable{1, 3};
    variable.value = FiveAsExchangeArray();
    fake.names["X"] = variable;
    FakeInspector::Entry function{2, 2};
    function.definition.text = "Z←A PLUS B;T\r" + std::string(1, char(InternalToHostChar(28))) + " Adds\rZ←A+B";
    function.definition.year = 1999;
    function.definition.month = 2;
    function.definition.day = 3;
    function.definition.hour = 13;
    function.definition.minute = 5;
    function.definition.second = 9;
    fake.names["PLUS"] = function;
    FakeInspector::Entry external{3, 1};
    external.flags = 32;
    external.declaration = "I4←libc.abs(I4)";
    fake.names["ABS"] = external;
  }
  TAPLPropertiesWindow* Open(const std::string& name, int nameClass, int32_t left = 100, int32_t top = 100) {
    auto* window = new TAPLPropertiesWindow(h.Session());
    const std::string internal = HostToInternalString(name);
    window->ShowProperties(fake, name, fake.LookupSymbol(internal), nameClass, left, top);
    window->Show();
    return window;
  }
  AppHarness h;
  FakeInspector fake;
};

TEST_F(PropertiesWindows, DescribeNamesOfTheWorkspace) {
  TAPLPropertiesWindow* variable = Open("X", 3);
  EXPECT_EQ(variable->TextPane().CopyText(),
            "X Variable: Integer scalar \r5  \r1 element, total size 16 bytes");
  variable->Release();

  TAPLPropertiesWindow* function = Open("PLUS", 2);
  EXPECT_EQ(function->TextPane().CopyText(),
            "Z←A PLUS B: Dyadic function\rAdds\rLast saved 1999-02-03 13:05:09");
  function->Release();

  TAPLPropertiesWindow* external = Open("ABS", 1);
  EXPECT_EQ(external->TextPane().CopyText(), "ABS External Monadic function\rI4←libc.abs(I4)");
  external->Release();

  TAPLPropertiesWindow* undefined = Open("NOSUCH", 15);
  EXPECT_EQ(undefined->TextPane().CopyText(), "NOSUCH Undefined");
  undefined->Release();
}

TEST_F(PropertiesWindows, KeptOnTheScreenAndGoneAtAKeyOrAClick) {
  TAPLPropertiesWindow* window = Open("X", 3, 100, 120);
  EXPECT_EQ(window->GetLeft(), 100);
  EXPECT_EQ(window->GetTop(), 120);
  EXPECT_GT(window->GetWidth(), 2 * TAPLPropertiesWindow::kMargin);

  // Near the right and bottom edges: moved in, 20 pixels clear.
  const int32_t right = Screen ? Screen->GetWidth() : TAPLPropertiesWindow::kFallbackScreenWidth;
  const int32_t bottom = Screen ? Screen->GetHeight() : TAPLPropertiesWindow::kFallbackScreenHeight;
  TAPLPropertiesWindow* edge = Open("X", 3, right - 10, bottom - 10);
  EXPECT_EQ(edge->GetLeft(), right - edge->GetWidth() - 20);
  EXPECT_EQ(edge->GetTop(), bottom - edge->GetHeight() - 20);

  // A key in the description: hidden at once, freed by the main loop.
  char key = 'a';
  window->TextPane().OnKeyPress.Fire(&window->TextPane(), key);
  EXPECT_EQ(key, 0);
  EXPECT_FALSE(window->IsVisible());
  ASSERT_TRUE(h.RunUntil([&] { return !Alive(window); }, 5));

  // A click.
  edge->TextPane().OnMouseDown.Fire(&edge->TextPane(), 0, 0, 1, 1);
  ASSERT_TRUE(h.RunUntil([&] { return !Alive(edge); }, 5));
}

// The window opens large enough for its lines: none of them is broken and
// the whole text lies inside it.  A system name's line of help is among
// them.
TEST_F(PropertiesWindows, OpenLargeEnoughForTheirLines) {
  h.frontEnd.findHelpTopic = [](const std::string& word, std::string* description, std::string* topic) {
    if (word != HostStringOf("⎕CHART")) return false;
    *description = "Chart of an array, shown in a window of its own";
    *topic = "chart";
    return true;
  };
  struct Case {
    std::string name;
    int nameClass;
    int lines;
  };
  const Case cases[] = {{"X", 3, 3}, {"PLUS", 2, 3}, {"ABS", 1, 2}, {HostStringOf("⎕CHART"), 9, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TAPLPropertiesWindow* window = Open(c.name, c.nameClass);
    MRichEdit& pane = window->TextPane();
    const std::string text = pane.CopyText();
    EXPECT_EQ(int(std::count(text.begin(), text.end(), '\r')) + 1, c.lines) << text;
    EXPECT_EQ(pane.GetLineCount(), c.lines) << text;
    EXPECT_GE(pane.GetFrameWidth(), pane.GetImageWidth());
    EXPECT_GE(pane.GetFrameHeight(), pane.GetImageHeight());
    EXPECT_GE(window->GetClientWidth(), pane.GetImageWidth());
    EXPECT_GE(window->GetClientHeight(), pane.GetImageHeight());
    window->Release();
  }
}

}  // namespace
}  // namespace zelk::testing
