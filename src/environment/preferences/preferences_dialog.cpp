// The preferences dialog and the command that runs it.
#include "environment/preferences/preferences_dialog.h"

#include <filesystem>
#include <map>

#include "app/apl_task_local.h"
#include "app/front_end.h"
#include "app/reports.h"
#include "components/application/application.h"
#include "components/application/message_box.h"
#include "components/base/message_box_hook.h"
#include "components/base/string_colour_helpers.h"
#include "components/controls/buttons.h"
#include "components/controls/combo_box.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/controls/page_control.h"
#include "components/dialogs/colour_dialog.h"
#include "components/dialogs/file_dialogs.h"
#include "components/model/timer_screen_mouse.h"
#include "environment/keyboard/keymap_edit_window.h"
#include "environment/preferences/apply_preferences.h"
#include "environment/preferences/preference_fields.h"
#include "host/exchange/char_translation.h"
#include "host/exchange/host_text.h"
#include "host/settings/server_policy.h"
#include "platform/os/desktop.h"

namespace zelk {

namespace {

constexpr MessageT kOkMessage = 1, kCancelMessage = 2, kDefaultsMessage = 3, kUnitMessage = 4,
                   kWidthChoiceMessage = 5, kFontSizeMessage = 6;
constexpr int32_t kFontSizes[] = {10, 12, 14, 16, 20};
constexpr int32_t kWidth = 640, kHeight = 400;

TAPLPreferencesDialog* running_preferences = nullptr;
constexpr MessageT kSyntaxSwitchMessage = 7;
constexpr MessageT kLibraryButtonMessage = 100;  // + the library's number
constexpr MessageT kKeymapButtonMessage = 200;   // + 0 standard, 1 unified
constexpr MessageT kCustomizeButtonMessage = 210;  // + 0 standard, 1 unified
constexpr MessageT kWindowButtonMessage = 300;   // + the row

// The default window frames, one row per kind of window.
struct WindowPositionRow {
  const char* button;
  const char* title;
  int32_t SettingsBlock::*x;
  int32_t SettingsBlock::*y;
  int32_t SettingsBlock::*w;
  int32_t SettingsBlock::*h;
};
constexpr WindowPositionRow kWindowRows[] = {
    {"Session window...", "Sample APL session window", &SettingsBlock::session_win_default_x,
     &SettingsBlock::session_win_default_y, &SettingsBlock::session_win_default_w,
     &SettingsBlock::session_win_default_h},
    {"Editor window...", "Sample APL edit window", &SettingsBlock::edit_win_default_x,
     &SettingsBlock::edit_win_default_y, &SettingsBlock::edit_win_default_w, &SettingsBlock::edit_win_default_h},
    {"Debugger window...", "Sample APL debug window", &SettingsBlock::debug_win_default_x,
     &SettingsBlock::debug_win_default_y, &SettingsBlock::debug_win_default_w, &SettingsBlock::debug_win_default_h},
    {"Watch window...", "Sample APL watch window", &SettingsBlock::watch_win_default_x,
     &SettingsBlock::watch_win_default_y, &SettingsBlock::watch_win_default_w, &SettingsBlock::watch_win_default_h},
};
constexpr const char* kSampleHint =
    "Move and resize the sample window in the normal way\r\nto define the default position and size.\r\n\r\n"
    "Close the window when done.";
constexpr const char* kSampleText =
    "Move and resize the sample window in the normal way to define the default position and size.\r\n\r\n"
    "Close the window when done.";
constexpr int32_t kGreyedColour = 0x808080;

// The 21 colour settings, session first.
constexpr ColourControlRecord kColourControls[TAPLPreferencesDialog::kColourRecords] = {
    {&SettingsBlock::session_background_color, 0, -1, "SessionBackgroundColourButton", "SessionBackgroundColourLabel", "Background"},
    {&SettingsBlock::session_user_input_color, 1, 0, "SessionUserInputColourButton", "SessionUserInputColourLabel", "User input"},
    {&SettingsBlock::session_apl_output_color, 1, 1, "SessionAPLOutputColourButton", "SessionAPLOutputColourLabel", "APL output"},
    {&SettingsBlock::session_error_message_color, 1, 2, "SessionErrorMessageColourButton", "SessionErrorMessageColourLabel", "Error messages"},
    {&SettingsBlock::session_system_message_color, 1, 3, "SessionSystemMessageColourButton", "SessionSystemMessageColourLabel", "System messages"},
    {&SettingsBlock::syntax_background_color, 2, -1, "SyntaxBackgroundColourButton", nullptr, "Background"},
    {&SettingsBlock::syntax_unknown_color, 3, 0, "SyntaxForegroundColourButton", nullptr, "Text"},
    {&SettingsBlock::syntax_primitive_color, 3, 1, "SyntaxPrimitiveColourButton", "SyntaxPrimitiveColourLabel", "Primitives"},
    {&SettingsBlock::syntax_flow_color, 3, 2, "SyntaxFlowColourButton", "SyntaxFlowColourLabel", "Control flow"},
    {&SettingsBlock::syntax_quadname_color, 3, 3, "SyntaxQuadNameColourButton", "SyntaxQuadNameColourLabel", "System names"},
    {&SettingsBlock::syntax_function_color, 3, 4, "SyntaxFunctionColourButton", "SyntaxFunctionColourLabel", "Functions"},
    {&SettingsBlock::syntax_globalvar_color, 3, 5, "SyntaxGlobalVarColourButton", "SyntaxGlobalVarColourLabel", "Global variables"},
    {&SettingsBlock::syntax_localvar_color, 3, 6, "SyntaxLocalVarColourButton", "SyntaxLocalVarColourLabel", "Local variables"},
    {&SettingsBlock::syntax_label_color, 3, 7, "SyntaxLabelColourButton", "SyntaxLabelColourLabel", "Labels"},
    {&SettingsBlock::syntax_argument_color, 3, 8, "SyntaxArgumentColourButton", "SyntaxArgumentColourLabel", "Arguments"},
    {&SettingsBlock::syntax_result_color, 3, 9, "SyntaxResultColourButton", "SyntaxResultColourLabel", "Results"},
    {&SettingsBlock::syntax_undefined_color, 3, 15, "SyntaxUndefinedColourButton", "SyntaxUndefinedColourLabel", "Undefined names"},
    {&SettingsBlock::syntax_string_color, 3, 10, "SyntaxStringColourButton", "SyntaxStringColourLabel", "Strings"},
    {&SettingsBlock::syntax_numeric_color, 3, 11, "SyntaxNumericColourButton", "SyntaxNumericColourLabel", "Numbers"},
    {&SettingsBlock::syntax_comment_color, 3, 12, "SyntaxCommentColourButton", "SyntaxCommentColourLabel", "Comments"},
    {&SettingsBlock::syntax_diamond_color, 3, 14, "SyntaxDiamondColourButton", "SyntaxDiamondColourLabel", "Diamonds"},
};

// The session preview: each line with its kind (0 user input, 1 output,
// 2 error message, 3 system message).
struct SampleText {
  const char* text;  // UTF-8; CR LF ends a line
  int32_t kind;
};
constexpr SampleText kSessionSample[] = {
    {"      )FNS\r\n", 0},
    {"DISPLAY RUNTESTS        STATS\r\n", 1},
    {"      RUNTEST\r\n", 0},
    {"VALUE ERROR\r\n      RUNTEST\r\n      ^\r\n", 2},
    // As the session writes it: the file's path, then the time by the
    // default time format.
    {"========= Session saved: /home/user/sample.sess  2001-08-23 17.04.28 =========", 3},
};

// The syntax preview: a small function, each piece with its token kind;
// every kind from primitive to undefined name occurs.
constexpr SampleText kSyntaxSample[] = {
    // Z←L SAMPLE R;I;N;T;⎕IO;⎕ML
    {"Z", 9}, {"←", 1}, {"L", 8}, {" ", 13}, {"SAMPLE", 4}, {" ", 13}, {"R", 8}, {";", 1}, {"I", 6}, {";", 1},
    {"N", 6}, {";", 1}, {"T", 6}, {";", 1}, {"⎕IO", 3}, {";", 1}, {"⎕ML", 3}, {"\r\n", 13},
    // ⍝ Waits a moment for every item
    {"⍝ Waits a moment for every item", 12}, {"\r\n", 13},
    // T←⎕DL 0.5×N+1 ⍝ seconds
    {"T", 6}, {"←", 1}, {"⎕DL", 3}, {" ", 13}, {"0.5", 11}, {"×", 1}, {"N", 6}, {"+", 1}, {"1", 11}, {" ", 13},
    {"⍝ seconds", 12}, {"\r\n", 13},
    // →DONE×⍳0=⍴R ⋄ GLOBAL←'empty'
    {"→", 2}, {"DONE", 7}, {"×", 1}, {"⍳", 1}, {"0", 11}, {"=", 1}, {"⍴", 1}, {"R", 8}, {" ", 13}, {"⋄", 14},
    {" ", 13}, {"GLOBAL", 5}, {"←", 1}, {"'empty'", 10}, {"\r\n", 13},
    // DONE:
    {"DONE:", 7}, {"\r\n", 13},
    // :For I :In ⍳COUNT
    {":For", 2}, {" ", 13}, {"I", 6}, {" ", 13}, {":In", 2}, {" ", 13}, {"⍳", 1}, {"COUNT", 15}, {"\r\n", 13},
    // Z←'done'
    {"Z", 9}, {"←", 1}, {"'done'", 10},
};
constexpr const char* kSampleFontName = "ZELK";
// Symbols that keep within their cells: the circled ones (⌽ ⍉ ○) fill the
// whole cell of the session font and would run into their neighbours.
constexpr const char* kFontSampleText = "Sample ⍺←⍳⍴⍵";

// UTF-8 sample text as the APL text control holds it: host characters,
// CR alone ending a line.
std::string SampleHostText(const char* utf8) {
  std::string text = InternalToHostString(HostTextToInternal(utf8));
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    out += text[i] == '\n' ? '\r' : text[i];
  }
  return out;
}

using Flag = bool SettingsBlock::*;
using Text = std::string SettingsBlock::*;
constexpr std::array<Flag, 5> kPrintFlags = {&SettingsBlock::print_syntax_color, &SettingsBlock::print_line_numbers,
                                             &SettingsBlock::print_footer, &SettingsBlock::print_header,
                                             &SettingsBlock::print_wrap_lines};
constexpr const char* kPrintFlagCaptions[] = {"Print using syntax colouring", "Print line numbers",
                                              "Print page numbers", "Print a header line", "Wrap long lines"};
constexpr std::array<Flag, 3> kWindowFlags = {&SettingsBlock::edit_win_default_shrink,
                                              &SettingsBlock::watch_win_default_shrink,
                                              &SettingsBlock::save_window_positions};
constexpr const char* kWindowFlagCaptions[] = {"Editor windows shrink to fit", "Watch windows shrink to fit",
                                               "Save window positions"};
constexpr std::array<int32_t SettingsBlock::*, 4> kMargins = {
    &SettingsBlock::print_margin_left, &SettingsBlock::print_margin_right, &SettingsBlock::print_margin_top,
    &SettingsBlock::print_margin_bottom};
constexpr const char* kMarginCaptions[] = {"Left:", "Right:", "Top:", "Bottom:"};
constexpr std::array<Text, 2> kKeymaps = {&SettingsBlock::std_keymap, &SettingsBlock::unified_keymap};

// What a server session may do here, one pop-up each; the items are the
// modes in their order (refuse, ask, allow).
constexpr std::array<ServerReach, 7> kServerReaches = {
    ServerReach::kChildTasks, ServerReach::kShellCommands, ServerReach::kExternalCalls, ServerReach::kFunctionKeys,
    ServerReach::kClipboard,  ServerReach::kNetwork,       ServerReach::kUserFiles};
constexpr const char* kServerReachCaptions[] = {"Start APL tasks (which may do anything):",
                                                "Run shell commands:",
                                                "Call native code (external functions):",
                                                "Set or read the function keys:",
                                                "Read or replace the clipboard:",
                                                "Reach the network (sockets, web, mail):",
                                                "Change or delete files it did not make:"};
constexpr const char* kServerReachNames[] = {"ServerChildTasksList",    "ServerShellCommandsList",
                                             "ServerExternalCallsList", "ServerFunctionKeysList",
                                             "ServerClipboardList",     "ServerNetworkList",
                                             "ServerUserFilesList"};
constexpr const char* kReachModeItems[] = {"Refuse", "Ask each time", "Allow"};

template <typename Control>
Control* Place(Control* control, TWinControl* parent, int32_t left, int32_t top, int32_t width = 0) {
  control->ParentControl.Set(dynamic_cast<LView*>(parent));
  control->Left.Set(left);
  control->Top.Set(top);
  if (width > 0) control->Width.Set(width);
  return control;
}

TLabel* AddCaption(TForm* form, TWinControl* parent, const std::string& text, int32_t left, int32_t top) {
  auto* label = new TLabel(form);
  label->Caption.Set(AnsiString(text.c_str()));
  return Place(label, parent, left, top + 3);
}

TEdit* Field(TForm* form, TTabSheet* parent, int32_t left, int32_t top, int32_t width,
             std::map<TEdit*, TTabSheet*>& pages) {
  auto* field = new TEdit(form);
  pages[field] = parent;
  Place(field, parent, left, top, width);
  field->Height.Set(22);
  return field;
}

// What a field shows: the screen set's text.
std::string ScreenTextOf(const TEdit* field) { return field->Text.Get().ToStdString(); }

}  // namespace

