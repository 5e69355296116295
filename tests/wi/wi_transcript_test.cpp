// Transcripts of the window application: every tests/wi/transcripts/*.wisession
// is typed into the headless application's session, line by line, and the
// session's text from the first typed line on is compared byte for byte
// with the file.
//
// The format is the terminal's: a line beginning with six blanks is typed
// (the application waits until the task asks for the next line), every
// other line is output expected; an output line that looks like a typed
// one (an error's echo of its line) is written with a backslash in front.  Lines beginning with » are steps of the
// test, not part of the transcript:
//   » nowait          the next typed line is posted without waiting for
//                     the task to ask again (a program that waits in ⎕WE)
//   » await           waits until the task asks for a line
//   » close PATH      the close box of the window object PATH is clicked
//   » click PATH      the control of the object PATH is clicked with the mouse
//   » click PATH Y X  the same at Y X pixels from the control's top left
//   » drag PATH Y1 X1 Y2 X2
//                     the mouse is pressed at Y1 X1 of the control, moved
//                     to Y2 X2 and released there
//   » settle          turns the loop until no event waits
//   » gone PATH       the object PATH no longer exists (else the test fails)
//   » exists PATH     the object PATH exists now, before the loop turns again
//   » enabled PATH    the window of the object PATH takes input (PATH
//   » disabled PATH   "session": the session window), or does not
//   » interrupt       Ctrl+. is pressed in the front window
//   » type PATH TEXT  the window of the object PATH comes to the front and
//                     the text is typed into it, a key press per character
//   » choose PATH     the menu item of the Menu object PATH is chosen in
//                     its window's menu bar (the command the bar sends)
//   » shortcut PATH C the window of the object PATH comes to the front and
//                     Ctrl with the letter C is pressed there
//   » answer N        message boxes from now on answer N (1 OK ... 7 No)
//   » box TEXT        the oldest message box not yet checked read
//                     "caption: text" (else the test fails); a box
//                     still not read when the transcript ends fails it
//   » dialog [NAME]   the next open, save or folder dialog that runs is
//                     answered while it runs (its modal loop turns the
//                     event loop's timers): NAME typed in its name field
//                     and confirmed, or, without NAME, cancelled
//   » itemdialog ACTS the next item dialog, once shown, is answered by the
//                     acts, separated by ";": "click N" clicks item N,
//                     "type N TEXT" clicks into item N and types the
//                     text (small letters by their keys, any other
//                     character as the window system gives a character
//                     typed), "key return" presses Return
//   » cursor V H      the cursor shown is a program's bitmap cursor whose
//                     hot spot is V H
//   » snap NAME PATH  the window of the object PATH, brought to the front,
//                     matches the golden
//                     tests/components/goldens/NAME.png (make goldens)
//   » clipboard TEXT  the clipboard holds TEXT (UTF-8) as Unicode text
//   » without image   from here to the end, the image library is missing
//   » without movies  from here to the end, the media library's movie
//                     services are missing (its plug-ins not installed)
// On a mismatch the session as it ran is written, with the steps in their
// places, to build/transcript-mismatches/NAME.wisession: compare it, check
// every answer against what the objects should do, and copy it over.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/app_test_support.h"
#include "components/application/menus.h"
#include "components/dialogs/file_dialog_form.h"
#include "components/dialogs/file_dialogs.h"
#include "components/model/control.h"
#include "components/model/form.h"
#include "components/window_test_support.h"
#include "host/exchange/char_translation.h"
#include "platform/framework/window.h"
#include "platform/os/clipboard.h"
#include "platform/os/cursor.h"
#include "platform/os/event.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "wi/forms/qwi_menus.h"
#include "wi/hostcalls/host_call_services.h"
#include "wi/hostcalls/item_dialog.h"
#include "wi/media/magick_wand.h"
#include "wi/media/qwi_movie.h"
#include "wi/tasks/qwi_factory.h"
#include "wi/tasks/qwi_task_port.h"

