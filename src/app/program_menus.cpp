// The program's menus: the menu text, the model and the choice.
#include "app/program_menus.h"

#include <algorithm>

#include "app/apl_shell.h"
#include "app/apl_task.h"
#include "app/front_end.h"
#include "base/error_codes.h"
#include "base/unicode_map.h"
#include "host/exchange/char_translation.h"
#include "platform/gfx/font.h"

namespace zelk {

namespace {

// The interpreter's codes of the separators and of the escape that begins
// a style mark.
uint8_t InternalCode(uint32_t codePoint) { return UnicodeToInternalChar(codePoint); }
const uint8_t kReturn = InternalCode(13);
const uint8_t kLess = InternalCode('<');
const uint8_t kEscape = InternalCode(27);
constexpr int kNoSuchMenu = 88;

bool IsSeparator(uint8_t c) { return c == kReturn || c == kLess; }

// A style mark stands in an item's host text as this byte and the mark's
// letter (no host text of the menu holds an ESC: each one in the menu text
// begins a mark or an escaped pair).
constexpr char kStyleMark = 27;

// The face bit of a style mark's letter, 0 for a letter that is none.
uint16_t FaceOfMark(char letter) {
  switch (letter) {
    case 'B': return gfx::kBold;
    case 'I': return gfx::kItalic;
    case 'U': return gfx::kUnderline;
    case 'O': return gfx::kOutline;
    case 'S': return gfx::kShadow;
    default: return 0;
  }
}

// One item as the text gives it (host characters, style marks as
// kStyleMark and a letter): the items it makes, split at ";".
void AddItems(const std::string& raw, std::vector<ProgramMenuItem>& items) {
  ProgramMenuItem item;
  bool any = false;
  auto finish = [&] {
    if (any) items.push_back(std::move(item));
    item = ProgramMenuItem{};
    any = false;
  };
  for (size_t k = 0; k < raw.size(); ++k) {
    const char c = raw[k];
    const bool hasNext = k + 1 < raw.size();
    switch (c) {
      case kStyleMark:
        if (hasNext) item.face |= FaceOfMark(raw[++k]);
        continue;
      case ';': finish(); continue;
      case '(': item.enabled = false; any = true; continue;
      case '/':
        if (hasNext) {
          item.key = raw[++k];
          any = true;
          continue;
        }
        break;
      case '!':
        if (hasNext) {
          item.checked = raw[++k] != 0;
          any = true;
          continue;
        }
        break;
      case '^':
        if (hasNext) {
          const char number = raw[++k];
          if (number >= '1' && number <= '9') item.icon = int16_t(number - '0');
          any = true;
          continue;
        }
        break;
      default: break;
    }
    item.text += c;
    any = true;
  }
  finish();
}

}  // namespace

int ParseProgramMenuText(const uint8_t* text, size_t length, int translationPair, ProgramMenu& menu) {
  menu.title.clear();
  menu.items.clear();
  if (text == nullptr || length == 0) return errc::kDomain;
  size_t at = 0;
  while (at < length && !IsSeparator(text[at])) {
    if (menu.title.size() + 1 > program_menu::kLongestText) return errc::kLength;
    menu.title += char(InternalToScreenChar(text[at], translationPair));
    ++at;
  }
  if (at == length) return errc::kDomain;
  ++at;
  while (at < length) {
    std::string raw;
    size_t marked = 0;
    while (at < length && !IsSeparator(text[at])) {
      if (text[at] == kEscape) {
        // A style mark, or two characters that end nothing.
        if (length - at < 3) return errc::kDomain;
        const char first = char(InternalToScreenChar(text[at + 1], translationPair));
        const char second = char(InternalToScreenChar(text[at + 2], translationPair));
        raw += first == '<' && FaceOfMark(second) != 0 ? kStyleMark : first;
        raw += second;
        // The item holds the mark's three characters as the text gave them.
        marked += 1;
        at += 3;
      } else {
        raw += char(InternalToScreenChar(text[at], translationPair));
        ++at;
      }
      if (raw.size() + marked > program_menu::kLongestText) return errc::kDomain;
    }
    if (at < length) ++at;  // the separator
    if (!raw.empty()) AddItems(raw, menu.items);
    if (menu.items.size() > program_menu::kMostItems) return errc::kDomain;
  }
  return 0;
}

// --- the model ---------------------------------------------------------------------------

ProgramMenuBar ProgramMenus::Snapshot() const {
  std::lock_guard<std::mutex> hold(lock_);
  return bar_;
}

bool ProgramMenus::Empty() const {
  std::lock_guard<std::mutex> hold(lock_);
  return bar_.menus.empty() && bar_.hiddenMenus == 0;
}

bool ProgramMenus::Has(int32_t id) const {
  std::lock_guard<std::mutex> hold(lock_);
  return std::any_of(bar_.menus.begin(), bar_.menus.end(), [id](const ProgramMenu& m) { return m.id == id; });
}

void ProgramMenus::Define(ProgramMenu menu) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(bar_.menus, [&](const ProgramMenu& m) { return m.id == menu.id; });
    bar_.menus.push_back(std::move(menu));
    ++bar_.version;
  }
  Changed();
}