void TAPLPreferencesDialog::ShowText(TEdit* field, const std::string& text) {
  // The settings' texts are host text (UTF-8: folders and files as the
  // disc names them); the field shows the screen set's.
  const std::string screen = HostTextToScreenText(text);
  field->Text.Set(AnsiString(screen));
  field->SetSelection(screen.size(), screen.size());
  shownTexts_[field] = text;
}

bool TAPLPreferencesDialog::Untouched(const TEdit* field) const {
  const auto shown = shownTexts_.find(field);
  return shown != shownTexts_.end() && HostTextToScreenText(shown->second) == ScreenTextOf(field);
}

std::string TAPLPreferencesDialog::TextOf(const TEdit* field) const {
  // Untouched, the text given, exactly (a letter the interpreter has no
  // code for shows as a question mark); typed, the field's characters.
  if (Untouched(field)) return shownTexts_.at(field);
  return ScreenToHostTextMarked(ScreenTextOf(field), HostTextUse::kPath);
}

void PreferenceColourSwatch::DrawSelf(gfx::Port& port) {
  const os::Rect f = CalcLocalFrameRect();
  const gfx::RGBColor fore = port.ForeColor();
  port.RGBForeColor(ColorToRGBColor(enabled ? colour : kGreyedColour));
  port.PaintRect({f.top, f.left, f.bottom, f.right});
  port.RGBForeColor({0x5555, 0x5555, 0x5555});
  port.FrameRect({f.top, f.left, f.bottom, f.right});
  port.RGBForeColor(fore);
}

