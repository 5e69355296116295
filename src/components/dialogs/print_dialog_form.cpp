// The print and page-setup dialog forms.
#include "components/dialogs/print_dialog_form.h"

#include <filesystem>
#include <iterator>

#include "components/application/message_box.h"
#include "components/controls/buttons.h"
#include "components/controls/combo_box.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/dialogs/file_dialog_form.h"
#include "host/exchange/char_translation.h"
#include "platform/os/print_queue.h"

namespace zelk {

namespace {

constexpr MessageT kOkMessage = 1, kCancelMessage = 2, kChoiceMessage = 3;
TPrintDialogForm* running_print_form = nullptr;

TLabel* AddLabel(TForm* form, const char* caption, int32_t left, int32_t top) {
  auto* label = new TLabel(form);
  label->Caption.Set(AnsiString(caption));
  label->ParentControl.Set(form);
  label->Left.Set(left);
  label->Top.Set(top);
  return label;
}

}  // namespace

TPrintDialogForm::TPrintDialogForm(TPrintSpecification& spec, bool pageSetup,
                                   std::vector<std::string> printers)
    : spec_(spec), pageSetup_(pageSetup), printers_(std::move(printers)) {
  Build();
}

TPrintDialogForm::TPrintDialogForm(const TPrintSpecification& spec, std::vector<std::string> printers,
                                   bool pageSetup)
    : owned_(std::make_unique<TPrintSpecification>(spec)),
      spec_(*owned_),
      pageSetup_(pageSetup),
      printers_(std::move(printers)) {
  Build();
}

void TPrintDialogForm::Build() {
  const bool pageSetup = pageSetup_;
  SetDescriptor(pageSetup ? "Page Setup" : "Print");
  SetClientWidth(420);
  SetClientHeight(pageSetup ? 130 : 150);

  AddLabel(this, pageSetup ? "Paper:" : "Printer:", 10, 14);
  choices_ = new TComboBox(this);
  choices_->ParentControl.Set(this);
  choices_->Left.Set(100);
  choices_->Top.Set(10);
  choices_->Width.Set(310);
  choices_->SetValueMessage(kChoiceMessage);
  choices_->AddListener(this);
  if (pageSetup) {
    int32_t chosen = 0, index = 0;
    for (const PaperSize& paper : kPaperSizes) {
      choices_->AddItem(AnsiString(paper.name));
      if (spec_.pageFormat.paper == paper.name) chosen = index;
      ++index;
    }
    choices_->SetItemIndex(chosen);
    AddLabel(this, "Orientation:", 10, 48);
    orientation_ = new TComboBox(this);
    orientation_->ParentControl.Set(this);
    orientation_->Left.Set(100);
    orientation_->Top.Set(44);
    orientation_->Width.Set(310);
    orientation_->AddItem(AnsiString("Portrait"));
    orientation_->AddItem(AnsiString("Landscape"));
    orientation_->SetItemIndex(spec_.pageFormat.Landscape() ? 1 : 0);
  } else {
    choices_->AddItem(AnsiString(kPdfFileDestination));
    int32_t chosen = 0;
    for (size_t i = 0; i < printers_.size(); ++i) {
      // The print server names its printers in host text.
      choices_->AddItem(AnsiString(HostTextToScreenText(printers_[i])));
      if (printers_[i] == spec_.settings.destination) chosen = int32_t(i) + 1;
    }
    choices_->SetItemIndex(chosen);
    fileLabel_ = AddLabel(this, "Save as:", 10, 48);
    file_ = new TEdit(this);
    file_->ParentControl.Set(this);
    file_->Left.Set(100);
    file_->Top.Set(44);
    file_->Width.Set(310);
    file_->Height.Set(22);
    // The file's name is host text; the field shows the screen set's.
    file_->Text.Set(AnsiString(HostTextToScreenText(PdfPathOf(spec_.settings))));
  }

  const int32_t buttonsTop = pageSetup ? 94 : 114;
  cancel_ = new TButton(this);
  cancel_->Caption.Set(AnsiString("Cancel"));
  cancel_->ParentControl.Set(this);
  cancel_->Left.Set(248);
  cancel_->Top.Set(buttonsTop);
  cancel_->Width.Set(76);
  cancel_->SetValueMessage(kCancelMessage);
  cancel_->AddListener(this);
  cancel_->Cancel.Set(true);
  ok_ = new TButton(this);
  ok_->Caption.Set(AnsiString(pageSetup ? "OK" : "Print"));
  ok_->ParentControl.Set(this);
  ok_->Left.Set(334);
  ok_->Top.Set(buttonsTop);
  ok_->Width.Set(76);
  ok_->SetValueMessage(kOkMessage);
  ok_->AddListener(this);
  ok_->Default.Set(true);
  CloseClicksCancel = false;
  ShowDestination();
}

void TPrintDialogForm::ShowDestination() {
  if (pageSetup_ || !file_) return;
  const bool toFile = choices_->GetItemIndex() <= 0;
  fileLabel_->Visible.Set(toFile);
  file_->Visible.Set(toFile);
}

void TPrintDialogForm::Accept() {
  if (pageSetup_) {
    const int32_t index = choices_->GetItemIndex();
    if (index >= 0 && size_t(index) < std::size(kPaperSizes)) {
      const PaperSize& paper = kPaperSizes[index];
      spec_.pageFormat.paper = paper.name;
      spec_.pageFormat.paperWidth = paper.width;
      spec_.pageFormat.paperHeight = paper.height;
    }
    spec_.pageFormat.orientation =
        orientation_->GetItemIndex() == 1 ? orientation::kLandscape : orientation::kPortrait;
  } else {
    const int32_t index = choices_->GetItemIndex();
    if (index <= 0 || size_t(index) > printers_.size()) {
      std::string path;
      if (!ChosenPdfFile(path)) return;  // the user was told why; the dialog stays
      spec_.settings.destination = kPdfFileDestination;
      spec_.settings.pdfPath = path;
    } else {
      spec_.settings.destination = printers_[size_t(index - 1)];
    }
  }
  accepted_ = true;
  ModalResult = 1;
}

namespace {

// The longest name of a file in a folder, in bytes.
constexpr size_t kLongestFileName = 255;

// What a name holds that is no regular file, in the user's words.
std::string WhatTheNameHolds(const std::filesystem::file_status& held) {
  namespace fs = std::filesystem;
  switch (held.type()) {
    case fs::file_type::fifo: return "a named pipe";
    case fs::file_type::character:
    case fs::file_type::block: return "a device";
    case fs::file_type::socket: return "a socket";
    case fs::file_type::directory: return "a folder";
    default: return "no regular file";
  }
}

}  // namespace

bool TPrintDialogForm::ChosenPdfFile(std::string& path) {
  namespace fs = std::filesystem;
  const std::string shown = file_->Text.Get().ToStdString();
  if (shown.empty()) {
    TellWhyNotTaken("Name the PDF file the pages are to be written to.");
    return false;
  }
  // The name the field shows is the name the disc gets.
  std::string why;
  if (!ScreenToHostText(shown, HostTextUse::kPath, path, &why)) {
    TellWhyNotTaken("\"" + ScreenToHostTextMarked(shown, HostTextUse::kText) + "\" cannot be used. " + why);
    return false;
  }
  // A name without a folder goes where the field proposed its file.
  if (path.front() != '/') path = (fs::path(PdfPathOf(spec_.settings)).parent_path() / path).string();
  path = fs::path(path).lexically_normal().string();
  const std::string name = "\"" + fs::path(path).filename().string() + "\"";
  std::error_code error;
  const fs::path folder = fs::path(path).parent_path();
  if (fs::path(path).filename().empty() || fs::is_directory(path, error)) {
    TellWhyNotTaken("\"" + path + "\" is a folder: name a file in it for the pages.");
    return false;
  }
  if (!fs::is_directory(folder, error)) {
    TellWhyNotTaken(name + " cannot be written: its folder " + folder.string() + " does not exist.");
    return false;
  }
  // A name that holds no regular file (a named pipe, a device) never takes
  // the pages: said at once, and the dialog stays.
  if (const fs::file_status held = fs::status(path, error); fs::exists(held) && !fs::is_regular_file(held)) {
    TellWhyNotTaken(name + " cannot be written: it is " + WhatTheNameHolds(held) +
                    ", and the pages go only into a regular file.");
    return false;
  }
  if (fs::path(path).filename().string().size() > kLongestFileName) {
    TellWhyNotTaken(name + " cannot be used: the name is longer than the " + std::to_string(kLongestFileName) +
                    " bytes a file's name may have.");
    return false;
  }
  // Pages go to a file only in the format its name asks for.
  if (const std::string refusal = PdfNameRefusal(path); !refusal.empty()) {
    TellWhyNotTaken(name + " cannot be used: " + refusal + ".");
    return false;
  }
  // A server session's dialog takes only a file the session may change: a
  // name it may not use is refused here, before the user is asked anything.
  spec_.checkedPdfPath.clear();
  spec_.checkedPdfAllowed.clear();
  if (spec_.namedFileCheck) {
    std::string refusal;
    const std::string allowed = spec_.namedFileCheck(path, refusal);
    if (allowed.empty()) {
      TellWhyNotTaken(refusal + ".");
      return false;
    }
    spec_.checkedPdfPath = path;
    spec_.checkedPdfAllowed = allowed;
  }
  // Never replace a file without the user's say: No, Cancel, Escape and
  // the close box go back to the dialog.
  if (fs::exists(fs::symlink_status(path, error)) && !UserAgreesToReplace(path)) return false;
  return true;
}

void TPrintDialogForm::ListenToMessage(MessageT message, void* parameter) {
  switch (message) {
    case kOkMessage: Accept(); break;
    case kCancelMessage: ModalResult = 2; break;
    case kChoiceMessage: ShowDestination(); break;
    default: TForm::HandleNotification(message, parameter); break;
  }
}

bool TPrintDialogForm::Run() {
  // Over the window printing was asked from, as a message box opens.
  PlaceOverFrontWindow(*this);
  TPrintDialogForm* previous = running_print_form;
  running_print_form = this;
  ShowModal();
  running_print_form = previous;
  return accepted_;
}

TPrintDialogForm* RunningPrintDialogForm() { return running_print_form; }

bool RunPrintDialogForm(TComponent* /*owner*/, TPrintSpecification& spec, bool pageSetup) {
  std::vector<std::string> printers;
  if (!pageSetup) printers = os::ListPrintQueues();
  // On a copy: the form may be run after this call (RunDialogForm).
  auto made = std::make_unique<TPrintDialogForm>(spec, std::move(printers), pageSetup);
  // Over the window printing was asked from, as a message box opens.
  PlaceOverFrontWindow(*made);
  TPrintDialogForm* previous = running_print_form;
  running_print_form = made.get();
  std::unique_ptr<TForm> form = std::move(made);
  int32_t answer = 0;
  const auto* ran = dynamic_cast<const TPrintDialogForm*>(RunDialogForm(form, answer));
  running_print_form = previous;
  if (ran == nullptr || !ran->Accepted()) return false;
  spec = ran->Spec();
  return true;
}

}  // namespace zelk
