// The form of the file dialogs.
#include "components/dialogs/file_dialog_form.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include "components/application/application.h"
#include "components/application/message_box.h"
#include "components/base/message_box_hook.h"
#include "components/controls/buttons.h"
#include "components/controls/combo_box.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/model/scroll_bars.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/files/file_types.h"
#include "host/files/host_paths.h"
#include "platform/framework/theme_painter.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace fs = std::filesystem;

namespace {

constexpr MessageT kOkMessage = 1, kCancelMessage = 2, kFolderMessage = 3, kFilterMessage = 4;
constexpr int32_t kRowHeight = 18;

struct ListedItem {
  std::string name;  // as the disc has it (UTF-8)
  bool folder = false;
};

// A name from the disc as the dialog's controls show it: the name field,
// the folder pop-up and the messages hold the screen set's text.  The list
// draws the name itself.
std::string ScreenName(const std::string& utf8) { return HostTextToScreenText(utf8); }

bool LessByName(const ListedItem& a, const ListedItem& b) {
  std::string x = a.name, y = b.name;
  auto lower = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  std::string lx = lower(x), ly = lower(y);
  return lx != ly ? lx < ly : x < y;
}

}  // namespace

// The sorted list of a folder's items.
class FileList : public LPane, public LCommander, public TWinControl {
 public:
  FileList(TFileDialogForm* form) : LCommander(form), TWinControl(this, form), form_(form) { tab_stop = true; }

  std::vector<ListedItem> items;
  std::vector<bool> selected;
  int32_t top = 0;  // the first row shown

  int32_t Rows() const { return std::max(1, (GetFrameHeight() - 2) / kRowHeight); }
  int32_t Current() const {
    for (size_t i = 0; i < selected.size(); ++i) {
      if (selected[i]) return static_cast<int32_t>(i);
    }
    return -1;
  }
  void Select(int32_t row, bool add) {
    if (!add) std::fill(selected.begin(), selected.end(), false);
    if (row >= 0 && row < static_cast<int32_t>(items.size())) {
      selected[static_cast<size_t>(row)] = add ? !selected[static_cast<size_t>(row)] : true;
      if (row < top) top = row;
      if (row >= top + Rows()) top = row - Rows() + 1;
    }
    form_->SelectionChanged();
    Refresh();
  }

  void DrawSelf(gfx::Port& port) override {
    os::Rect f = CalcLocalFrameRect();
    gfx::RGBColor fore = port.ForeColor();
    port.RGBForeColor({0xFFFF, 0xFFFF, 0xFFFF});
    port.PaintRect({f.top, f.left, f.bottom, f.right});
    port.TextFont(ThemePainter::kControlFont);
    port.TextSize(ThemePainter::kControlFontSize);
    port.TextFace(0);
    port.TextMode(gfx::srcOr);
    gfx::FontMetrics m = port.GetFontInfo();
    for (int32_t row = top; row < static_cast<int32_t>(items.size()) && row < top + Rows(); ++row) {
      int32_t y = f.top + 1 + (row - top) * kRowHeight;
      bool lit = selected[static_cast<size_t>(row)];
      if (lit) {
        port.RGBForeColor(IsTarget() ? gfx::RGBColor{0x3333, 0x6666, 0xCCCC} : gfx::RGBColor{0xCCCC, 0xCCCC, 0xCCCC});
        port.PaintRect({y, f.left + 1, y + kRowHeight, f.right - 1});
      }
      const ListedItem& item = items[static_cast<size_t>(row)];
      gfx::RGBColor text = lit && IsTarget() ? gfx::RGBColor{0xFFFF, 0xFFFF, 0xFFFF} : gfx::kBlack;
      if (item.folder) {
        // A folder: a small folder shape before the name, a triangle after.
        port.RGBForeColor(lit && IsTarget() ? text : gfx::RGBColor{0x5555, 0x8888, 0xCCCC});
        port.PaintRect({y + 6, f.left + 6, y + 14, f.left + 18});
        port.PaintRect({y + 4, f.left + 6, y + 6, f.left + 11});
        port.PaintPoly({{f.right - 12, y + 5}, {f.right - 8, y + 9}, {f.right - 12, y + 13}});
      }
      port.RGBForeColor(text);
      port.MoveTo(f.left + 24, y + (kRowHeight - m.ascent - m.descent) / 2 + m.ascent);
      port.DrawUtf8(item.name);
    }
    port.RGBForeColor({0x8888, 0x8888, 0x8888});
    port.FrameRect({f.top, f.left, f.bottom, f.right});
    port.RGBForeColor(fore);
  }