void PreferenceColourSwatch::ClickSelf(const SMouseDownEvent&) {
  if (enabled) dialog_->ChooseColour(record_);
}

void PreferenceColourSwatch::Show(int32_t value, bool on) {
  colour = value;
  enabled = on;
  Refresh();
}

PreferencePreviewText::PreferencePreviewText(TAPLPreferencesDialog* dialog, bool syntax)
    : MRichEdit(dialog), dialog_(dialog), syntax_(syntax) {
  SetReadOnly(true);
  SetWordWrap(false);
  SetScrollBars(0);
}

void PreferencePreviewText::ClickSelf(const SMouseDownEvent& event) {
  // No selection: the click only names the piece under the mouse.
  int32_t offset = 0;
  MTextEdit::OffsetFromPoint(event.whereLocal.h, event.whereLocal.v, offset);
  if (syntax_)
    dialog_->SyntaxPreviewClick(offset);
  else
    dialog_->SessionPreviewClick(offset);
}

TAPLPreferencesDialog::TAPLPreferencesDialog(const SettingsBlock& defaults) : defaults_(defaults) {
  SetDescriptor("Preferences");
  SetClientWidth(kWidth);
  SetClientHeight(kHeight);
  pages_ = new TPageControl(this);
  Place(pages_, this, 10, 10, kWidth - 20);
  pages_->Height.Set(kHeight - 60);

  // Session.
  TTabSheet* page = AddPage("Session");
  AddCaption(this, page, "Text size:", 10, 10);
  fontSize_ = Place(new TComboBox(this), page, 150, 10, 80);
  for (int32_t size : kFontSizes) fontSize_->AddItem(AnsiString(std::to_string(size).c_str()));
  fontSize_->SetValueMessage(kFontSizeMessage);
  fontSize_->AddListener(this);
  fixedWidth_ = Place(new TRadioButton(this), page, 10, 44);
  fixedWidth_->Caption.Set(AnsiString("Fixed print width:"));
  fixedWidth_->SetValueMessage(kWidthChoiceMessage);
  fixedWidth_->AddListener(this);
  printWidth_ = Field(this, page, 150, 42, 80, fieldPages_);
  variableWidth_ = Place(new TRadioButton(this), page, 10, 72);
  variableWidth_->Caption.Set(AnsiString("Print width follows the window"));
  variableWidth_->SetValueMessage(kWidthChoiceMessage);
  variableWidth_->AddListener(this);
  AddCaption(this, page, "Session length:", 10, 104);
  sessionLength_ = Field(this, page, 150, 104, 120, fieldPages_);
  AddCaption(this, page, "Text colours:", 320, 10);
  for (size_t i = 0; i < 5; ++i) {
    auto* swatch = new PreferenceColourSwatch(this, i);
    swatch->PutInside(dynamic_cast<LView*>(page));
    swatch->ResizeFrameTo(36, 18, false);
    swatch->PlaceInSuperFrameAt(320, 40 + int32_t(i) * 26, false);
    swatches_[i] = swatch;
    swatchLabels_[i] = AddCaption(this, page, kColourControls[i].caption, 366, 38 + int32_t(i) * 26);
    swatchLabels_[i]->SetName(AnsiString(kColourControls[i].labelName));
  }
  fontFrame_ = Place(new TGroupBox(this), page, 10, 134, 290);
  fontFrame_->Height.Set(36);
  fontFrame_->Caption.Set(AnsiString(""));
  fontSample_ = new TLabel(this);
  fontSample_->ParentControl.Set(dynamic_cast<LView*>(fontFrame_));
  fontSample_->GetFont()->Name.Set(AnsiString(kSampleFontName));
  fontSample_->Caption.Set(AnsiString(SampleHostText(kFontSampleText).c_str()));
  sessionPreview_ = Place(new PreferencePreviewText(this, false), page, 10, 178, kWidth - 44);
  sessionPreview_->Height.Set(126);
  FillPreview(sessionPreview_, sessionSample_, false);

  // Syntax colouring.
  page = AddPage("Syntax");
  syntaxOn_ = Place(new TCheckBox(this), page, 10, 10, 200);
  syntaxOn_->Caption.Set(AnsiString("Use syntax colouring"));
  syntaxOn_->SetValueMessage(kSyntaxSwitchMessage);
  syntaxOn_->AddListener(this);
  for (size_t i = 5; i < kColourRecords; ++i) {
    const size_t n = i - 5;
    const int32_t left = 10 + int32_t(n / 6) * 200, top = 38 + int32_t(n % 6) * 24;
    auto* swatch = new PreferenceColourSwatch(this, i);
    swatch->PutInside(dynamic_cast<LView*>(page));
    swatch->ResizeFrameTo(36, 18, false);
    swatch->PlaceInSuperFrameAt(left, top, false);
    swatches_[i] = swatch;
    swatchLabels_[i] = AddCaption(this, page, kColourControls[i].caption, left + 46, top - 2);
    if (kColourControls[i].labelName) swatchLabels_[i]->SetName(AnsiString(kColourControls[i].labelName));
  }
  syntaxPreview_ = Place(new PreferencePreviewText(this, true), page, 10, 178, kWidth - 44);
  syntaxPreview_->Height.Set(126);
  FillPreview(syntaxPreview_, syntaxSample_, true);

  // Printing.
  page = AddPage("Printing");
  inches_ = Place(new TRadioButton(this), page, 10, 10);
  inches_->Caption.Set(AnsiString("Inches"));
  inches_->SetValueMessage(kUnitMessage);
  inches_->AddListener(this);
  metric_ = Place(new TRadioButton(this), page, 120, 10);
  metric_->Caption.Set(AnsiString("Millimetres"));
  metric_->SetValueMessage(kUnitMessage);
  metric_->AddListener(this);
  for (size_t i = 0; i < margins_.size(); ++i) {
    AddCaption(this, page, kMarginCaptions[i], 10, 40 + int32_t(i) * 28);
    margins_[i] = Field(this, page, 80, 40 + int32_t(i) * 28, 80, fieldPages_);
  }
  for (size_t i = 0; i < printChecks_.size(); ++i) {
    printChecks_[i] = Place(new TCheckBox(this), page, 220, 40 + int32_t(i) * 24, 250);
    printChecks_[i]->Caption.Set(AnsiString(kPrintFlagCaptions[i]));
  }

  // Errors.
  page = AddPage("Errors");
  const char* actions[] = {"Show the error in the session only", "Open the debugger at the error",
                           "Ask what to do with the error"};
  for (size_t i = 0; i < errorAction_.size(); ++i) {
    errorAction_[i] = Place(new TRadioButton(this), page, 10, 10 + int32_t(i) * 26);
    errorAction_[i]->Caption.Set(AnsiString(actions[i]));
  }

  // Windows.
  page = AddPage("Windows");
  for (size_t i = 0; i < windowChecks_.size(); ++i) {
    windowChecks_[i] = Place(new TCheckBox(this), page, 10, 10 + int32_t(i) * 24, 250);
    windowChecks_[i]->Caption.Set(AnsiString(kWindowFlagCaptions[i]));
  }
  AddCaption(this, page, "Default position and size:", 10, 96);
  for (size_t i = 0; i < std::size(kWindowRows); ++i) {
    auto* button = Place(new TButton(this), page, 10 + int32_t(i % 2) * 170, 124 + int32_t(i / 2) * 32, 160);
    button->Caption.Set(AnsiString(kWindowRows[i].button));
    button->SetValueMessage(kWindowButtonMessage + MessageT(i));
    button->AddListener(this);
  }
  sampleWindowMaker = [](int row) { return MakePreferenceSampleWindow(nullptr, row); };
  runSample = [](TForm& sample) { sample.ShowModal(); };

  // Libraries.
  page = AddPage("Libraries");
  for (size_t i = 0; i < libraries_.size(); ++i) {
    AddCaption(this, page, "Library " + std::to_string(i) + ":", 10, 8 + int32_t(i) * 27);
    libraries_[i] = Field(this, page, 90, 8 + int32_t(i) * 27, 420, fieldPages_);
    libraries_[i]->SetName(AnsiString(("Lib" + std::to_string(i) + "Edit").c_str()));
    auto* choose = Place(new TButton(this), page, 520, 8 + int32_t(i) * 27, 80);
    choose->Caption.Set(AnsiString("Choose..."));
    choose->SetName(AnsiString(("Lib" + std::to_string(i) + "Button").c_str()));
    choose->SetValueMessage(kLibraryButtonMessage + MessageT(i));
    choose->AddListener(this);
  }

  // Keyboard.
  page = AddPage("Keyboard");
  AddCaption(this, page, "Standard layout file:", 10, 10);
  keymaps_[0] = Field(this, page, 10, 34, 460, fieldPages_);
  for (int32_t i = 0; i < 2; ++i) {
    auto* choose = Place(new TButton(this), page, 480, 34 + i * 60, 100);
    choose->Caption.Set(AnsiString("Choose..."));
    choose->SetValueMessage(kKeymapButtonMessage + MessageT(i));
    choose->AddListener(this);
    auto* customize = Place(new TButton(this), page, 480, 58 + i * 60, 100);
    customize->Caption.Set(AnsiString("Customize..."));
    customize->SetName(AnsiString(i == 0 ? "StdCustomizeButton" : "UniCustomizeButton"));
    customize->SetValueMessage(kCustomizeButtonMessage + MessageT(i));
    customize->AddListener(this);
  }
  AddCaption(this, page, "Unified layout file:", 10, 70);
  keymaps_[1] = Field(this, page, 10, 94, 460, fieldPages_);

  // Workspace.
  page = AddPage("Workspace");
  AddCaption(this, page, "Workspace size:", 10, 10);
  wssize_ = Field(this, page, 140, 10, 120, fieldPages_);
  safety_ = Place(new TCheckBox(this), page, 10, 44, 300);
  safety_->Caption.Set(AnsiString("Ask before work would be lost"));
  // The server and its port share a line, so that every choice below fits.
  AddCaption(this, page, "Interpreter server:", 10, 80);
  host_ = Field(this, page, 140, 80, 200, fieldPages_);
  AddCaption(this, page, "Port:", 360, 80);
  port_ = Field(this, page, 400, 80, 80, fieldPages_);
  AddCaption(this, page, "A session on an interpreter server may, on this computer:", 10, 110);
  for (size_t i = 0; i < serverReach_.size(); ++i) {
    AddCaption(this, page, kServerReachCaptions[i], 30, 132 + int32_t(i) * 24);
    serverReach_[i] = Place(new TComboBox(this), page, 300, 132 + int32_t(i) * 24, 150);
    serverReach_[i]->SetName(AnsiString(kServerReachNames[i]));
    for (const char* item : kReachModeItems) serverReach_[i]->AddItem(AnsiString(item));
  }

  defaultsButton_ = Place(new TButton(this), this, 10, kHeight - 40, 90);
  defaultsButton_->Caption.Set(AnsiString("Defaults"));
  defaultsButton_->SetValueMessage(kDefaultsMessage);
  defaultsButton_->AddListener(this);
  cancel_ = Place(new TButton(this), this, kWidth - 190, kHeight - 40, 85);
  cancel_->Caption.Set(AnsiString("Cancel"));
  cancel_->SetValueMessage(kCancelMessage);
  cancel_->AddListener(this);
  cancel_->Cancel.Set(true);
  ok_ = Place(new TButton(this), this, kWidth - 95, kHeight - 40, 85);
  ok_->Caption.Set(AnsiString("OK"));
  ok_->SetValueMessage(kOkMessage);
  ok_->AddListener(this);
  ok_->Default.Set(true);
  CloseClicksCancel = false;
  for (const auto& [field, sheet] : fieldPages_) field->OnExit.Set(this, &TAPLPreferencesDialog::FieldExit);
  pages_->ActivePage.Set(pages_->GetPage(0));
}

