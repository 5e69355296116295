// TAPLPreferencesDialog: the modal form in which the user edits the
// environment's settings on a private copy (the working settings): the
// session text size and print width, printing margins and options, the
// editor's reaction to errors, the library folders, the keyboard layout
// files, the workspace and what a session on an interpreter server may do
// on this computer.  A text field is checked when it loses the
// focus (unless the focus goes to Cancel) and all of them again when the
// user presses OK; an invalid one shows its message, takes the focus and
// keeps the dialog open.  Two previews show the session and syntax colours
// live; clicking a piece of either opens the picker for its colour.  The caller takes the working settings back on OK
// (ShowPreferences, below, applies them).
#pragma once

#include <array>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "components/model/form.h"
#include "components/text/apl_rich_edit.h"
#include "host/settings/server_policy.h"
#include "host/settings/settings.h"
#include "platform/framework/pane.h"

namespace zelk {

class APLTaskLocal;
class FrontEnd;
class TButton;
class TCheckBox;
class TComboBox;
class TEdit;
class TGroupBox;
class TLabel;
class TPageControl;
class TRadioButton;
class TTabSheet;

class TAPLPreferencesDialog;

// A swatch of one colour setting; a click opens the colour picker.  Greyed
// (and deaf to clicks) while its setting does not apply.
class PreferenceColourSwatch : public LPane {
 public:
  PreferenceColourSwatch(TAPLPreferencesDialog* dialog, size_t record) : dialog_(dialog), record_(record) {}
  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  void Show(int32_t value, bool on);
  int32_t colour = 0;
  bool enabled = true;

 private:
  TAPLPreferencesDialog* dialog_;
  size_t record_;
};

// A preview text of the dialog: read-only, its text never selected; a click
// asks the dialog for the colour of the piece under the mouse.
class PreferencePreviewText : public MRichEdit {
 public:
  PreferencePreviewText(TAPLPreferencesDialog* dialog, bool syntax);
  void ClickSelf(const SMouseDownEvent& event) override;

 private:
  TAPLPreferencesDialog* dialog_;
  bool syntax_;
};

// One sample piece of a preview: where it lies (line ends counted as one
// character) and its kind (session line kind or token kind).
struct PreferenceSampleRange {
  int32_t start = 0;
  int32_t length = 0;
  int32_t kind = 0;
};

// One colour setting of the dialog: its swatch and caption, its group (0
// session background, 1 session text kind, 2 syntax background, 3 syntax
// token kind) and the kind within the group.
struct ColourControlRecord {
  int32_t SettingsBlock::*setting;
  int32_t group;
  int32_t index;
  const char* buttonName;
  const char* labelName;  // null: no caption
  const char* caption;
};

class TAPLPreferencesDialog : public TForm {
 public:
  explicit TAPLPreferencesDialog(const SettingsBlock& defaults);
  ~TAPLPreferencesDialog() override;

  void SetSettings(const SettingsBlock& settings);
  SettingsBlock GetSettings() const { return working_; }
  bool KeyboardFilesChanged() const { return keyboardFilesChanged_; }

  void ListenToMessage(MessageT message, void* parameter) override;
  // OK: every field checked in order (print width, session length, the
  // four margins, workspace size, port); true when all passed and the
  // working settings hold them.
  bool CheckFields();
  // The Defaults button: the page on show gets its defaults back.
  void RestorePageDefaults();

  // The colour picker for one of the 21 colour records; true when the user
  // chose a colour (the setting and its swatch then show it).
  bool ChooseColour(size_t record);
  // The folder chooser for library 0 to 9, the file chooser for the
  // standard (0) or unified (1) keymap file; true when one was chosen.
  bool ChooseLibraryFolder(int library);
  bool ChooseKeymapFile(int which);
  // The "Customize..." buttons: the keymap editor on the standard (0) or
  // unified (1) keymap file; true when the user confirmed it, the field
  // then naming the file the editor saved.
  bool EditKeymap(int which);
  // The Windows page's set-position buttons (0 session, 1 editor,
  // 2 debugger, 3 watch): a sample window of that kind, out of service, at
  // the row's default frame (its natural place while the width is 0); the
  // user moves and sizes it and closes it, and its frame becomes the row's
  // default.  False when the sample could not be made.
  bool SetWindowPosition(int row);
  // Makes the sample window of a row (the session row needs the front end,
  // so the caller provides it); none when it cannot.
  std::function<TForm*(int row)> sampleWindowMaker;
  // Runs the sample modally (tests put their own).
  std::function<void(TForm& sample)> runSample;

