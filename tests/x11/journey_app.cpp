// The window application as the user-journey tests run it: zelk-window's
// start-up and run, with a probe that answers the tests' questions about
// what the program shows (its windows, the active one, the one with the
// keyboard focus, the session text, where a menu title or item lies) on a
// socket the test hands over as descriptor ZELK_JOURNEY_PROBE_FD.
//
// The probe is a timer of the main thread: timers run in every wait of the
// event loop, also inside modal dialogs and open menus, so the probe answers
// whatever the program is doing, and it only reads.
//
// Each question is one line; each answer is its length in bytes on a line,
// then the bytes.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/apl_keyboard.h"
#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/application.h"
#include "app/front_end.h"
#include "app/gate_question_box.h"
#include "app/main_form.h"
#include "components/application/application.h"
#include "components/application/message_box.h"
#include "components/application/menus.h"
#include "components/base/text_clipboard.h"
#include "components/controls/menu_track.h"
#include "components/controls/edit.h"
#include "components/controls/page_control.h"
#include "components/controls/simple_edit.h"
#include "components/lists/tree_view.h"
#include "components/text/text_edit.h"
#include "environment/assembly/environment.h"
#include "environment/keyboard/keyboard_layout_window.h"
#include "environment/windows/shell_text.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/files/hangup_signals.h"
#include "host/resources/resource_store.h"
#include "platform/framework/window.h"
#include "platform/os/clock.h"
#include "platform/os/event_loop.h"
#include "platform/os/key_codes.h"
#include "platform/os/window.h"
#include "platform/os/window_system.h"
#include "platform/os/x11_link.h"
#include "wi/net/qwi_browser.h"

namespace zelk {
namespace {

std::string Utf8OfHost(const std::string& host) {
  std::string text = InternalToUtf8(ScreenToInternalString(host));
  for (char& c : text)
    if (c == '\r') c = '\n';
  return text;
}

class Probe {
 public:
  Probe(FrontEnd& frontEnd, int fd) : frontEnd_(frontEnd), fd_(fd) {
    fcntl(fd_, F_SETFL, fcntl(fd_, F_GETFL) | O_NONBLOCK);
    timer_ = os::AddTimer(20, 20, [this] { Poll(); });
  }
  ~Probe() { os::CancelTimer(timer_); }

 private:
  void Poll() {
    NoteActiveWindow();
    char buffer[4096];
    for (;;) {
      const ssize_t n = read(fd_, buffer, sizeof buffer);
      if (n <= 0) break;
      input_.append(buffer, size_t(n));
    }
    for (size_t end; (end = input_.find('\n')) != std::string::npos;) {
      const std::string line = input_.substr(0, end);
      input_.erase(0, end + 1);
      Answer(Respond(line));
    }
  }

  // Counts the changes of the active window as the probe sees them (every
  // 20 ms): windows fighting for the focus change it again and again.
  void NoteActiveWindow() {
    const LWindow* active = nullptr;
    for (LWindow* w : LWindow::AllWindows())
      if (w->IsVisible() && w->IsWindowActive()) active = w;
    if (active != lastActive_) {
      lastActive_ = active;
      ++activeChanges_;
    }
  }

  void Answer(const std::string& text) {
    const std::string message = std::to_string(text.size()) + "\n" + text;
    size_t done = 0;
    while (done < message.size()) {
      const ssize_t n = write(fd_, message.data() + done, message.size() - done);
      if (n > 0) {
        done += size_t(n);
      } else if (n < 0 && errno == EAGAIN) {
        pollfd p{fd_, POLLOUT, 0};
        poll(&p, 1, 1000);
      } else {
        return;
      }
    }
  }