  bool WheelMoved(int32_t, int32_t notches_v) override {
    if (notches_v == 0) return false;
    const int32_t last = std::max(0, static_cast<int32_t>(items.size()) - Rows());
    const int32_t moved = std::clamp(top - notches_v * CScrollBars::kWheelLines, 0, last);
    if (moved != top) {
      top = moved;
      Refresh();
    }
    return true;
  }

  void ClickSelf(const SMouseDownEvent& event) override {
    if (!IsTarget()) SwitchTarget(this);
    os::Rect f = CalcLocalFrameRect();
    int32_t row = top + (event.whereLocal.v - f.top - 1) / kRowHeight;
    if (row >= static_cast<int32_t>(items.size())) row = -1;
    bool add = form_->several_ && (event.macEvent.modifiers & (os::modifier::kCommand | os::modifier::kShift));
    Select(row, add);
    if (row >= 0 && LPane::GetClickCount() == 2) form_->Opened(static_cast<size_t>(row));
  }

  bool HandleKeyPress(const os::Event& event) override {
    int32_t row = Current();
    switch (event.char_code) {
      case 30: Select(std::max(0, row - 1), false); return true;
      case 31: Select(std::min(static_cast<int32_t>(items.size()) - 1, row + 1), false); return true;
      case 1: Select(0, false); return true;
      case 4: Select(static_cast<int32_t>(items.size()) - 1, false); return true;
      default: return LCommander::HandleKeyPress(event);
    }
  }

 protected:
  void BeTarget() override {
    SetFocusedControl(this);
    Refresh();
  }
  void DontBeTarget() override { Refresh(); }

 private:
  TFileDialogForm* form_;
};

TFileDialogForm::TFileDialogForm(bool saving, const std::string& title, const ParsedFilter& filter,
                                 const std::string& folder, const std::string& name, bool several)
    : saving_(saving), several_(several), filter_(filter) {
  SetDescriptor(title.empty() ? (saving ? "Save" : "Open") : title);
  SetClientWidth(440);
  SetClientHeight(350);

  folder_popup_ = new TComboBox(this);
  folder_popup_->ParentControl.Set(this);
  folder_popup_->Left.Set(10);
  folder_popup_->Top.Set(10);
  folder_popup_->Width.Set(420);
  folder_popup_->SetValueMessage(kFolderMessage);
  folder_popup_->AddListener(this);

  list_ = new FileList(this);
  list_->PutInside(this);
  list_->ResizeFrameTo(420, 2 + 11 * kRowHeight, false);
  list_->PlaceInSuperFrameAt(10, 40, false);

  name_label_ = new TLabel(this);
  name_label_->Caption.Set(AnsiString(saving ? "Save as:" : "Name:"));
  name_label_->ParentControl.Set(this);
  name_label_->Left.Set(10);
  name_label_->Top.Set(250);
  name_ = new TEdit(this);
  name_->ParentControl.Set(this);
  name_->Left.Set(90);
  name_->Top.Set(246);
  name_->Width.Set(340);
  name_->Height.Set(22);
  name_->Text.Set(AnsiString(ScreenName(name)));

  filter_label_ = new TLabel(this);
  filter_label_->Caption.Set(AnsiString(saving ? "Format:" : "Show:"));
  filter_label_->ParentControl.Set(this);
  filter_label_->Left.Set(10);
  filter_label_->Top.Set(282);
  filter_popup_ = new TComboBox(this);
  filter_popup_->ParentControl.Set(this);
  filter_popup_->Left.Set(90);
  filter_popup_->Top.Set(278);
  filter_popup_->Width.Set(340);
  for (const std::string& description : filter_.descriptions) filter_popup_->AddItem(AnsiString(description.c_str()));
  if (filter_.descriptions.empty()) {
    filter_label_->Visible.Set(false);
    filter_popup_->Visible.Set(false);
  }
  filter_popup_->SetValueMessage(kFilterMessage);
  filter_popup_->AddListener(this);

  cancel_ = new TButton(this);
  cancel_->Caption.Set(AnsiString("Cancel"));
  cancel_->ParentControl.Set(this);
  cancel_->Left.Set(264);
  cancel_->Top.Set(318);
  cancel_->Width.Set(76);
  cancel_->SetValueMessage(kCancelMessage);
  cancel_->AddListener(this);
  cancel_->Cancel.Set(true);
  ok_ = new TButton(this);
  ok_->Caption.Set(AnsiString(saving ? "Save" : "Open"));
  ok_->ParentControl.Set(this);
  ok_->Left.Set(354);
  ok_->Top.Set(318);
  ok_->Width.Set(76);
  ok_->SetValueMessage(kOkMessage);
  ok_->AddListener(this);
  ok_->Default.Set(true);
  // The close box closes the form: a cancel.
  CloseClicksCancel = false;

  Renumber();
  GoTo(folder);
  // The keys go to the name, its text selected, so that a typed name
  // replaces the one offered and Return saves or opens it.
  name_->SetFocus();
  name_->SetSelection(0, name_->GetText().ToStdString().size());
}