TAPLPreferencesDialog::~TAPLPreferencesDialog() = default;

TTabSheet* TAPLPreferencesDialog::AddPage(const char* title) {
  auto* sheet = new TTabSheet(this);
  sheet->Caption.Set(AnsiString(title));
  sheet->PageControl.Set(pages_);
  return sheet;
}

void TAPLPreferencesDialog::SetSettings(const SettingsBlock& settings) {
  working_ = settings;
  keyboardFilesChanged_ = false;
  LoadAll();
}

void TAPLPreferencesDialog::LoadAll() {
  loading_ = true;
  int32_t chosen = -1;
  for (size_t i = 0; i < std::size(kFontSizes); ++i)
    if (kFontSizes[i] == working_.text_font_size) chosen = int32_t(i);
  fontSize_->SetItemIndex(chosen);
  shownFontSize_ = fontSize_->GetItemIndex();
  fixedWidth_->Checked.Set(working_.fixed_print_width);
  variableWidth_->Checked.Set(!working_.fixed_print_width);
  ShowText(printWidth_, std::to_string(working_.quad_pw));
  printWidth_->Enabled.Set(working_.fixed_print_width);
  ShowText(sessionLength_, std::to_string(working_.session_length));
  syntaxOn_->Checked.Set(working_.syntax_color_on);
  for (size_t i = 0; i < 5; ++i) swatches_[i]->Show(working_.*kColourControls[i].setting, true);
  fontSample_->GetFont()->Size.Set(working_.text_font_size);
  PlaceFontSample();
  LoadSessionPreview();
  LoadSyntaxPage();
  inches_->Checked.Set(!working_.print_units_metric);
  metric_->Checked.Set(working_.print_units_metric);
  LoadMargins();
  for (size_t i = 0; i < printChecks_.size(); ++i) printChecks_[i]->Checked.Set(working_.*kPrintFlags[i]);
  const int32_t action = working_.function_error_action == 1 || working_.function_error_action == 2
                             ? working_.function_error_action
                             : 0;
  for (size_t i = 0; i < errorAction_.size(); ++i) errorAction_[i]->Checked.Set(int32_t(i) == action);
  for (size_t i = 0; i < windowChecks_.size(); ++i) windowChecks_[i]->Checked.Set(working_.*kWindowFlags[i]);
  for (size_t i = 0; i < libraries_.size(); ++i) ShowText(libraries_[i], working_.*kUserLibraryFolders[i]);
  for (size_t i = 0; i < keymaps_.size(); ++i) ShowText(keymaps_[i], working_.*kKeymaps[i]);
  ShowText(wssize_, FormatWorkspaceSize(working_.wssize));
  safety_->Checked.Set(working_.safety);
  ShowText(host_, working_.host);
  ShowText(port_, std::to_string(working_.port));
  for (size_t i = 0; i < serverReach_.size(); ++i) {
    shownReach_[i] = ServerReachMode(working_, kServerReaches[i]);
    serverReach_[i]->SetItemIndex(int32_t(shownReach_[i]));
  }
  loading_ = false;
}