namespace zelk::testing {
namespace {

const std::string kPrompt = "      ";
const std::string kStep = "»";

std::filesystem::path TranscriptFolder() {
  return std::filesystem::path(ZELK_TESTS_DIR) / "wi" / "transcripts";
}

std::vector<std::string> TranscriptNames() {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(TranscriptFolder())) {
    if (entry.path().extension() == ".wisession") names.push_back(entry.path().stem().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// The key code of a small letter; false for any other character.
bool KeyCodeOfLetter(char c, uint8_t& code) {
  static const uint8_t kLetters[26] = {
      os::keycode::kA, os::keycode::kB, os::keycode::kC, os::keycode::kD, os::keycode::kE,
      os::keycode::kF, os::keycode::kG, os::keycode::kH, os::keycode::kI, os::keycode::kJ,
      os::keycode::kK, os::keycode::kL, os::keycode::kM, os::keycode::kN, os::keycode::kO,
      os::keycode::kP, os::keycode::kQ, os::keycode::kR, os::keycode::kS, os::keycode::kT,
      os::keycode::kU, os::keycode::kV, os::keycode::kW, os::keycode::kX, os::keycode::kY,
      os::keycode::kZ};
  if (c < 'a' || c > 'z') return false;
  code = kLetters[c - 'a'];
  return true;
}

// Queues the events of an item dialog's answer (see the itemdialog step):
// the dialog's modal run then takes them as the user's.
void AnswerItemDialog(const ItemDialogView& view, const std::string& acts) {
  os::Window* window = view.form->GetSystemWindow();
  const auto clickItem = [&](size_t item) {
    ASSERT_TRUE(item >= 1 && item <= view.items.size() && view.items[item - 1] != nullptr) << acts;
    LPane* pane = view.items[item - 1]->GetPane();
    ASSERT_NE(pane, nullptr) << acts;
    const os::Rect r = pane->CalcPortFrameRect();
    const os::Point p{r.left + r.Width() / 2, r.top + r.Height() / 2};
    for (os::EventKind kind :
         {os::EventKind::MouseMoved, os::EventKind::MouseDown, os::EventKind::MouseUp})
      os::InjectSystemMouse(window, kind, p);
  };
  std::istringstream list(acts);
  std::string act;
  while (std::getline(list, act, ';')) {
    std::istringstream words(act);
    std::string verb;
    words >> verb;
    size_t item = 0;
    if (verb == "click" && words >> item) {
      clickItem(item);
    } else if (verb == "type" && words >> item) {
      std::string text;
      words >> text;
      clickItem(item);
      for (size_t at = 0; at < text.size();) {
        // One UTF-8 character: its lead byte and continuation bytes.
        size_t length = 1;
        while (at + length < text.size() && (uint8_t(text[at + length]) & 0xC0) == 0x80) ++length;
        const std::string character = text.substr(at, length);
        at += length;
        uint8_t code = 0;
        if (character.size() == 1 && KeyCodeOfLetter(character[0], code)) {
          os::InjectSystemKey(window, code, true, 0, character);
          os::InjectSystemKey(window, code, false, 0);
        } else {
          os::InjectSystemText(window, character);
        }
      }
    } else if (verb == "key") {
      os::Event event;
      event.kind = os::EventKind::KeyDown;
      event.window = window;
      event.key_code = os::keycode::kReturn;
      event.char_code = 13;
      os::PostEvent(event);
      event.kind = os::EventKind::KeyUp;
      os::PostEvent(event);
    } else {
      FAIL() << "unknown item dialog act: " << act;
    }
  }
}

class WindowTranscript : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    InstallWindowingObjects(h.frontEnd);
    ASSERT_TRUE(h.Start());
    ASSERT_TRUE(h.SessionReady());
  }

  APLTask* Task() { return h.frontEnd.FirstShell()->task; }

  // The object of a dotted path written in UTF-8 (ASCII names).
  QwiObj* Find(const std::string& path) {
    auto* port = dynamic_cast<QwiTaskPort*>(Task()->windowing.get());
    if (port == nullptr) return nullptr;
    const std::string internal = HostToInternalString(path);
    const size_t dot = internal.find('.');
    const std::string first = internal.substr(0, dot);
    const std::string rest = dot == std::string::npos ? "" : internal.substr(dot + 1);
    return QwiFindObjectIn(&port->System(), first, rest);
  }

  // The pointer moved to the middle of a control, pressed and released
  // there, as the window system reports it.
  void Click(TControl* control) {
    LPane* pane = control->GetPane();
    LWindow* window = pane ? pane->GetWindow() : nullptr;
    ASSERT_NE(window, nullptr);
    const os::Rect r = pane->CalcPortFrameRect();
    const os::Point p{r.left + r.Width() / 2, r.top + r.Height() / 2};
    for (os::EventKind kind :
         {os::EventKind::MouseMoved, os::EventKind::MouseDown, os::EventKind::MouseUp})
      os::InjectSystemMouse(window->GetSystemWindow(), kind, p);
    ASSERT_TRUE(h.Settle());
  }

  // The pointer pressed at a point of a control, moved to another and
  // released there (the points from the control's top left).
  void Drag(TControl* control, os::Point from, os::Point to) {
    LPane* pane = control->GetPane();
    LWindow* window = pane ? pane->GetWindow() : nullptr;
    ASSERT_NE(window, nullptr);
    const os::Rect r = pane->CalcPortFrameRect();
    const os::Point start{r.left + from.h, r.top + from.v}, end{r.left + to.h, r.top + to.v};
    const os::Point middle{(start.h + end.h) / 2, (start.v + end.v) / 2};
    os::InjectSystemMouse(window->GetSystemWindow(), os::EventKind::MouseMoved, start);
    os::InjectSystemMouse(window->GetSystemWindow(), os::EventKind::MouseDown, start);
    os::InjectSystemMouse(window->GetSystemWindow(), os::EventKind::MouseMoved, middle);
    os::InjectSystemMouse(window->GetSystemWindow(), os::EventKind::MouseMoved, end);
    os::InjectSystemMouse(window->GetSystemWindow(), os::EventKind::MouseUp, end);
    ASSERT_TRUE(h.Settle());
  }

  // Runs a step line; a failure is reported at the step.
  void Step(const std::string& step, bool& nowait) {
    std::istringstream words(step);
    std::string verb, path;
    words >> verb >> path;
    if (verb == "nowait") {
      nowait = true;
    } else if (verb == "await") {
      ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); })) << step;
    } else if (verb == "settle") {
      ASSERT_TRUE(h.Settle()) << step;
    } else if (verb == "close") {
      QwiObj* object = Find(path);
      ASSERT_NE(object, nullptr) << step;
      auto* form = dynamic_cast<TForm*>(object->nativeControl);
      ASSERT_NE(form, nullptr) << step;
      form->ClickInGoAway(os::Event{});
    } else if (verb == "click") {
      QwiObj* object = Find(path);
      ASSERT_NE(object, nullptr) << step;
      auto* control = dynamic_cast<TControl*>(object->nativeControl);
      ASSERT_NE(control, nullptr) << step;
      int32_t y = 0, x = 0;
      if (words >> y >> x) {
        Drag(control, {x, y}, {x, y});
      } else {
        Click(control);
      }
    } else if (verb == "drag") {
      QwiObj* object = Find(path);
      ASSERT_NE(object, nullptr) << step;
      auto* control = dynamic_cast<TControl*>(object->nativeControl);
      ASSERT_NE(control, nullptr) << step;
      int32_t y1 = 0, x1 = 0, y2 = 0, x2 = 0;
      ASSERT_TRUE(words >> y1 >> x1 >> y2 >> x2) << step;
      Drag(control, {x1, y1}, {x2, y2});
    } else if (verb == "enabled" || verb == "disabled") {
      LWindow* window = nullptr;
      if (path == "session") {
        window = h.SessionWindow();
      } else if (QwiObj* object = Find(path)) {
        window = dynamic_cast<TForm*>(object->nativeControl);
      }
      ASSERT_NE(window, nullptr) << step;
      const bool wanted = verb == "enabled";
      ASSERT_TRUE(h.RunUntil([&] { return window->IsEnabled() == wanted; })) << step;
    } else if (verb == "interrupt") {
      LWindow* front = nullptr;
      for (LWindow* window : LWindow::AllWindows()) {
        if (window->IsVisible()) {
          front = window;
          break;
        }
      }
      ASSERT_NE(front, nullptr) << step;
      PostKeyTo(front->GetSystemWindow(), os::keycode::kPeriod, os::modifier::kCommand);
      ASSERT_TRUE(h.Settle()) << step;
    } else if (verb == "type") {
      std::string text;
      std::getline(words, text);
      if (!text.empty() && text[0] == ' ') text.erase(0, 1);
      QwiObj* object = Find(path);
      ASSERT_NE(object, nullptr) << step;
      auto* form = dynamic_cast<TForm*>(object->nativeControl);
      ASSERT_NE(form, nullptr) << step;
      form->Select();
      ASSERT_TRUE(h.Settle()) << step;
      for (char c : text) {
        uint8_t code = 0;
        ASSERT_TRUE(KeyCodeOfLetter(c, code)) << "letters only: " << step;
        os::Event event;
        event.kind = os::EventKind::KeyDown;
        event.window = form->GetSystemWindow();
        event.key_code = code;
        event.char_code = uint8_t(c);
        // As the event layer gives a key that types: its text with it.
        event.text = std::string(1, c);
        os::PostEvent(event);
        event.text.clear();
        event.kind = os::EventKind::KeyUp;
        os::PostEvent(event);
      }
      ASSERT_TRUE(h.Settle()) << step;
    } else if (verb == "snap") {
      std::string target;
      words >> target;
      QwiObj* object = Find(target);
      ASSERT_NE(object, nullptr) << step;
      auto* form = dynamic_cast<TForm*>(object->nativeControl);
      ASSERT_NE(form, nullptr) << step;
      // As the user sees it in front.
      form->Select();
      ASSERT_TRUE(h.Settle()) << step;
      EXPECT_TRUE(WindowMatchesGolden(*form, path)) << step;
    } else if (verb == "choose") {
      auto* menu = dynamic_cast<QwiMenu*>(Find(path));
      ASSERT_TRUE(menu != nullptr && menu->item != nullptr) << step;
      TMainMenu* bar = menu->item->FindOwnerMenu();
      ASSERT_NE(bar, nullptr) << step;
      TForm* form = nullptr;
      for (TForm* f : TForm::AllForms()) {
        if (f->GetMenu() == bar) form = f;
      }
      ASSERT_NE(form, nullptr) << step;
      form->ObeyCommand(menu->item->Command, nullptr);
      ASSERT_TRUE(h.Settle()) << step;
    } else if (verb == "shortcut") {
      std::string letter;
      words >> letter;
      QwiObj* object = Find(path);
      ASSERT_NE(object, nullptr) << step;
      auto* form = dynamic_cast<TForm*>(object->nativeControl);
      ASSERT_NE(form, nullptr) << step;
      uint8_t code = 0;
      ASSERT_TRUE(letter.size() == 1 && KeyCodeOfLetter(letter[0], code)) << step;
      form->Select();
      ASSERT_TRUE(h.Settle()) << step;
      os::Event event;
      event.kind = os::EventKind::KeyDown;
      event.window = form->GetSystemWindow();
      event.key_code = code;
      event.char_code = uint8_t(letter[0]);
      event.modifiers = os::modifier::kCommand;
      os::PostEvent(event);
      ASSERT_TRUE(h.Settle()) << step;
    } else if (verb == "itemdialog") {
      std::string acts;
      std::getline(words, acts);
      acts = path + acts;
      SetItemDialogShownHook([this, acts](const ItemDialogView& view) {
        SetItemDialogShownHook({});
        AnswerItemDialog(view, acts);
        WatchItemDialog(view.form, acts);
      });
    } else if (verb == "cursor") {
      int32_t h = 0;
      const int32_t v = std::stoi(path);
      ASSERT_TRUE(words >> h) << step;
      const os::Cursor* cursor = os::CurrentCursor();
      ASSERT_NE(cursor, nullptr) << step;
      EXPECT_FALSE(cursor->IsStandard()) << step;
      EXPECT_EQ(cursor->HotSpot().v, v) << step;
      EXPECT_EQ(cursor->HotSpot().h, h) << step;
    } else if (verb == "answer") {
      h.boxAnswer = std::stoi(path);
    } else if (verb == "dialog") {
      AnswerNextDialog(path);
    } else if (verb == "box") {
      std::string text;
      std::getline(words, text);
      text = path + text;
      // A box nobody waits for comes up once the request is over.
      ASSERT_TRUE(h.RunUntil([&] { return !h.boxes.empty(); }, 5)) << step;
      EXPECT_EQ(h.boxes.front(), text) << step;
      h.boxes.erase(h.boxes.begin());
    } else if (verb == "clipboard") {
      std::string text;
      std::getline(words, text);
      os::ClearClipboard();
      os::PutClipboardFlavor(os::kFlavorUnicode, os::Utf16FromUtf8(path + text));
    } else if (verb == "without" && path == "image") {
      MagickWandLoader& library = MagickWandLibrary();
      if (imageLibraryNames_.empty()) imageLibraryNames_ = library.Names();
      library.Forget();
      library.SetNames({"/nonexistent/libMagickWand-6.Q16.so.6"});
    } else if (verb == "without" && path == "movies") {
      QwiSetMovieServicesCheck([](std::string& why) {
        why = "GStreamer's plug-in \"playbin\" is missing (install the GStreamer base plug-ins)";
        return false;
      });
    } else if (verb == "exists") {
      ASSERT_NE(Find(path), nullptr) << step;
    } else if (verb == "gone") {
      ASSERT_TRUE(h.RunUntil([&] { return Find(path) == nullptr; })) << step << "\n" << h.SessionText();
    } else {
      FAIL() << "unknown step: " << step;
    }
  }

  // A timer of the event loop, which turns inside a dialog's modal loop
  // as well, answers the file dialog once it runs.
  void AnswerNextDialog(const std::string& name) {
    if (dialogTimer_) os::CancelTimer(dialogTimer_);
    dialogTimer_ = os::AddTimer(10, 10, [this, name] {
      TFileDialogForm* dialog = RunningFileDialog();
      if (dialog == nullptr || !dialog->IsVisible()) return;
      os::CancelTimer(dialogTimer_);
      dialogTimer_ = 0;
      if (name.empty()) {
        dialog->Cancel();
      } else {
        dialog->SetName(name);
        dialog->Confirm();
      }
    });
  }

  // A dialog that its acts leave open would hold the test in its modal
  // run: after a time-out the test fails and the dialog ends (the modal
  // loop turns the timers).
  void WatchItemDialog(TForm* form, const std::string& acts) {
    if (itemDialogTimer_) os::CancelTimer(itemDialogTimer_);
    itemDialogTimer_ = os::AddTimer(kItemDialogTimeOut, 0, [this, form, acts] {
      itemDialogTimer_ = 0;
      const auto& forms = TForm::AllForms();
      if (std::find(forms.begin(), forms.end(), form) == forms.end() || !form->Modal) return;
      ADD_FAILURE() << "the item dialog is still open after its acts: " << acts;
      form->ModalResult = -1;
    });
  }

  void TearDown() override {
    if (dialogTimer_) os::CancelTimer(dialogTimer_);
    if (itemDialogTimer_) os::CancelTimer(itemDialogTimer_);
    SetItemDialogShownHook({});
    // What a "without" step took away comes back for the next transcript.
    if (!imageLibraryNames_.empty()) {
      MagickWandLibrary().Forget();
      MagickWandLibrary().SetNames(imageLibraryNames_);
    }
    QwiSetMovieServicesCheck({});
  }

  static constexpr uint32_t kItemDialogTimeOut = 20000;

  AppHarness h;
  std::vector<std::string> imageLibraryNames_;
  uint64_t dialogTimer_ = 0;
  uint64_t itemDialogTimer_ = 0;
};