void ProgramMenus::Insert(ProgramMenu menu, int32_t before) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    std::erase_if(bar_.menus, [&](const ProgramMenu& m) { return m.id == menu.id; });
    auto at = std::find_if(bar_.menus.begin(), bar_.menus.end(),
                           [before](const ProgramMenu& m) { return before != 0 && m.id == before; });
    bar_.menus.insert(at, std::move(menu));
    ++bar_.version;
  }
  Changed();
}

void ProgramMenus::Remove(int32_t id) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (std::erase_if(bar_.menus, [id](const ProgramMenu& m) { return m.id == id; }) == 0) return;
    ++bar_.version;
  }
  Changed();
}

void ProgramMenus::HideStandard(int32_t bit) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    bar_.hiddenMenus |= uint32_t(1) << (uint32_t(bit) % 32);
    ++bar_.version;
  }
  Changed();
}

bool ProgramMenus::RemoveAll() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    if (bar_.menus.empty() && bar_.hiddenMenus == 0) return false;
    bar_.menus.clear();
    bar_.hiddenMenus = 0;
    ++bar_.version;
  }
  Changed();
  return true;
}

void ProgramMenus::EmptyBar() {
  {
    std::lock_guard<std::mutex> hold(lock_);
    choiceMenu_ = choiceItem_ = 0;
    if (bar_.menus.empty()) return;
    bar_.menus.clear();
    ++bar_.version;
  }
  Changed();
}

int ProgramMenus::SetItemEnabled(int32_t id, int32_t item, bool enabled) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto menu = std::find_if(bar_.menus.begin(), bar_.menus.end(), [id](const ProgramMenu& m) { return m.id == id; });
    if (menu == bar_.menus.end()) return kNoSuchMenu;
    if (item < 0 || size_t(item) > menu->items.size()) return errc::kDomain;
    if (item == 0)
      menu->enabled = enabled;
    else
      menu->items[size_t(item) - 1].enabled = enabled;
    ++bar_.version;
  }
  Changed();
  return 0;
}

int ProgramMenus::SetItemChecked(int32_t id, int32_t item, bool checked) {
  {
    std::lock_guard<std::mutex> hold(lock_);
    auto menu = std::find_if(bar_.menus.begin(), bar_.menus.end(), [id](const ProgramMenu& m) { return m.id == id; });
    if (menu == bar_.menus.end()) return kNoSuchMenu;
    if (item < 0 || size_t(item) > menu->items.size()) return errc::kDomain;
    // A menu's title carries no mark.
    if (item == 0) return 0;
    menu->items[size_t(item) - 1].checked = checked;
    ++bar_.version;
  }
  Changed();
  return 0;
}

void ProgramMenus::RecordChoice(int32_t menu, int32_t item) {
  std::lock_guard<std::mutex> hold(lock_);
  choiceMenu_ = menu;
  choiceItem_ = item;
}

std::pair<int32_t, int32_t> ProgramMenus::TakeChoice() {
  std::lock_guard<std::mutex> hold(lock_);
  std::pair<int32_t, int32_t> choice{choiceMenu_, choiceItem_};
  choiceMenu_ = choiceItem_ = 0;
  return choice;
}

void ProgramMenus::ClearChoice() {
  std::lock_guard<std::mutex> hold(lock_);
  choiceMenu_ = choiceItem_ = 0;
}

void ProgramMenus::SetChangeNotice(std::function<void()> notice) {
  std::lock_guard<std::mutex> hold(lock_);
  notice_ = std::move(notice);
}

void ProgramMenus::Changed() {
  std::function<void()> notice;
  {
    std::lock_guard<std::mutex> hold(lock_);
    notice = notice_;
  }
  if (notice) notice();
}

// --- the windows and the choice ---------------------------------------------------------

void ShowProgramMenusOfTask(APLTask& task) {
  FrontEnd& frontEnd = task.GetFrontEnd();
  if (!frontEnd.showProgramMenus || task.shell == nullptr) return;
  // A copy: showing the menus does not change the list, but a window may
  // go while it is shown.
  const std::vector<TAPLShellWindow*> windows = task.shell->Windows();
  for (TAPLShellWindow* window : windows) frontEnd.showProgramMenus(*window);
}

void ChooseProgramMenuItem(FrontEnd& frontEnd, APLTask* task, int32_t menu, int32_t item) {
  if (task == nullptr) {
    APLShell* first = frontEnd.FirstShell();
    task = first ? first->task : nullptr;
  }
  if (task == nullptr) return;
  task->programMenus.RecordChoice(menu, item);
  if (task->windowing && task->windowing->FireMenuChoice(menu, item) == wi_event::kQueued)
    task->programMenus.ClearChoice();
}

}  // namespace zelk