void TAPLPreferencesDialog::FillPreview(PreferencePreviewText* preview, std::vector<PreferenceSampleRange>& ranges,
                                        bool syntax) {
  preview->GetFont()->Name.Set(AnsiString(kSampleFontName));
  std::string text;
  ranges.clear();
  const auto add = [&](const SampleText& sample) {
    const std::string piece = SampleHostText(sample.text);
    ranges.push_back({int32_t(text.size()), int32_t(piece.size()), sample.kind});
    text += piece;
  };
  if (syntax)
    for (const SampleText& sample : kSyntaxSample) add(sample);
  else
    for (const SampleText& sample : kSessionSample) add(sample);
  preview->SetText(AnsiString(text.c_str()));
  preview->SetSelection(0, 0);
}

void TAPLPreferencesDialog::ColourSessionKind(int32_t kind, int32_t colour) {
  for (const PreferenceSampleRange& line : sessionSample_)
    if (line.kind == kind && line.length > 0) sessionPreview_->SetRangeColor(line.start, line.length, colour);
  sessionPreview_->Refresh();
}

void TAPLPreferencesDialog::LoadSessionPreview() {
  sessionPreview_->SetBackColor(ColorToRGBColor(working_.session_background_color));
  sessionPreview_->SetFontSize(working_.text_font_size);
  for (size_t i = 1; i < 5; ++i) ColourSessionKind(kColourControls[i].index, working_.*kColourControls[i].setting);
}

void TAPLPreferencesDialog::PlaceFontSample() {
  // Centred in its frame, by integer halves.
  fontSample_->Left.Set(fontFrame_->Width.Get() / 2 - fontSample_->Width.Get() / 2);
  fontSample_->Top.Set(fontFrame_->Height.Get() / 2 - fontSample_->Height.Get() / 2);
}

void TAPLPreferencesDialog::FontSizeChosen() {
  const int32_t chosen = fontSize_->GetItemIndex();
  if (chosen < 0 || size_t(chosen) >= std::size(kFontSizes)) return;
  working_.text_font_size = kFontSizes[chosen];
  fontSample_->GetFont()->Size.Set(working_.text_font_size);
  PlaceFontSample();
  sessionPreview_->SetFontSize(working_.text_font_size);
  syntaxPreview_->SetFontSize(working_.text_font_size);
}