  // Where the keymap chooser starts when no file is named yet.
  std::string keymapFolder;

  // Where the colour picker opens: 50 pixels below and right of the
  // dialog's corner, kept on the screen for a 533 by 288 picker and never
  // nearer the screen's top-left than (50, 50).
  static void PickerPosition(int32_t dialogLeft, int32_t dialogTop, int32_t screenWidth, int32_t screenHeight,
                             int32_t& left, int32_t& top);
  // The picker itself (the platform colour dialog unless a test puts its
  // own): prompt, colour in and out, position; true when confirmed.
  std::function<bool(const std::string& prompt, int32_t& colour, int32_t left, int32_t top)> colourPicker;

  // A click at a character offset of the session or syntax preview: the
  // picker for the colour of the line or piece there.  False when nothing
  // was offered or the picker was cancelled.
  bool SessionPreviewClick(int32_t offset);
  bool SyntaxPreviewClick(int32_t offset);
  // The record a preview click offers (-1: none).
  int32_t SessionRecordAt(int32_t offset) const;
  int32_t SyntaxRecordAt(int32_t offset) const;

  // Colours the syntax preview and greys the token-kind swatches while
  // syntax colouring is off.
  void LoadSyntaxPage();
  // The session preview's background, size and line colours.
  void LoadSessionPreview();
  PreferenceColourSwatch* Swatch(size_t record) const { return swatches_[record]; }
  static constexpr size_t kColourRecords = 21;

  // The controls, for tests and scripts.
  TPageControl* Pages() const { return pages_; }
  TEdit* PrintWidthField() const { return printWidth_; }
  TEdit* SessionLengthField() const { return sessionLength_; }
  TEdit* MarginField(int i) const { return margins_[size_t(i)]; }
  TEdit* WorkspaceSizeField() const { return wssize_; }
  TEdit* PortField() const { return port_; }
  TEdit* HostField() const { return host_; }
  // The pop-ups of what a server session may do here: 0 local child tasks,
  // 1 shell commands, 2 external calls; items refuse, ask, allow.
  TComboBox* ServerReachList(int i) const { return serverReach_[size_t(i)]; }
  TEdit* LibraryField(int i) const { return libraries_[size_t(i)]; }
  TEdit* KeymapField(int i) const { return keymaps_[size_t(i)]; }
  TCheckBox* SafetyBox() const { return safety_; }
  TRadioButton* MetricButton() const { return metric_; }
  TComboBox* FontSizeList() const { return fontSize_; }
  TButton* CancelControl() const { return cancel_; }
  TLabel* FontSample() const { return fontSample_; }
  PreferencePreviewText* SessionPreview() const { return sessionPreview_; }
  PreferencePreviewText* SyntaxPreview() const { return syntaxPreview_; }
  const std::vector<PreferenceSampleRange>& SessionSample() const { return sessionSample_; }
  const std::vector<PreferenceSampleRange>& SyntaxSample() const { return syntaxSample_; }
  // The message last shown by a check (empty: none).
  const std::string& LastMessage() const { return lastMessage_; }