TFileDialogForm::~TFileDialogForm() = default;

void TFileDialogForm::ChooseFolders() {
  folders_only_ = true;
  name_label_->Visible.Set(false);
  name_->Visible.Set(false);
  filter_label_->Visible.Set(false);
  filter_popup_->Visible.Set(false);
  ok_->Caption.Set(AnsiString("Choose"));
  // Without a name field the keys go to the list of folders.
  SetLatentSub(list_);
  Refill();
}

bool TFileDialogForm::Run() {
  // Over the window it was asked from, as a message box opens.
  PlaceOverFrontWindow(*this);
  ShowModal();
  return !chosen_.empty();
}

void TFileDialogForm::GoTo(const std::string& folder) {
  std::error_code error;
  fs::path path = fs::path(folder).lexically_normal();
  if (!fs::is_directory(path, error)) return;
  std::string text = path.string();
  if (text.size() > 1 && text.back() == '/') text.pop_back();
  folder_ = text;
  // The pop-up holds the folder and every folder above it, nearest first.
  refilling_ = true;
  ancestors_.clear();
  folder_popup_->Clear();
  for (fs::path p = folder_;; p = p.parent_path()) {
    ancestors_.push_back(p.string());
    folder_popup_->AddItem(AnsiString(p == p.root_path() ? "/" : ScreenName(p.filename().string())));
    if (p == p.root_path() || p.parent_path() == p) break;
  }
  folder_popup_->SetItemIndex(0);
  refilling_ = false;
  Refill();
}

void TFileDialogForm::Refill() {
  std::vector<ListedItem> items;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder_, error)) {
    std::string name = entry.path().filename().string();
    if (name.empty() || name[0] == '.') continue;
    std::error_code kind_error;
    if (entry.is_directory(kind_error)) {
      items.push_back({name, true});
    } else if (!folders_only_ &&
               FilterMatches(filter_, filter_index_, ScreenName(name), FileTypeOf(entry.path().string()))) {
      items.push_back({name, false});
    }
  }
  std::sort(items.begin(), items.end(), LessByName);
  list_->items = std::move(items);
  list_->selected.assign(list_->items.size(), false);
  list_->top = 0;
  list_->Refresh();
}

std::vector<std::string> TFileDialogForm::Listed() const {
  std::vector<std::string> names;
  for (const ListedItem& item : list_->items) names.push_back(item.name + (item.folder ? "/" : ""));
  return names;
}