  std::string Respond(const std::string& line) {
    const size_t blank = line.find(' ');
    const std::string verb = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (verb == "ping") return "pong";
    if (verb == "windows") return Windows();
    if (verb == "focus") return FocusTitle();
    if (verb == "session") return SessionText();
    if (verb == "session-of") return SessionTextOf(rest);
    if (verb == "sessionof") return SessionTextTitled(rest);
    if (verb == "changes") return std::to_string(activeChanges_);
    if (verb == "xerrors") return std::to_string(os::X11ErrorCount());
    if (verb == "menu") return MenuTitlePoint(rest);
    if (verb == "item") return MenuItemPoint(rest);
    if (verb == "marks") return MenuMarks();
    if (verb == "submenu") return SubmenuCaptions(rest);
    if (verb == "caretshown") return CaretShown(rest);
    if (verb == "keys") return KeysOf(rest);
    if (verb == "legends") return LegendsOf(rest);
    if (verb == "snap") return Snap(rest);
    if (verb == "store") return Store(rest);
    if (verb == "control") return ControlPoint(rest);
    if (verb == "controlrect") return ControlRect(rest);
    if (verb == "fresh") return FreshDraw(rest);
    if (verb == "titles") return MenuTitles();
    if (verb == "selected") return SelectedText(rest);
    if (verb == "question") return QuestionText();
    if (verb == "boxtext") return BoxText();
    if (verb == "treenode") return TreeNodePoint(rest);
    if (verb == "treeselected") return TreeSelected(rest);
    if (verb == "fields") return FieldsOf(rest);
    if (verb == "target") return TargetText();
    if (verb == "tabs") return TabsOf(rest);
    if (verb == "tab") return TabPoint(rest);
    return "?";
  }

  // One line a window, front to back: title (as the desktop has it, in
  // UTF-8), kind, visible, active, modal, the content's left, top, right,
  // bottom (global), its X window.
  static std::string Windows() {
    std::ostringstream out;
    for (LWindow* w : LWindow::AllWindows()) {
      const os::Window* system = w->GetSystemWindow();
      const os::Rect r = w->GetContentBounds();
      out << system->Title() << '\t' << int(system->Kind()) << '\t' << w->IsVisible() << '\t'
          << w->IsWindowActive() << '\t' << w->IsModalWindow() << '\t' << r.left << ' ' << r.top << ' ' << r.right
          << ' ' << r.bottom << '\t' << system->SystemHandle() << '\n';
    }
    return out.str();
  }

  static std::string FocusTitle() {
    const unsigned long focus = os::X11FocusWindow();
    if (focus == 0) return "(none)";
    if (focus == 1) return "(root)";
    const os::Window* window = os::Window::FromSystemHandle(focus);
    if (!window) return "(other)";
    return window->Kind() == os::WindowKind::Popup ? "(popup)" : window->Title();
  }

  // The session text of the shell with that number (from 0, in the order
  // they were made).
  std::string SessionTextOf(const std::string& number) const {
    const size_t k = size_t(std::atoi(number.c_str()));
    const auto& shells = frontEnd_.Shells();
    APLShell* shell = k < shells.size() ? shells[k] : nullptr;
    auto* session = shell ? dynamic_cast<TAPLShellText*>(shell->sessionWindow) : nullptr;
    if (!session || !session->TextPane()) return "";
    return Utf8OfHost(session->TextPane()->CopyText());
  }

  std::string SessionText() const {
    APLShell* shell = frontEnd_.FirstShell();
    auto* session = shell ? dynamic_cast<TAPLShellText*>(shell->sessionWindow) : nullptr;
    if (!session || !session->TextPane()) return "";
    return Utf8OfHost(session->TextPane()->CopyText());
  }

  // The text of the session window whose title begins with `title` (a
  // child session's, say).
  std::string SessionTextTitled(const std::string& title) const {
    for (APLTask* task : frontEnd_.Tasks()) {
      APLShell* shell = task->shell;
      auto* session = shell ? dynamic_cast<TAPLShellText*>(shell->sessionWindow) : nullptr;
      if (session && session->TextPane() && session->GetTitle().rfind(title, 0) == 0)
        return Utf8OfHost(session->TextPane()->CopyText());
    }
    return "";
  }

  // The selected text of the text window whose title begins with `title`.
  static std::string SelectedText(const std::string& title) {
    for (LWindow* w : LWindow::AllWindows()) {
      auto* text = dynamic_cast<TAPLShellText*>(w);
      if (!text || !text->TextPane() || w->GetDescriptor().rfind(title, 0) != 0) continue;
      TAPLTextPane& pane = *text->TextPane();
      return Utf8OfHost(pane.TextRange(pane.GetSelStart(), pane.GetSelLength()));
    }
    return "";
  }

  // The text the box of a server session's question shows (UTF-8, marks
  // and all), of the one up in front; empty when none is up.
  // The text of the message box shown in front, or empty.
  static std::string BoxText() {
    for (LWindow* w : LWindow::AllWindows())
      if (auto* box = dynamic_cast<TMessageBox*>(w); box && box->IsVisible())
        if (LPane* text = box->FindPaneByID(TMessageBox::kTextPane)) return Utf8OfHost(text->GetDescriptor());
    return "";
  }