void TAPLPreferencesDialog::LoadSyntaxPage() {
  const bool on = working_.syntax_color_on;
  syntaxOn_->Checked.Set(on);
  for (size_t i = 5; i < kColourRecords; ++i) {
    // The background and the plain text stay; the token kinds go grey.
    const bool always = kColourControls[i].group == 2 || kColourControls[i].index == 0;
    swatches_[i]->Show(working_.*kColourControls[i].setting, on || always);
    if (!always) swatchLabels_[i]->Enabled.Set(on);
  }
  syntaxPreview_->SetBackColor(ColorToRGBColor(working_.syntax_background_color));
  syntaxPreview_->SetFontSize(working_.text_font_size);
  const int32_t length = syntaxPreview_->GetTextLength();
  if (!on) {
    if (length > 0) syntaxPreview_->SetRangeColor(0, length, working_.syntax_unknown_color);
  } else {
    // Each token kind in its record's colour; blanks and line ends in the
    // plain text colour.
    for (const PreferenceSampleRange& piece : syntaxSample_) {
      int32_t colour = working_.syntax_unknown_color;
      for (size_t i = 7; i < kColourRecords; ++i)
        if (kColourControls[i].index == piece.kind) colour = working_.*kColourControls[i].setting;
      if (piece.length > 0) syntaxPreview_->SetRangeColor(piece.start, piece.length, colour);
    }
  }
  syntaxPreview_->Refresh();
}

void TAPLPreferencesDialog::PickerPosition(int32_t dialogLeft, int32_t dialogTop, int32_t screenWidth,
                                           int32_t screenHeight, int32_t& left, int32_t& top) {
  constexpr int32_t kPickerWidth = 533, kPickerHeight = 288, kInset = 50;
  left = std::max(std::min(dialogLeft + kInset, screenWidth - kPickerWidth), kInset);
  top = std::max(std::min(dialogTop + kInset, screenHeight - kPickerHeight), kInset);
}

bool TAPLPreferencesDialog::ChooseColour(size_t record) {
  if (record >= kColourRecords) return false;
  const ColourControlRecord& r = kColourControls[record];
  int32_t left = 0, top = 0;
  // The application's screen object when there is one, else the screen
  // itself: a screen of no size would put the picker at the top left.
  const os::Rect screen = os::ScreenBounds();
  PickerPosition(GetLeft(), GetTop(), Screen ? Screen->Width.Get() : screen.Width(),
                 Screen ? Screen->Height.Get() : screen.Height(), left, top);
  int32_t colour = working_.*r.setting;
  const std::string prompt = r.labelName ? r.caption : "";
  bool chosen = false;
  if (colourPicker) {
    chosen = colourPicker(prompt, colour, left, top);
  } else {
    TColorDialog picker;
    picker.Title = AnsiString(prompt.c_str());
    picker.Color = colour;
    picker.placed = true;
    picker.Left = left;
    picker.Top = top;
    chosen = picker.Execute();
    colour = picker.Color;
  }
  if (!chosen) return false;
  working_.*r.setting = colour & 0xFFFFFF;
  swatches_[record]->Show(working_.*r.setting, true);
  switch (r.group) {
    case 0:
      sessionPreview_->SetBackColor(ColorToRGBColor(working_.*r.setting));
      sessionPreview_->Refresh();
      break;
    case 1:
      ColourSessionKind(r.index, working_.*r.setting);
      break;
    default:
      LoadSyntaxPage();
      break;
  }
  return true;
}

int32_t TAPLPreferencesDialog::SessionRecordAt(int32_t offset) const {
  for (const PreferenceSampleRange& line : sessionSample_) {
    if (offset < line.start || offset >= line.start + line.length) continue;
    for (size_t i = 1; i < 5; ++i)
      if (kColourControls[i].index == line.kind) return int32_t(i);
  }
  return -1;
}

int32_t TAPLPreferencesDialog::SyntaxRecordAt(int32_t offset) const {
  constexpr int32_t kForegroundRecord = 6;
  if (!working_.syntax_color_on) return kForegroundRecord;
  for (const PreferenceSampleRange& piece : syntaxSample_) {
    if (offset < piece.start || offset >= piece.start + piece.length) continue;
    for (size_t i = 7; i < kColourRecords; ++i)
      if (kColourControls[i].index == piece.kind) return int32_t(i);
    return -1;
  }
  return -1;
}

bool TAPLPreferencesDialog::SessionPreviewClick(int32_t offset) {
  const int32_t record = SessionRecordAt(offset);
  return record >= 0 && ChooseColour(size_t(record));
}

bool TAPLPreferencesDialog::SyntaxPreviewClick(int32_t offset) {
  const int32_t record = SyntaxRecordAt(offset);
  return record >= 0 && ChooseColour(size_t(record));
}

void TAPLPreferencesDialog::LoadMargins() {
  for (size_t i = 0; i < margins_.size(); ++i)
    ShowText(margins_[i], FormatMargin(working_.*kMargins[i], working_.print_units_metric));
}

void TAPLPreferencesDialog::UnitChanged() {
  const bool metric = metric_->Checked.Get();
  if (metric == working_.print_units_metric) return;
  // The fields are read in the unit they were shown in; an invalid one
  // keeps its old value.
  for (size_t i = 0; i < margins_.size(); ++i) {
    const auto r = ParseMargin(TextOf(margins_[i]), working_.print_units_metric);
    if (r.ok) working_.*kMargins[i] = r.value;
  }
  working_.print_units_metric = metric;
  LoadMargins();
}

bool TAPLPreferencesDialog::Refuse(TEdit* field, const std::string& message) {
  lastMessage_ = message;
  if (const auto page = fieldPages_.find(field); page != fieldPages_.end()) pages_->ActivePage.Set(page->second);
  // The field keeps the focus, even while the form is not the target.
  SetFocusedControl(field);
  field->SetFocus();
  field->SetSelection(0, ScreenTextOf(field).size());
  ShowMessageBox(message, kErrorCaption, 0x41);
  return false;
}

void TAPLPreferencesDialog::StoreTexts() {
  for (size_t i = 0; i < libraries_.size(); ++i) working_.*kUserLibraryFolders[i] = TextOf(libraries_[i]);
  for (size_t i = 0; i < keymaps_.size(); ++i) working_.*kKeymaps[i] = TextOf(keymaps_[i]);
  working_.host = TextOf(host_);
}