void TFileDialogForm::SelectionChanged() {
  int32_t row = list_->Current();
  if (row >= 0 && !list_->items[static_cast<size_t>(row)].folder) {
    name_->Text.Set(AnsiString(ScreenName(list_->items[static_cast<size_t>(row)].name)));
  }
}

void TFileDialogForm::ChooseFilterEntry(int32_t entry) {
  if (entry < 1 || entry > static_cast<int32_t>(filter_.descriptions.size())) return;
  filter_popup_->SetItemIndex(entry - 1);
  FilterChosen();
}

void TFileDialogForm::FilterChosen() {
  int32_t entry = filter_popup_->GetItemIndex() + 1;
  if (entry < 1 || entry == filter_index_) return;
  filter_index_ = entry;
  Refill();
}

void TFileDialogForm::FolderChosen() {
  if (refilling_) return;
  int32_t index = folder_popup_->GetItemIndex();
  if (index > 0 && index < static_cast<int32_t>(ancestors_.size())) GoTo(ancestors_[static_cast<size_t>(index)]);
}

void TFileDialogForm::SetName(const std::string& name) { name_->Text.Set(AnsiString(ScreenName(name))); }

std::string TFileDialogForm::NameShown() const { return name_->GetText().ToStdString(); }

void TFileDialogForm::SelectName(const std::string& name, bool add) {
  for (size_t i = 0; i < list_->items.size(); ++i) {
    if (list_->items[i].name == name) list_->Select(static_cast<int32_t>(i), add && several_);
  }
}

void TFileDialogForm::Opened(size_t row) {
  if (folders_only_) {
    GoTo((fs::path(folder_) / list_->items[row].name).string());
    return;
  }
  const ListedItem& item = list_->items[row];
  if (item.folder) {
    GoTo((fs::path(folder_) / item.name).string());
  } else {
    Confirm();
  }
}

namespace {

// Why the dialog stays, in a message box (the window application has no
// component application object: its boxes come through the hook).
void TellWhy(const std::string& text) { TellWhyNotTaken(text); }

// A message box takes host text (UTF-8) and shows it whole: a name goes
// into its text as the disc has it.
std::string Quoted(const std::string& path) { return "\"" + fs::path(path).filename().string() + "\""; }

// The dialogs answer colon paths: a path that has none (a name holding a
// colon) is refused with a message, and the dialog stays.
bool RefuseWithoutColonForm(const std::vector<std::string>& paths) {
  std::string colon;
  for (const std::string& path : paths) {
    if (HostPathConvert(path, PathForm::kColon, colon)) continue;
    TellWhy(Quoted(path) + " cannot be used: the name of a file or folder in its path holds a colon.");
    return true;
  }
  return false;
}

// A file to open that is none: a name of nothing, a link to nothing, or
// something other than a file.
std::string WhyNotAFile(const std::string& path) {
  std::error_code error;
  if (fs::is_symlink(fs::symlink_status(path, error)) && !fs::exists(path, error))
    return Quoted(path) + " cannot be opened: it is a link to a file that does not exist.";
  if (!fs::exists(path, error)) return Quoted(path) + " cannot be opened: there is no such file.";
  return Quoted(path) + " cannot be opened: it is not a file.";
}

}  // namespace

void TellWhyNotTaken(const std::string& text) {
  // The window application has no component application object: its
  // boxes come through the message-box hook.
  if (TApplication* app = TApplication::Application()) {
    app->MessageBox(text.c_str(), "ZELK Warning", 1 | 0x80);
  } else {
    ShowMessageBox(text, "ZELK Warning", 1 | 0x80);
  }
}

bool UserAgreesToReplace(const std::string& path) {
  const std::string question = Quoted(path) + " already exists. Do you want to replace it?";
  constexpr int32_t kYesNoCancelCaution = mb_flag::kYesNoCancel | mb_flag::kIcon2;
  TApplication* app = TApplication::Application();
  const int32_t answer = app ? app->MessageBox(question.c_str(), "ZELK Warning", kYesNoCancelCaution)
                             : ShowMessageBox(question, "ZELK Warning", kYesNoCancelCaution);
  return answer == mb_result::kYes;
}