  static std::string QuestionText() {
    for (LWindow* w : LWindow::AllWindows())
      if (auto* box = dynamic_cast<GateQuestionBox*>(w); box && box->IsVisible()) return Utf8OfHost(box->ShownText());
    return "";
  }

  // The first tree view shown in the window whose title holds `title` (an
  // unsaved window's has a star before it), or null.
  static TTreeView* TreeIn(const std::string& title) {
    for (LWindow* w : LWindow::AllWindows()) {
      if (!w->IsVisible() || w->GetDescriptor().find(title) == std::string::npos) continue;
      std::vector<LPane*> panes(w->GetSubPanes().begin(), w->GetSubPanes().end());
      while (!panes.empty()) {
        LPane* pane = panes.back();
        panes.pop_back();
        if (auto* tree = dynamic_cast<TTreeView*>(pane); tree && pane->IsVisible()) return tree;
        if (auto* view = dynamic_cast<LView*>(pane))
          panes.insert(panes.end(), view->GetSubPanes().begin(), view->GetSubPanes().end());
      }
    }
    return nullptr;
  }

  // The middle of the row of the shown node with a text, on the screen, in
  // the tree of a window: "treenode TITLE<tab>TEXT"; empty when it has no
  // row in sight.
  static std::string TreeNodePoint(const std::string& rest) {
    const size_t tab = rest.find('\t');
    if (tab == std::string::npos) return "";
    TTreeView* tree = TreeIn(rest.substr(0, tab));
    if (!tree) return "";
    const std::string text = rest.substr(tab + 1);
    for (uint32_t row = 1; row <= tree->ShownRowCount(); ++row) {
      TTreeNode* node = tree->NodeAtShownRow(row);
      if (!node || node->Text.ToStdString() != text) continue;
      os::Rect cell;
      if (!tree->GetLocalCellRect({row, 1}, cell)) return "";
      os::Point p{cell.left + 40, (cell.top + cell.bottom) / 2};
      tree->LocalToPortPoint(p);
      tree->PortToGlobalPoint(p);
      return PointText(p);
    }
    return "";
  }

  // The text of the node selected in the tree of a window, empty for none.
  static std::string TreeSelected(const std::string& title) {
    TTreeView* tree = TreeIn(title);
    TTreeNode* node = tree ? tree->GetSelected() : nullptr;
    return node ? node->Text.ToStdString() : "";
  }

  // The shown window whose title begins with `title` (after the star of
  // unsaved changes), the front one first.
  static LWindow* ShownWindow(const std::string& title) {
    for (LWindow* w : LWindow::AllWindows()) {
      const std::string& shown = w->GetDescriptor();
      if (w->IsVisible() && (shown.rfind(title, 0) == 0 || shown.rfind("*" + title, 0) == 0)) return w;
    }
    return nullptr;
  }

  // Every pane of a window, depth first in the order of its views.
  static std::vector<LPane*> PanesOf(LWindow& window) {
    std::vector<LPane*> all;
    std::vector<LPane*> pending(window.GetSubPanes().rbegin(), window.GetSubPanes().rend());
    while (!pending.empty()) {
      LPane* pane = pending.back();
      pending.pop_back();
      all.push_back(pane);
      if (auto* view = dynamic_cast<LView*>(pane))
        pending.insert(pending.end(), view->GetSubPanes().rbegin(), view->GetSubPanes().rend());
    }
    return all;
  }

  // What kind of text a pane takes: "edit" (a one-line field), "spin" (a
  // field of a spin edit or a grid's cell), "text" (a text engine, an APL
  // text window's text), or empty for none.
  static std::string FieldKind(LPane* pane) {
    if (dynamic_cast<TEdit*>(pane)) return "edit";
    if (dynamic_cast<TSimpleEdit*>(pane)) return "spin";
    if (dynamic_cast<MTextEdit*>(pane)) return "text";
    return "";
  }

  static std::string FieldText(LPane* pane) {
    if (auto* edit = dynamic_cast<TEdit*>(pane)) return Utf8OfHost(edit->GetText().ToStdString());
    if (auto* simple = dynamic_cast<TSimpleEdit*>(pane)) return Utf8OfHost(simple->GetText().ToStdString());
    if (auto* text = dynamic_cast<MTextEdit*>(pane)) return Utf8OfHost(text->TextRange(0, text->GetTextLength()));
    return "";
  }