bool TAPLPreferencesDialog::CheckField(TEdit* field) {
  // A number the user did not touch keeps its value: the field shows it
  // rounded (a size in MB, a margin in inches), and a value the preference
  // file gave stays as it was unless the user changes it.
  if (Untouched(field)) return true;
  const std::string text = TextOf(field);
  if (field == printWidth_) {
    const auto width = ParseBoundedNumber(text, 40, 390, working_.fixed_print_width);
    if (!width.ok) return Refuse(field, width.message);
    if (working_.fixed_print_width) working_.quad_pw = width.value;
  } else if (field == sessionLength_) {
    const auto length = ParseBoundedNumber(text, 2000, 10000000);
    if (!length.ok) return Refuse(field, length.message);
    working_.session_length = length.value;
  } else if (field == wssize_) {
    const auto wssize = ParseWorkspaceSize(text, working_.default_apl == 0);
    if (!wssize.ok) return Refuse(field, wssize.message);
    working_.wssize = wssize.value;
  } else if (field == port_) {
    const auto port = ParsePort(text);
    if (!port.ok) return Refuse(field, port.message);
    working_.port = port.value;
  } else if (field == host_) {
    working_.host = text;
  } else {
    for (size_t i = 0; i < margins_.size(); ++i) {
      if (field != margins_[i]) continue;
      const auto margin = ParseMargin(text, working_.print_units_metric);
      if (!margin.ok) return Refuse(field, margin.message);
      working_.*kMargins[i] = margin.value;
    }
    for (size_t i = 0; i < libraries_.size(); ++i)
      if (field == libraries_[i]) working_.*kUserLibraryFolders[i] = text;
    for (size_t i = 0; i < keymaps_.size(); ++i)
      if (field == keymaps_[i]) working_.*kKeymaps[i] = text;
  }
  return true;
}

void TAPLPreferencesDialog::FieldExit(TObject* sender) {
  // Leaving towards Cancel skips the check: the user is abandoning it all.
  if (GetFocusedControl() == cancel_) return;
  auto* field = dynamic_cast<TEdit*>(sender);
  if (!field || fieldPages_.count(field) == 0 || !field->Enabled.Get()) return;
  CheckField(field);
}

bool TAPLPreferencesDialog::CheckFields() {
  lastMessage_.clear();
  // What needs no check is taken first, whether the checks pass or not.
  StoreTexts();
  working_.fixed_print_width = fixedWidth_->Checked.Get();
  working_.syntax_color_on = syntaxOn_->Checked.Get();
  for (size_t i = 0; i < printChecks_.size(); ++i) working_.*kPrintFlags[i] = printChecks_[i]->Checked.Get();
  for (size_t i = 0; i < errorAction_.size(); ++i)
    if (errorAction_[i]->Checked.Get()) working_.function_error_action = int32_t(i);
  for (size_t i = 0; i < windowChecks_.size(); ++i) working_.*kWindowFlags[i] = windowChecks_[i]->Checked.Get();
  working_.safety = safety_->Checked.Get();
  // A server session's reach is written only when the user changed it, so
  // that one still following server_host_calls goes on following it.
  for (size_t i = 0; i < serverReach_.size(); ++i) {
    const int32_t chosen = serverReach_[i]->GetItemIndex();
    if (chosen >= 0 && chosen < int32_t(std::size(kReachModeItems)) && ReachMode(chosen) != shownReach_[i])
      SetServerReachMode(working_, kServerReaches[i], ReachMode(chosen));
  }
  // A size the list does not offer stays until the user chooses one.
  const int32_t size = fontSize_->GetItemIndex();
  if (size != shownFontSize_ && size >= 0 && size_t(size) < std::size(kFontSizes))
    working_.text_font_size = kFontSizes[size];

  // In this order, stopping at the first that fails.
  TEdit* const order[] = {printWidth_, sessionLength_, margins_[0], margins_[1], margins_[2], margins_[3],
                          wssize_, port_};
  for (TEdit* field : order)
    if (!CheckField(field)) return false;
  return true;
}

void TAPLPreferencesDialog::RestorePageDefaults() {
  const int32_t page = pages_->ActivePage.Get()->PageIndex.Get();
  const SettingsBlock& d = defaults_;
  StoreTexts();
  switch (page) {
    case 0:
      working_.text_font_size = d.text_font_size;
      working_.restore_session = d.restore_session;
      working_.fixed_print_width = d.fixed_print_width;
      working_.quad_pw = d.quad_pw;
      working_.session_length = d.session_length;
      for (size_t i = 0; i < 5; ++i) working_.*kColourControls[i].setting = d.*kColourControls[i].setting;
      break;
    case 1:
      working_.syntax_color_on = d.syntax_color_on;
      for (size_t i = 5; i < kColourRecords; ++i) working_.*kColourControls[i].setting = d.*kColourControls[i].setting;
      break;
    case 2:
      working_.print_units_metric = d.print_units_metric;
      for (auto margin : kMargins) working_.*margin = d.*margin;
      for (auto flag : kPrintFlags) working_.*flag = d.*flag;
      break;
    case 3:
      working_.function_error_action = d.function_error_action;
      break;
    case 4:
      for (auto flag : kWindowFlags) working_.*flag = d.*flag;
      for (const WindowPositionRow& row : kWindowRows)
        for (auto frame : {row.x, row.y, row.w, row.h}) working_.*frame = d.*frame;
      break;
    case 5:
      for (auto library : kUserLibraryFolders) working_.*library = d.*library;
      break;
    case 6:
      for (auto keymap : kKeymaps) working_.*keymap = d.*keymap;
      break;
    case 7:
      // Fixed values, whatever the defaults say.
      working_.wssize = 20480;
      working_.safety = true;
      working_.host = d.host;
      working_.port = d.port;
      working_.default_apl = d.default_apl;
      working_.server_host_calls = d.server_host_calls;
      working_.server_shell_commands = d.server_shell_commands;
      working_.server_external_calls = d.server_external_calls;
      working_.server_child_tasks = d.server_child_tasks;
      working_.server_function_keys = d.server_function_keys;
      working_.server_clipboard = d.server_clipboard;
      working_.server_network = d.server_network;
      working_.server_user_files = d.server_user_files;
      break;
    default:
      break;
  }
  LoadAll();
}