TEST_P(WindowTranscript, MatchesTheSession) {
  std::ifstream file(TranscriptFolder() / (GetParam() + ".wisession"));
  ASSERT_TRUE(file.good()) << GetParam();
  // The session's text up to the prompt the first typed line stands on.
  const std::string before = h.SessionText();
  ASSERT_TRUE(before.ends_with(kPrompt + "\n")) << before;
  const size_t start = before.size() - kPrompt.size() - 1;

  std::string expected;
  // The steps before each typed line, for the transcript written on a
  // mismatch.
  std::vector<std::pair<std::string, std::vector<std::string>>> typedLines;
  std::vector<std::string> steps;
  bool nowait = false;
  std::string line;
  while (std::getline(file, line)) {
    if (line.starts_with(kStep)) {
      std::string step = line.substr(kStep.size());
      while (!step.empty() && step[0] == ' ') step.erase(0, 1);
      steps.push_back(line);
      Step(step, nowait);
      if (::testing::Test::HasFatalFailure()) return;
      continue;
    }
    if (line.starts_with("\\")) {
      expected += line.substr(1) + "\n";
      continue;
    }
    expected += line + "\n";
    if (!line.starts_with(kPrompt)) continue;
    const std::string typed = line.substr(kPrompt.size());
    typedLines.emplace_back(line, std::move(steps));
    steps.clear();
    // The user comes back to the session from the program's windows.
    ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput() || nowait; })) << line;
    h.SessionWindow()->Select();
    if (nowait) {
      ASSERT_TRUE(h.PostLine(typed)) << line;
      ASSERT_TRUE(h.RunUntil([&] { return !h.AwaitingInput(); })) << line;
      nowait = false;
    } else {
      ASSERT_TRUE(h.TypeLine(typed)) << "no prompt after: " << line << "\n" << h.SessionText();
    }
  }
  ASSERT_TRUE(h.RunUntil([&] { return h.AwaitingInput(); }));
  // Every box that came up is one the transcript reads: a box nobody
  // expected would hold the user (and grey the session's menus).
  h.Settle(5);
  for (const std::string& box : h.boxes) ADD_FAILURE() << GetParam() << ": a box not read: " << box;
  std::string shown = h.SessionText().substr(start);
  // The prompt the session ends on is not part of the transcript.
  if (shown.ends_with(kPrompt + "\n")) shown.erase(shown.size() - kPrompt.size() - 1);
  EXPECT_EQ(shown, expected) << GetParam();
  if (shown == expected) return;
  // The run's transcript: each typed line is the first line after the one
  // before it that reads so; the steps go back in front of it.
  std::istringstream lines(shown);
  std::string written;
  size_t next = 0;
  while (std::getline(lines, line)) {
    if (next < typedLines.size() && line == typedLines[next].first) {
      for (const std::string& step : typedLines[next].second) written += step + "\n";
      ++next;
    } else if (line.starts_with(kPrompt)) {
      written += "\\";
    }
    written += line + "\n";
  }
  for (const std::string& step : steps) written += step + "\n";
  const std::filesystem::path folder =
      std::filesystem::path(ZELK_GOLDEN_OUT).parent_path() / "transcript-mismatches";
  std::filesystem::create_directories(folder);
  std::ofstream(folder / (GetParam() + ".wisession")) << written;
}

INSTANTIATE_TEST_SUITE_P(Transcripts, WindowTranscript, ::testing::ValuesIn(TranscriptNames()),
                         [](const ::testing::TestParamInfo<std::string>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!std::isalnum(uint8_t(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
}  // namespace zelk::testing