 private:
  TTabSheet* AddPage(const char* title);
  void LoadAll();
  void LoadMargins();
  void UnitChanged();
  bool Refuse(TEdit* field, const std::string& message);
  void StoreTexts();
  // Checks one numeric field and stores its value; false (with the
  // message shown) when the text is invalid.  Other fields are stored.
  bool CheckField(TEdit* field);
  // Shows a text in a field and keeps it as what the field showed.
  void ShowText(TEdit* field, const std::string& text);
  // Whether a field still holds the text last shown in it.
  bool Untouched(const TEdit* field) const;
  // A field's text as host text (UTF-8).
  std::string TextOf(const TEdit* field) const;
  // A field loses the focus: checked, unless the focus goes to Cancel.
  void FieldExit(TObject* sender);
  void FontSizeChosen();
  void FillPreview(PreferencePreviewText* preview, std::vector<PreferenceSampleRange>& ranges, bool syntax);
  void ColourSessionKind(int32_t kind, int32_t colour);
  void PlaceFontSample();

  SettingsBlock working_;
  SettingsBlock defaults_;
  bool keyboardFilesChanged_ = false;
  bool loading_ = false;
  std::string lastMessage_;

  std::map<TEdit*, TTabSheet*> fieldPages_;  // the page each field is on
  std::map<const TEdit*, std::string> shownTexts_;  // what each field was last given
  int32_t shownFontSize_ = -1;                      // the size list's choice as loaded
  TPageControl* pages_ = nullptr;
  TComboBox* fontSize_ = nullptr;
  TGroupBox* fontFrame_ = nullptr;
  TLabel* fontSample_ = nullptr;
  PreferencePreviewText* sessionPreview_ = nullptr;
  PreferencePreviewText* syntaxPreview_ = nullptr;
  std::vector<PreferenceSampleRange> sessionSample_;
  std::vector<PreferenceSampleRange> syntaxSample_;
  TRadioButton* fixedWidth_ = nullptr;
  TRadioButton* variableWidth_ = nullptr;
  TEdit* printWidth_ = nullptr;
  TEdit* sessionLength_ = nullptr;
  TCheckBox* syntaxOn_ = nullptr;
  TRadioButton* inches_ = nullptr;
  TRadioButton* metric_ = nullptr;
  std::array<TEdit*, 4> margins_{};  // left, right, top, bottom
  std::array<TCheckBox*, 5> printChecks_{};  // syntax colour, line numbers, footer, header, wrap
  std::array<TRadioButton*, 3> errorAction_{};
  std::array<TCheckBox*, 3> windowChecks_{};  // edit shrink, watch shrink, save positions
  std::array<TEdit*, 10> libraries_{};
  std::array<TEdit*, 2> keymaps_{};
  TEdit* wssize_ = nullptr;
  TCheckBox* safety_ = nullptr;
  TEdit* host_ = nullptr;
  TEdit* port_ = nullptr;
  std::array<TComboBox*, 7> serverReach_{};
  std::array<ReachMode, 7> shownReach_{};  // the modes as loaded
  std::array<PreferenceColourSwatch*, kColourRecords> swatches_{};
  std::array<TLabel*, kColourRecords> swatchLabels_{};
  TButton* ok_ = nullptr;
  TButton* cancel_ = nullptr;
  TButton* defaultsButton_ = nullptr;
};

// The Preferences command of a text window: in runtime mode nothing (the
// APL program's handler gets the command); otherwise the dialog on a copy
// of the settings and, on OK, ApplyPreferences.  `task` is the window's
// task.  A dialog that cannot be made is reported.
void ShowPreferences(FrontEnd& frontEnd, APLTaskLocal* task);
// Hands the front end the dialog for the windows' Preferences command.
void InstallPreferences(FrontEnd& frontEnd);

// A new sample window for the default position of a kind of window (0
// session, needing the front end; 1 editor; 2 debugger; 3 watch); none
// when it cannot be made.
TForm* MakePreferenceSampleWindow(FrontEnd* frontEnd, int row);
// Takes a sample out of service (it answers no session messages and is in
// no window list) and gives it its title and text (host characters).
void PrepareSampleWindow(TForm& sample, const std::string& title, const std::string& text);

// The dialog running now, for tests and scripts.
TAPLPreferencesDialog* RunningPreferencesDialog();

}  // namespace zelk