void TFileDialogForm::Confirm() {
  int32_t current = list_->Current();
  if (folders_only_) {
    std::string folder =
        current >= 0 ? (fs::path(folder_) / list_->items[static_cast<size_t>(current)].name).string() : folder_;
    if (!RefuseWithoutColonForm({folder})) Finish({folder});
    return;
  }
  // A selected folder is entered rather than chosen.
  std::vector<std::string> files;
  for (size_t i = 0; i < list_->items.size(); ++i) {
    if (!list_->selected[i]) continue;
    if (list_->items[i].folder) {
      if (static_cast<int32_t>(i) == current && !saving_) {
        GoTo((fs::path(folder_) / list_->items[i].name).string());
        return;
      }
      continue;
    }
    files.push_back((fs::path(folder_) / list_->items[i].name).string());
  }
  std::string typed;
  if (!TypedName(typed)) return;
  std::error_code error;
  if (!typed.empty()) {
    fs::path path = typed[0] == '/' ? fs::path(typed) : fs::path(folder_) / typed;
    if (fs::is_directory(path, error)) {
      GoTo(path.string());
      name_->Text.Set(AnsiString(""));
      return;
    }
    if (saving_ && !bare_name_extension_.empty() && !path.has_extension()) path += "." + bare_name_extension_;
    if (saving_ || files.empty()) files = {path.lexically_normal().string()};
  }
  if (files.empty()) {
    os::Beep();
    return;
  }
  if (saving_) {
    if (!fs::exists(fs::path(files.front()).parent_path(), error)) {
      TellWhy(Quoted(files.front()) + " cannot be saved: its folder " +
              fs::path(files.front()).parent_path().string() + " does not exist.");
      return;
    }
    if (fs::exists(files.front(), error)) {
      // Never replace a file without the user's say: No, Cancel, Escape
      // and the close box go back to the dialog.
      if (!UserAgreesToReplace(files.front())) return;
    }
  } else {
    for (const std::string& file : files) {
      if (!fs::is_regular_file(file, error)) {
        TellWhy(WhyNotAFile(file));
        return;
      }
    }
  }
  if (RefuseWithoutColonForm(files)) return;
  Finish(std::move(files));
}

bool TFileDialogForm::TypedName(std::string& name) {
  const std::string shown = name_->GetText().ToStdString();
  // A listed file the field shows, the selected one first: its exact name,
  // which the screen set may show as another's.
  const int32_t current = list_->Current();
  if (current >= 0 && ScreenName(list_->items[static_cast<size_t>(current)].name) == shown) {
    name = list_->items[static_cast<size_t>(current)].name;
    return true;
  }
  for (const ListedItem& item : list_->items) {
    if (ScreenName(item.name) == shown) {
      name = item.name;
      return true;
    }
  }
  std::string why;
  if (ScreenToHostText(shown, HostTextUse::kPath, name, &why)) return true;
  TellWhy("\"" + ScreenToHostTextMarked(shown, HostTextUse::kText) + "\" cannot be used. " + why);
  return false;
}

void TFileDialogForm::Cancel() {
  chosen_.clear();
  ModalResult = 2;
}

void TFileDialogForm::Finish(std::vector<std::string> paths) {
  chosen_ = std::move(paths);
  ModalResult = 1;
}

void TFileDialogForm::HandleNotification(MessageT message, void* parameter) {
  switch (message) {
    case kOkMessage: Confirm(); break;
    case kCancelMessage: Cancel(); break;
    case kFolderMessage: FolderChosen(); break;
    case kFilterMessage: FilterChosen(); break;
    default: TForm::HandleNotification(message, parameter);
  }
}

void TFileDialogForm::ListenToMessage(MessageT message, void* parameter) { HandleNotification(message, parameter); }

}  // namespace zelk