  // The text fields of the shown window whose title begins with `title`,
  // one a line: kind, pane id, component name, shown, enabled, editable,
  // the middle of its frame on the screen ("h v"), its text (UTF-8, line
  // ends as "\r"): "fields TITLE".
  static std::string FieldsOf(const std::string& title) {
    LWindow* window = ShownWindow(title);
    if (!window) return "";
    std::ostringstream out;
    for (LPane* pane : PanesOf(*window)) {
      const std::string kind = FieldKind(pane);
      if (kind.empty()) continue;
      auto* component = dynamic_cast<TComponent*>(pane);
      auto* engine = dynamic_cast<MTextEdit*>(pane);
      const bool editable = engine ? engine->HasOption(text_option::kEditable) : true;
      const os::Rect frame = pane->CalcLocalFrameRect();
      os::Point middle{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
      pane->LocalToPortPoint(middle);
      pane->PortToGlobalPoint(middle);
      std::string text = FieldText(pane);
      for (char& c : text)
        if (c == '\n') c = '\r';
      out << kind << '\t' << pane->GetPaneID() << '\t' << (component ? component->GetName().ToStdString() : "")
          << '\t' << pane->IsVisible() << '\t' << pane->IsEnabled() << '\t' << editable << '\t'
          << PointText(middle) << '\t' << text << '\n';
    }
    return out.str();
  }

  // Where the keys go: the title of the window of the commander that takes
  // them, and its kind: a field's ("edit", "spin", "text"), "window" for the
  // window itself (no part of it takes them), "other" for another part (a
  // list, a tree, a button); then its pane id.
  static std::string TargetText() {
    LCommander* target = LCommander::GetTarget();
    auto* pane = dynamic_cast<LPane*>(target);
    if (!pane) return target ? "(no pane)" : "(none)";
    LWindow* window = pane->GetWindow();
    std::string kind = FieldKind(pane);
    if (kind.empty()) kind = pane == window ? "window" : "other";
    return (window ? window->GetDescriptor() : std::string("(no window)")) + '\t' + kind + '\t' +
           std::to_string(pane->GetPaneID());
  }

  // The titles of the tabs of the page controls shown in a window, one a
  // line: "tabs TITLE".
  static std::string TabsOf(const std::string& title) {
    LWindow* window = ShownWindow(title);
    if (!window) return "";
    std::string tabs;
    for (LPane* pane : PanesOf(*window))
      if (auto* pages = dynamic_cast<TPageControl*>(pane); pages && pane->IsVisible())
        for (int32_t i = 0; i < pages->GetPageCount(); ++i) tabs += pages->TabTitle(i) + "\n";
    return tabs;
  }

  // The middle of the tab with a title of a page control shown in a
  // window: "tab TITLE<tab>TAB".
  static std::string TabPoint(const std::string& rest) {
    const size_t tab = rest.find('\t');
    if (tab == std::string::npos) return "";
    LWindow* window = ShownWindow(rest.substr(0, tab));
    if (!window) return "";
    for (LPane* pane : PanesOf(*window)) {
      auto* pages = dynamic_cast<TPageControl*>(pane);
      if (!pages || !pane->IsVisible()) continue;
      for (int32_t i = 0; i < pages->GetPageCount(); ++i) {
        if (pages->TabTitle(i) != rest.substr(tab + 1)) continue;
        const os::Rect r = pages->TabRect(i);
        os::Point p{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        pane->LocalToPortPoint(p);
        pane->PortToGlobalPoint(p);
        return PointText(p);
      }
    }
    return "";
  }

  // The menu bar of the active form, with its place on the screen.
  static TMenuBarView* ActiveBar() {
    TForm* form = ActiveForm();
    TMainMenu* menu = form ? form->GetMenu() : nullptr;
    return menu ? menu->GetBarView() : nullptr;
  }

  static std::string PointText(os::Point p) { return std::to_string(p.h) + " " + std::to_string(p.v); }

  static std::string MenuTitlePoint(const std::string& title) {
    TMenuBarView* bar = ActiveBar();
    if (!bar) return "";
    const std::vector<TMenuItem*> titles = bar->GetMenu()->TopItems(true);
    const os::Rect frame = bar->CalcLocalFrameRect();
    // The title's horizontal extent, found by asking the bar where each
    // position lies.
    int32_t first = -1, last = -1;
    for (int32_t h = frame.left; h < frame.right; ++h) {
      const int32_t index = bar->TitleAt(h);
      if (index < 0 || size_t(index) >= titles.size()) continue;
      if (titles[size_t(index)]->GetCaption().ToStdString() != title) continue;
      if (first < 0) first = h;
      last = h;
    }
    if (first < 0) return "";
    os::Point p{(first + last) / 2, frame.top + frame.Height() / 2};
    bar->LocalToPortPoint(p);
    bar->PortToGlobalPoint(p);
    return PointText(p);
  }

  // The titles of the active form's menu bar, one a line.
  static std::string MenuTitles() {
    TMenuBarView* bar = ActiveBar();
    if (!bar) return "";
    std::string titles;
    for (TMenuItem* item : bar->GetMenu()->TopItems(true)) titles += item->GetCaption().ToStdString() + "\n";
    return titles;
  }

  // The line of the open menu (the front pop-up) that shows `text`.
  static std::string MenuItemPoint(const std::string& text) {
    TMenuBarView* bar = ActiveBar();
    if (!bar || bar->OpenIndex() < 0) return "";
    const std::vector<TMenuItem*> titles = bar->GetMenu()->TopItems(true);
    if (size_t(bar->OpenIndex()) >= titles.size()) return "";
    std::vector<MenuLine> lines;
    int32_t wanted = -1;
    for (TMenuItem* item : titles[size_t(bar->OpenIndex())]->MenuItems()) {
      if (!item->Visible) continue;
      MenuLine line;
      line.text = item->GetCaption().ToStdString();
      // A caption is named by its beginning (the command it echoes and
      // the blanks before it aside).
      if (wanted < 0 && line.text.rfind(text, 0) == 0) wanted = int32_t(lines.size());
      lines.push_back(line);
    }
    const os::Window* popup = nullptr;
    for (const os::Window* w : os::Window::All())
      if (w->Kind() == os::WindowKind::Popup && w->IsVisible()) popup = w;
    if (wanted < 0 || !popup) return "";
    const os::Rect bounds = popup->ContentBounds();
    int32_t top = -1, bottom = -1;
    for (int32_t v = 0; v < bounds.Height(); ++v) {
      if (MenuLineAt(lines, v) != wanted) continue;
      if (top < 0) top = v;
      bottom = v;
    }
    if (top < 0) return "";
    return PointText({bounds.left + std::min(40, bounds.Width() / 2), bounds.top + (top + bottom) / 2});
  }

  // The lines of the open menu of the active window's bar as it shows
  // them: the caption (UTF-8), a tab, and "check", "bullet" or nothing for
  // its mark.
  static std::string MenuMarks() {
    TMenuBarView* bar = ActiveBar();
    if (!bar || bar->OpenIndex() < 0) return "";
    const std::vector<TMenuItem*> titles = bar->GetMenu()->TopItems(true);
    if (size_t(bar->OpenIndex()) >= titles.size()) return "";
    std::string out;
    for (TMenuItem* item : titles[size_t(bar->OpenIndex())]->MenuItems()) {
      if (!item->Visible) continue;
      const uint8_t mark = !item->Checked ? 0 : item->Mark != 0 ? item->Mark : TMenuItem::kCheckMark;
      out += Utf8OfHost(item->GetCaption().ToStdString()) + "\t" +
             (mark == 0 ? "" : mark == TMenuItem::kCheckMark ? "check" : "bullet") + "\n";
    }
    return out;
  }

  // The captions (UTF-8, a line each) of the visible items of the submenu
  // of the item `item` of the menu `title` of the active window's bar.
  static std::string SubmenuCaptions(const std::string& rest) {
    const size_t tab = rest.find('\t');
    if (tab == std::string::npos) return "";
    const std::string title = rest.substr(0, tab), wanted = rest.substr(tab + 1);
    TMenuBarView* bar = ActiveBar();
    if (!bar) return "";
    for (TMenuItem* top : bar->GetMenu()->TopItems(true)) {
      if (top->GetCaption().ToStdString() != title) continue;
      for (TMenuItem* item : top->MenuItems()) {
        if (item->GetCaption().ToStdString().rfind(wanted, 0) != 0) continue;
        std::string out;
        for (TMenuItem* line : item->MenuItems())
          if (line->Visible) out += Utf8OfHost(line->GetCaption().ToStdString()) + "\n";
        return out;
      }
    }
    return "";
  }

  // Whether the caret of the text window titled so (its input line, in a
  // session) stands where its text shows: "yes" or "no"; empty without it.
  static std::string CaretShown(const std::string& title) {
    for (LWindow* w : LWindow::AllWindows()) {
      if (!w->IsVisible() || !TitledAs(*w, title)) continue;
      auto* text = dynamic_cast<TAPLShellText*>(w);
      if (!text || !text->TextPane()) return "";
      return text->TextPane()->OffsetInView(text->TextPane()->GetSelStart()) ? "yes" : "no";
    }
    return "";
  }

  // The keys that type each character of UTF-8 text with the keymap in
  // use: "code modifiers" (modifiers 1 Shift, 2 Alt) per character, "?"
  // for one no key types.
  std::string KeysOf(const std::string& text) const {
    std::ostringstream out;
    size_t at = 0;
    while (at < text.size()) {
      size_t used = 0;
      const uint32_t code = DecodeUtf8(std::string_view(text).substr(at), used);
      at += used;
      const uint8_t wanted = HostCharacterOfUnicode(code);
      // A character the interpreter does not know has no key.
      bool found = false;
      for (int mods = 0; mods < 4 && !found && wanted != 0; ++mods) {
        for (int key = 0; key < 0x80 && !found; ++key) {
          const bool shift = mods & 1, alt = mods & 2;
          const uint8_t typed = alt ? 0 : os::UsCharacterOfKey(uint8_t(key), shift);
          if (!alt && typed == 0) continue;
          if (alt && os::UsCharacterOfKey(uint8_t(key), false) == 0) continue;
          const uint16_t modifiers =
              uint16_t((shift ? os::modifier::kShift : 0) | (alt ? os::modifier::kOption : 0));
          if (TranslateKey(frontEnd_, typed, uint8_t(key), modifiers) != wanted) continue;
          out << key << ' ' << mods << '\n';
          found = true;
        }
      }
      if (!found) out << "?\n";
    }
    return out.str();
  }

  // The legends of a key (its virtual key code) in the shown keyboard-layout
  // window, as it draws them: no modifier, Shift, Option, Option and Shift,
  // "." where a position is empty.
  static std::string LegendsOf(const std::string& rest) {
    const int code = std::atoi(rest.c_str());
    for (LWindow* w : LWindow::AllWindows()) {
      auto* keyboard = dynamic_cast<TAPLKeymapWin*>(w);
      if (!keyboard || !keyboard->IsVisible()) continue;
      const auto& table = keyboard->KeyTable();
      for (size_t i = 0; i < table.size() && i < keyboard->Legends().size(); ++i) {
        if (IsKeyTableMarker(table[i]) || int(table[i] & 0xFFFF) != code) continue;
        std::string text;
        for (uint8_t legend : keyboard->Legends()[i]) text += legend ? Utf8OfHost(std::string(1, char(legend))) : ".";
        return text;
      }
    }
    return "";
  }

  // Whether a window's title begins with `title`: as the window system
  // shows it (a server session's form with its session's mark before its
  // caption), or as its program gave it.
  static bool TitledAs(const LWindow& w, const std::string& title) {
    return w.GetSystemWindow()->Title().rfind(title, 0) == 0 || w.GetDescriptor().rfind(title, 0) == 0;
  }

  // The middle of the shown control with a caption in the window with a
  // title: "control TITLE<tab>CAPTION".
  static std::string ControlPoint(const std::string& rest) {
    const size_t tab = rest.find('\t');
    if (tab == std::string::npos) return "";
    const std::string title = rest.substr(0, tab), caption = rest.substr(tab + 1);
    for (LWindow* w : LWindow::AllWindows()) {
      if (!w->IsVisible() || !TitledAs(*w, title)) continue;
      std::vector<LPane*> panes(w->GetSubPanes().begin(), w->GetSubPanes().end());
      while (!panes.empty()) {
        LPane* pane = panes.back();
        panes.pop_back();
        if (auto* view = dynamic_cast<LView*>(pane))
          panes.insert(panes.end(), view->GetSubPanes().begin(), view->GetSubPanes().end());
        auto* component = dynamic_cast<TComponent*>(pane);
        if (!component || !pane->IsVisible()) continue;
        // A tab of a page control by its title.
        if (auto* tabs = dynamic_cast<TPageControl*>(pane)) {
          for (int32_t i = 0; i < tabs->GetPageCount(); ++i) {
            if (tabs->TabTitle(i) != caption) continue;
            const os::Rect tab = tabs->TabRect(i);
            os::Point p{(tab.left + tab.right) / 2, (tab.top + tab.bottom) / 2};
            pane->LocalToPortPoint(p);
            pane->PortToGlobalPoint(p);
            return PointText(p);
          }
        }
        // A control a view resource made keeps its title as the pane's; a
        // control without a caption is named by its component name.
        if (component->GetCaption().ToStdString() != caption && pane->GetDescriptor() != caption &&
            component->GetName().ToStdString() != caption)
          continue;
        const os::Rect frame = pane->CalcLocalFrameRect();
        os::Point p{(frame.left + frame.right) / 2, (frame.top + frame.bottom) / 2};
        pane->LocalToPortPoint(p);
        pane->PortToGlobalPoint(p);
        return PointText(p);
      }
    }
    return "";
  }

  // The frame of the shown control with a caption (or, without one, a
  // component name) in the window with a title, "left top right bottom" on
  // the screen: "controlrect TITLE<tab>CAPTION".
  static std::string ControlRect(const std::string& rest) {
    const size_t tab = rest.find('\t');
    if (tab == std::string::npos) return "";
    const std::string title = rest.substr(0, tab), caption = rest.substr(tab + 1);
    for (LWindow* w : LWindow::AllWindows()) {
      if (!w->IsVisible() || !TitledAs(*w, title)) continue;
      std::vector<LPane*> panes(w->GetSubPanes().begin(), w->GetSubPanes().end());
      while (!panes.empty()) {
        LPane* pane = panes.back();
        panes.pop_back();
        if (auto* view = dynamic_cast<LView*>(pane))
          panes.insert(panes.end(), view->GetSubPanes().begin(), view->GetSubPanes().end());
        auto* component = dynamic_cast<TComponent*>(pane);
        if (!component || !pane->IsVisible()) continue;
        if (component->GetCaption().ToStdString() != caption && pane->GetDescriptor() != caption &&
            component->GetName().ToStdString() != caption)
          continue;
        const os::Rect frame = pane->CalcLocalFrameRect();
        os::Point topLeft{frame.left, frame.top}, bottomRight{frame.right, frame.bottom};
        pane->LocalToPortPoint(topLeft);
        pane->PortToGlobalPoint(topLeft);
        pane->LocalToPortPoint(bottomRight);
        pane->PortToGlobalPoint(bottomRight);
        return PointText(topLeft) + " " + PointText(bottomRight);
      }
    }
    return "";
  }

  // How many pixels of the window whose title begins with `title` differ
  // from what drawing it whole anew shows (its text's caret taken off
  // first: its blinking is no mark left behind), in the part of it the
  // backing store holds (what the screen can show of a window far larger
  // than the screen); empty for no window.
  static std::string FreshDraw(const std::string& title) {
    for (LWindow* w : LWindow::AllWindows()) {
      if (!w->IsVisible() || !TitledAs(*w, title)) continue;
      if (auto* text = dynamic_cast<TAPLShellText*>(w); text && text->TextPane()) text->TextPane()->HideCaret();
      w->UpdatePort();
      const std::vector<uint32_t> shown = StorePixels(*w->GetSystemWindow());
      w->Refresh();
      w->UpdatePort();
      const std::vector<uint32_t> redrawn = StorePixels(*w->GetSystemWindow());
      if (shown.size() != redrawn.size()) return std::to_string(redrawn.size());
      size_t differing = 0;
      for (size_t i = 0; i < shown.size(); ++i) differing += (shown[i] & 0xFFFFFF) != (redrawn[i] & 0xFFFFFF);
      return std::to_string(differing);
    }
    return "";
  }

  // The backing store's pixels, row by row.
  static std::vector<uint32_t> StorePixels(const os::Window& window) {
    cairo_surface_t* store = window.BackingStore();
    cairo_surface_flush(store);
    const int width = cairo_image_surface_get_width(store), height = cairo_image_surface_get_height(store);
    const int stride = cairo_image_surface_get_stride(store);
    const unsigned char* data = cairo_image_surface_get_data(store);
    std::vector<uint32_t> pixels;
    pixels.reserve(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
      const auto* row = reinterpret_cast<const uint32_t*>(data + ptrdiff_t(y) * stride);
      pixels.insert(pixels.end(), row, row + width);
    }
    return pixels;
  }

  // Writes the backing store of the window with a title as a PNG file:
  // "store TITLE<tab>PATH"; answers where the store's corner lies in the
  // window ("left top"), empty when it could not.
  static std::string Store(const std::string& rest) {
    const size_t tab = rest.find('\t');
    if (tab == std::string::npos) return "";
    const std::string title = rest.substr(0, tab), path = rest.substr(tab + 1);
    for (LWindow* w : LWindow::AllWindows()) {
      if (w->GetDescriptor() != title) continue;
      const os::Window& window = *w->GetSystemWindow();
      cairo_surface_flush(window.BackingStore());
      if (cairo_surface_write_to_png(window.BackingStore(), path.c_str()) != CAIRO_STATUS_SUCCESS) return "";
      return PointText(window.StoreOrigin());
    }
    return "";
  }

  static std::string Snap(const std::string& rest) {
    const size_t tab = rest.find('\t');
    if (tab == std::string::npos) return "no";
    const std::string title = rest.substr(0, tab), path = rest.substr(tab + 1);
    for (LWindow* w : LWindow::AllWindows())
      if (w->GetDescriptor() == title) return w->GetSystemWindow()->WriteSnapshotPng(path) ? "yes" : "no";
    return "no";
  }

  FrontEnd& frontEnd_;
  int fd_;
  uint64_t timer_ = 0;
  std::string input_;
  const LWindow* lastActive_ = nullptr;
  uint64_t activeChanges_ = 0;
};

}  // namespace
}  // namespace zelk

namespace {

// The run, and its exit status once it is over: as zelk-window's.
zelk::CZELK* running_application = nullptr;
int run_status = 0;

// The display was lost with the main thread inside the window library: as
// zelk-window's.
void EndAtLostDisplay() {
  if (zelk::CZELK* application = running_application) {
    running_application = nullptr;
    application->RunToTheEndAfterTheDisplayWent();
  }
  if (const int signal = zelk::hangup::PendingSignal()) zelk::hangup::EndBySignal(signal);
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(run_status);
}

}  // namespace

// As zelk-window's main, with the probe.
int main(int argc, char** argv) {
  zelk::FrontEnd frontEnd;
  frontEnd.application = zelk::RunningApplication();
  std::string error;
  auto resources = zelk::ResourceStore::Load(frontEnd.application.resourceFile, &error);
  if (!resources) {
    std::fprintf(stderr, "journey app: cannot read %s: %s\n", frontEnd.application.resourceFile.c_str(),
                 error.c_str());
    return 1;
  }
  zelk::ResourceStore::SetApplication(std::move(*resources));
  if (!zelk::os::StartWindowSystem()) {
    std::fprintf(stderr, "journey app: no display (%s)\n", zelk::os::WindowSystemError().c_str());
    return 1;
  }
  // zelk-window starts the web-view helper here; the journeys ask for it
  // only where they show pages (by naming the helper), so that the others
  // do not start WebKit for nothing.
  if (std::getenv("ZELK_WEBVIEW") != nullptr) zelk::QwiStartWebAdapterAhead();
  frontEnd.messageBox = zelk::ShowApplicationMessageBox;
  zelk::InstallEnvironment(frontEnd);
  // A hangup, or Ctrl-C in the terminal, saves the active workspace as
  // CONTINUE and ends the program.
  zelk::hangup::CatchSignals(true);
  zelk::os::SetDisplayLostEnding(EndAtLostDisplay);
  int status = 0;
  {
    zelk::CZELK application(frontEnd);
    std::unique_ptr<zelk::Probe> probe;
    if (const char* fd = std::getenv("ZELK_JOURNEY_PROBE_FD")) probe = std::make_unique<zelk::Probe>(frontEnd, std::atoi(fd));
    if (argc == 2) {
      zelk::os::Event open;
      open.kind = zelk::os::EventKind::OpenDocuments;
      open.when = zelk::os::Ticks();
      open.files = {argv[1]};
      zelk::os::PostEvent(std::move(open));
    }
    running_application = &application;
    status = application.Run();
    running_application = nullptr;
    run_status = status;
    probe.reset();
    frontEnd.helpViewer.reset();
    delete frontEnd.mainForm;
  }
  zelk::os::StopWindowSystem();
  if (const int signal = zelk::hangup::PendingSignal()) zelk::hangup::EndBySignal(signal);
  return status;
}