void TAPLPreferencesDialog::ListenToMessage(MessageT message, void* parameter) {
  switch (message) {
    case kOkMessage:
      if (CheckFields()) ModalResult = 1;
      break;
    case kCancelMessage:
      ModalResult = 2;
      break;
    case kDefaultsMessage:
      RestorePageDefaults();
      break;
    case kUnitMessage:
      if (!loading_) UnitChanged();
      break;
    case kWidthChoiceMessage:
      if (!loading_) printWidth_->Enabled.Set(fixedWidth_->Checked.Get());
      break;
    case kFontSizeMessage:
      if (!loading_) FontSizeChosen();
      break;
    case kSyntaxSwitchMessage:
      if (!loading_) {
        working_.syntax_color_on = syntaxOn_->Checked.Get();
        LoadSyntaxPage();
      }
      break;
    default:
      if (message >= kLibraryButtonMessage && message < kLibraryButtonMessage + 10) {
        ChooseLibraryFolder(int(message - kLibraryButtonMessage));
      } else if (message >= kWindowButtonMessage && message < kWindowButtonMessage + MessageT(std::size(kWindowRows))) {
        SetWindowPosition(int(message - kWindowButtonMessage));
      } else if (message >= kKeymapButtonMessage && message < kKeymapButtonMessage + 2) {
        ChooseKeymapFile(int(message - kKeymapButtonMessage));
      } else if (message >= kCustomizeButtonMessage && message < kCustomizeButtonMessage + 2) {
        EditKeymap(int(message - kCustomizeButtonMessage));
      } else {
        TForm::HandleNotification(message, parameter);
      }
      break;
  }
}

bool TAPLPreferencesDialog::ChooseLibraryFolder(int library) {
  if (library < 0 || library >= 10) return false;
  TFolderDialog chooser;
  chooser.Title = AnsiString(("Select APL user library " + std::to_string(library)).c_str());
  std::error_code error;
  const std::string current = TextOf(libraries_[size_t(library)]);
  if (!current.empty() && std::filesystem::is_directory(current, error))
    chooser.InitialDir = AnsiString(current.c_str());
  if (!chooser.Execute()) return false;
  std::string folder = PosixFromColon(chooser.FileName.ToStdString());
  if (folder.empty() || folder.back() != '/') folder += '/';
  working_.*kUserLibraryFolders[size_t(library)] = folder;
  ShowText(libraries_[size_t(library)], folder);
  return true;
}

bool TAPLPreferencesDialog::ChooseKeymapFile(int which) {
  if (which < 0 || which >= 2) return false;
  TOpenDialog chooser;
  const std::string current = TextOf(keymaps_[size_t(which)]);
  if (current.empty())
    chooser.InitialDir = AnsiString(keymapFolder.c_str());
  else
    chooser.FileName = AnsiString(current.c_str());
  if (!chooser.Execute()) return false;
  AnsiString path;
  if (!chooser.GetFile(0, path)) return false;
  working_.*kKeymaps[size_t(which)] = path.ToStdString();
  ShowText(keymaps_[size_t(which)], path.ToStdString());
  return true;
}

bool TAPLPreferencesDialog::EditKeymap(int which) {
  if (which < 0 || which >= 2) return false;
  FrontEnd* frontEnd = FrontEnd::Current();
  if (!frontEnd) return false;
  const std::string edited = EditKeymapFile(*frontEnd, TextOf(keymaps_[size_t(which)]), which == 0);
  if (edited.empty()) return false;
  working_.*kKeymaps[size_t(which)] = edited;
  ShowText(keymaps_[size_t(which)], edited);
  keyboardFilesChanged_ = true;
  return true;
}

bool TAPLPreferencesDialog::SetWindowPosition(int row) {
  if (row < 0 || size_t(row) >= std::size(kWindowRows)) return false;
  const WindowPositionRow& r = kWindowRows[size_t(row)];
  std::unique_ptr<TForm> sample;
  try {
    sample.reset(sampleWindowMaker ? sampleWindowMaker(row) : nullptr);
    if (sample) {
      sample->Hide();
      PrepareSampleWindow(*sample, r.title, SampleHostText(kSampleText));
    }
  } catch (...) {
    sample.reset();
  }
  if (!sample) {
    lastMessage_ = "Cannot create sample window";
    ShowMessageBox(lastMessage_, kErrorCaption, 0x41);
    return false;
  }
  if (working_.*r.w != 0) {
    sample->SetLeft(working_.*r.x);
    sample->SetTop(working_.*r.y);
    sample->SetWidth(working_.*r.w);
    sample->SetHeight(working_.*r.h);
  }
  sample->Hint.Set(AnsiString(kSampleHint));
  if (runSample) runSample(*sample);
  working_.*r.x = sample->GetLeft();
  working_.*r.y = sample->GetTop();
  working_.*r.w = sample->GetWidth();
  working_.*r.h = sample->GetHeight();
  return true;
}

void InstallPreferences(FrontEnd& frontEnd) {
  frontEnd.showPreferences = [&frontEnd](APLTaskLocal* task) { ShowPreferences(frontEnd, task); };
}

TAPLPreferencesDialog* RunningPreferencesDialog() { return running_preferences; }

void ShowPreferences(FrontEnd& frontEnd, APLTaskLocal* task) {
  if (frontEnd.runtimeMode) return;
  std::unique_ptr<TAPLPreferencesDialog> dialog;
  try {
    dialog = std::make_unique<TAPLPreferencesDialog>(frontEnd.settings.defaults);
  } catch (...) {
    ReportOutOfMemory(frontEnd, "Cannot display preferences dialog", 2);
    return;
  }
  dialog->SetSettings(frontEnd.settings.block);
  dialog->keymapFolder = frontEnd.settings.folders.application + "/keymaps";
  dialog->sampleWindowMaker = [&frontEnd](int row) { return MakePreferenceSampleWindow(&frontEnd, row); };
  const bool aplKeyboard = frontEnd.settings.block.apl_keyboard;
  SetKeyboardMode(frontEnd.settings.block, 4);
  // Over the window it was asked from, as a message box opens.
  PlaceOverFrontWindow(*dialog);
  TAPLPreferencesDialog* previous = running_preferences;
  running_preferences = dialog.get();
  const int32_t result = dialog->ShowModal();
  running_preferences = previous;
  if (aplKeyboard) SetKeyboardMode(frontEnd.settings.block, 3);
  if (result != 1) return;
  SettingsBlock chosen = dialog->GetSettings();
  if (aplKeyboard) SetKeyboardMode(chosen, 3);
  ApplyPreferences(frontEnd, task, chosen, dialog->KeyboardFilesChanged());
}

}  // namespace zelk
