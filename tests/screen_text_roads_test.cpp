// The roads between the windows' text and the host's, walked from the
// sources.  A control holds the screen set's text (a name typed in a
// field, a window's title, a menu's caption); a file name, a title the
// window system shows, a log line or a page another program reads takes
// UTF-8.  Every place the environment, the application or the interface
// objects read a control's text, and every place they put a text that is
// not a literal into a control, a title or a menu, is listed here with
// where the text goes and the one conversion it takes on the way (or why
// it takes none).  A place not listed fails, as does a row whose place is
// gone: a new road is looked at before it is taken.
#include <algorithm>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace zelk {
namespace {

namespace fs = std::filesystem;

struct Road {
  const char* file;      // below src/
  const char* fragment;  // a part of the line that tells it from the file's others
  const char* goes;      // where the text goes
  // The conversion it takes: found within a few lines after the place, or
  // anywhere in `at` when the conversion is made where the text is handed
  // (empty: it takes none, and `goes` says why).
  const char* conversion = "";
  const char* at = "";
};

// Every read of a control's text (a field's, a caption, a title, a file
// dialog's answer).
const std::vector<Road>& Reads() {
  static const std::vector<Road> roads = {
      // The file dialogs: their answer is already the disc's name.
      {"components/dialogs/file_dialogs.cpp", "StartFolder(InitialDir.IsEmpty() ? FileName", "the folder a dialog opens in: host text its caller gave"},
      {"components/dialogs/file_dialogs.cpp", "std::string given = FileName", "the name a save dialog proposes: host text its caller gave"},
      {"components/dialogs/file_dialog_form.cpp", "name_->SetSelection(0, name_->GetText()", "its length: the selection"},
      {"components/dialogs/file_dialog_form.cpp", "NameShown() const", "what the field shows, for tests: screen text"},
      {"components/dialogs/file_dialog_form.cpp", "const std::string shown = name_->GetText()", "a file's name on the disc", "ScreenToHostText("},
      {"components/dialogs/print_dialog_form.cpp", "const std::string shown = file_->Text.Get()", "the PDF file's name on the disc", "ScreenToHostText("},
      // Print jobs take a window's title as theirs.
      {"environment/menus/environment_commands.cpp", "PrintSessionLines(*frontEnd, text.lines(), window.GetTitle()", "a print job's title (the print server's, a kept file's name)", "ScreenToHostTextMarked(", "environment/printing/printing.cpp"},
      {"environment/menus/environment_commands.cpp", "PrintColouredLines(*frontEnd, text.colouredLines(), window.GetTitle()", "a print job's title", "ScreenToHostTextMarked(", "environment/printing/printing.cpp"},
      {"environment/menus/environment_commands.cpp", "PrintTextLines(*frontEnd, text.lines(), window.GetTitle()", "a print job's title", "ScreenToHostTextMarked(", "environment/printing/printing.cpp"},
      {"environment/menus/text_window_menus.cpp", "item->GetCaption().ToStdString() != StripAmpersands", "compared with the caption to set"},
      {"environment/menus/text_window_menus.cpp", "names.push_back(item->GetCaption()", "a recent function's name, to open in an editor: screen text as the editors hold it"},
      {"environment/debugger/debug_window.cpp", "lineField_->GetText()", "a line number"},
      {"environment/session/session_menu_site.cpp", "PosixFromColon(dialog.FileName", "a workspace's path: the dialog's answer, host text"},
      {"environment/session/session_window.cpp", "PosixFromColon(dialog.FileName", "a session file's path: the dialog's answer, host text"},
      {"environment/keyboard/keymap_edit_window.cpp", "fileName_ = saveDialog_.FileName", "a keymap's path: the dialog's answer, host text"},
      {"environment/keyboard/keymap_edit_window.cpp", "const std::string chosen = saveDialog_.FileName", "a keymap's path: the dialog's answer, host text"},
      {"environment/preferences/preferences_dialog.cpp", "ScreenTextOf(const TEdit* field)", "a folder's or a file's name in the settings", "ScreenToHostTextMarked(", "environment/preferences/preferences_dialog.cpp"},
      {"environment/preferences/preferences_dialog.cpp", "PosixFromColon(chooser.FileName", "a library folder: the dialog's answer, host text"},
      {"environment/dialogs/find_dialog.cpp", "request.pattern = searchField_", "searched for in a window's screen text"},
      {"environment/dialogs/find_dialog.cpp", "request.replacement = replaceField_", "put into a window's screen text"},
      {"environment/dialogs/find_dialog.cpp", "StatusText() const", "what the status line shows, for tests"},
      {"environment/dialogs/find_dialog.cpp", "const bool hasText = !searchField_", "whether there is any"},
      {"environment/dialogs/find_dialog.cpp", "searchField_->SetSelection(0, searchField_", "its length: the selection"},
      {"environment/windows/chart_window.cpp", "const std::string path = PosixFromColon(dialog.FileName", "a chart file's path: the dialog's answer, host text"},
      {"environment/windows/chart_window.cpp", "could not be saved as \" + (path.empty() ? dialog.FileName", "a message box, which shows host text whole", "MessageTextToScreenText(", "components/application/message_box.cpp"},
      {"environment/windows/explorer_window.cpp", "const std::string name = node->Text", "a name of the workspace, shown in the explorer's pane"},
      {"environment/windows/small_dialogs.cpp", "std::string title = window->GetDescriptor()", "the window list's line: screen text"},
      {"environment/windows/small_dialogs.cpp", "SetEnabled(!nameField_->GetText()", "whether there is any"},
      {"environment/windows/small_dialogs.cpp", "const std::string text = nameField_->GetText()", "a name to open: screen text as the editors hold it"},
      {"environment/windows/watch_window.cpp", "const std::string field = field_->GetText()", "an expression for the task, and the window's position key"},
      {"environment/windows/watch_window.cpp", "RestoreWindowPosition(\"Watch:\" + field_->GetText()", "a section of the desktop preferences, which hold UTF-8", "IniText::kScreen", "app/main_form.cpp"},
      {"environment/windows/shell_text.cpp", "OpenRecentFunction(item->GetCaption()", "a recent function's name, to open: screen text"},
      {"environment/windows/shell_text.cpp", "!dialog->SearchField()->GetText()", "whether there is any"},
      {"environment/help/help_search_dialog.cpp", "words_->GetText()", "the help index and its page of results, UTF-8", "ScreenToHostTextMarked("},
      {"environment/help/help_search_dialog.cpp", "exclude_->GetText()", "the help index and its page of results, UTF-8", "ScreenToHostTextMarked("},
      {"app/application.cpp", "status.name != item->GetCaption()", "compared with the caption to set"},
      {"app/client_gate.cpp", "shown.session = task_.shell->sessionWindow->GetDescriptor()", "a question box's title and text: screen text"},
      {"app/client_gate.cpp", "sessionWindow->GetDescriptor() : std::string()", "titles and boxes of the session's forms: screen text"},
      {"app/client_gate.cpp", "waiting: \" + form->GetDescriptor()", "the log, in UTF-8", "MessageTextAsUtf8(", "app/front_end.cpp"},
      {"app/client_gate.cpp", "(text ? text->GetDescriptor() : std::string()));", "the log, in UTF-8", "MessageTextAsUtf8(", "app/front_end.cpp"},
      {"app/session_forms.cpp", "SessionFormTitle(session, server, form.GetDescriptor())", "the form's own title again: screen text"},
      {"app/session_forms.cpp", "boxes up: \" + form->GetDescriptor()", "the log, in UTF-8", "MessageTextAsUtf8(", "app/front_end.cpp"},
      {"app/session_forms.cpp", "(text ? text->GetDescriptor() : std::string()));", "the log, in UTF-8", "MessageTextAsUtf8(", "app/front_end.cpp"},
      {"app/window_menu.cpp", "window->GetTitle()", "the Window menu's line: screen text"},
      {"app/window_menu.cpp", "item->GetCaption().ToStdString() != entries[n].text", "compared with the caption to set"},
      // The interface objects: a control's text to the program, a file
      // dialog's answer to a path.
      {"wi/model/qwi_members.cpp", "edit->GetSelText() : edit->GetText()", "the program's text", "QwiScreenTextResult("},
      {"wi/model/qwi_members.cpp", "ScreenToInternalString(edit->GetSelText()", "the program's text", "ScreenToInternalString("},
      {"wi/model/qwi_members.cpp", "int64_t(edit->GetText().ToStdString().size())", "its length"},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "c.text = window->GetCaption()", "a window's title, to the program by a toolbox call", "ScreenToInternalChar(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/hostcalls/item_dialog.cpp", "ScreenToInternalString(edit->GetText()", "the program's result matrix", "ScreenToInternalString("},
      {"wi/forms/qwi_menus.cpp", "QwiScreenTextResult(result, item->GetCaption()", "the program's text", "QwiScreenTextResult("},
      {"wi/forms/qwi_menus.cpp", "item->GetCaption().ToStdString().starts_with(\"-\")", "whether the item is a separator"},
      {"wi/forms/qwi_windows.cpp", "QwiScreenTextResult(result, form->GetCaption()", "the program's text", "QwiScreenTextResult("},
      {"wi/forms/qwi_rich_edit.cpp", "name = dialog.FileName", "a file's path: the dialog's answer, host text"},
      {"wi/forms/qwi_edits.cpp", "QwiScreenTextResult(result, combo->GetText()", "the program's text", "QwiScreenTextResult("},
      {"wi/forms/qwi_containers.cpp", "box->GetCaption().ToStdString().empty()", "whether there is any"},
      {"wi/forms/qwi_tree.cpp", "std::string TextOf(const TTreeNode* node)", "the program's text", "ScreenText", "wi/forms/qwi_tree.cpp"},
      {"wi/forms/qwi_visible.cpp", "QwiScreenTextResult(result, component->GetCaption()", "the program's text", "QwiScreenTextResult("},
      {"wi/forms/qwi_visible.cpp", "QwiScreenTextResult(result, control->GetText()", "the program's text", "QwiScreenTextResult("},
      {"wi/forms/qwi_dialogs.cpp", "const std::string path = chooser.FileName", "a folder's path: the dialog's answer, host text"},
      {"wi/charts/qwi_chart.cpp", "path = PosixFromColon(dialog.FileName", "a chart file's path: the dialog's answer, host text"},
  };
  return roads;
}

// Every text that is not a literal put into a control, a title, a menu or
// a session's text.
const std::vector<Road>& Shown() {
  static const std::vector<Road> roads = {
      // Host text (UTF-8: paths, a server's name, a bundle's, a printer's)
      // shown: through the screen set.
      {"environment/session/session_menu_commands.cpp", "captions[static_cast<size_t>(k)]", "Open Recent: paths", "HostTextToScreenText(", "environment/menus/workspace_menu_commands.cpp"},
      {"environment/session/session_window.cpp", "Session saved: \" + HostTextToScreenText(path)", "the session: the saved file's path", "HostTextToScreenText("},
      {"environment/session/session_window.cpp", "SetTitle(HostTextToScreenText(AppBundleName", "a runtime session's title: the bundle's name", "HostTextToScreenText("},
      {"environment/session/session_window.cpp", "SetTitle(SessionWindowTitle(", "the session's title: a server's name", "HostTextToScreenText(", "environment/session/session_window.cpp"},
      {"environment/keyboard/keymap_edit_window.cpp", "SetTitle(PathTitle(HostTextToScreenText(PosixFromColon(name))))", "a keymap's path", "HostTextToScreenText("},
      {"environment/keyboard/keymap_edit_window.cpp", "SetTitle(PathTitle(HostTextToScreenText(PosixFromColon(fileName_))))", "a keymap's path", "HostTextToScreenText("},
      {"environment/preferences/preferences_dialog.cpp", "field->Text.Set(AnsiString(screen))", "the settings' folders and files", "HostTextToScreenText("},
      {"app/apl_task_windowing.cpp", "sessionWindow->AppendNote(shown)", "where a print job's pages went", "HostTextToScreenText(hostText)", "app/apl_task_windowing.cpp"},
      {"app/session_forms.cpp", "SetDescriptor(SessionFormTitle(", "a server session's form: the server's name", "HostTextToScreenText(", "app/session_forms.cpp"},
      {"app/session_forms.cpp", "heading->Caption.Set(", "the server's name", "HostTextToScreenText("},
      {"app/gate_question_box.cpp", "SetDescriptor(title)", "the server's name", "HostTextToScreenText(", "app/gate_question_box.cpp"},
      {"app/gate_question_box.cpp", "label->Caption.Set(AnsiString(text.c_str()))", "the question's heading: the server's name", "HostTextToScreenText(", "app/gate_question_box.cpp"},
      {"components/dialogs/file_dialog_form.cpp", "  name_->Text.Set(AnsiString(ScreenName(name)))", "a file's name", "ScreenName("},
      {"components/dialogs/file_dialog_form.cpp", "folder_popup_->AddItem(AnsiString(p == p.root_path()", "a folder's name", "ScreenName("},
      {"components/dialogs/file_dialog_form.cpp", "ScreenName(list_->items[", "a file's name", "ScreenName("},
      {"components/dialogs/file_dialog_form.cpp", "SetName(const std::string& name)", "a file's name", "ScreenName("},
      {"components/dialogs/print_dialog_form.cpp", "HostTextToScreenText(printers_[i])", "the print server's printers", "HostTextToScreenText("},
      {"components/dialogs/print_dialog_form.cpp", "HostTextToScreenText(PdfPathOf(", "the PDF file's path", "HostTextToScreenText("},
      // Screen text shown again: names and titles from windows and the
      // task, the application's own words, numbers.
      {"environment/menus/menu_bar_sets.cpp", "item->Caption.Set(AnsiString(record.text.c_str()))", "the menus' own words"},
      {"environment/menus/menu_bar_sets.cpp", "menu->Caption.Set(AnsiString(title.c_str()))", "the menus' own words"},
      {"environment/menus/menu_bar_sets.cpp", "bar->Add(menu)", "a menu"},
      {"environment/menus/menu_bar_sets.cpp", "top->Caption.Set(ItemCaption(menu.title))", "the menus' own words"},
      {"environment/menus/menu_bar_sets.cpp", "bar->Add(top)", "a menu"},
      {"environment/menus/menu_bar_sets.cpp", "ItemCaption(line.text)", "the menus' own words"},
      {"environment/menus/menu_bar_sets.cpp", "top->Add(item.get())", "a menu item"},
      {"environment/menus/text_window_menus.cpp", "void SetCaption(const TMainMenu& bar", "the menus' own words"},
      {"environment/menus/text_window_menus.cpp", "item->Caption.Set(AnsiString(text.c_str()))", "the menus' own words"},
      {"environment/menus/text_window_menus.cpp", "SetCaption(bar, kSwitchKeyboard", "the menus' own words"},
      {"environment/menus/text_window_menus.cpp", "item->Caption.Set(AnsiString(name.c_str()))", "a recent function's name: screen text from the desktop preferences", "IniText::kScreen", "app/main_form.cpp"},
      {"environment/debugger/stopped_dialog.cpp", "place_->Caption.Set", "a function's name and line: screen text"},
      {"environment/debugger/debug_window.cpp", "stackList_->GetItems()->Add(AnsiString(entry.c_str()))", "the state indicator's lines: screen text"},
      {"environment/debugger/debug_window.cpp", "stackList_->GetItems()->Add(end.entry)", "the state indicator's lines: screen text"},
      {"environment/debugger/debug_window.cpp", "Replace(\"Debug %s\", WorkspaceName())", "the workspace's name: screen text"},
      {"environment/debugger/debug_window.cpp", "lineField_->Text.Set(AnsiString(std::to_string(resumeLine_)", "a number"},
      {"environment/debugger/debug_window.cpp", "SetTitle(Replace(title, stoppedName_))", "a function's name: screen text"},
      {"environment/debugger/stop_note.cpp", "label.Caption.Set", "the note's words and a name: screen text"},
      {"environment/inspection/chart_data.cpp", "->SetCaption(value)", "a series' name from the program: screen text"},
      {"environment/inspection/chart_data.cpp", "s->SetCaption(IndexName(", "a variable's name and index: screen text"},
      {"environment/inspection/chart_data.cpp", "record->SetCaption(IndexName(", "a variable's name and index: screen text"},
      {"environment/inspection/chart_data.cpp", "s->SetCaption(text)", "a series' name from the program: screen text"},
      {"environment/session/session_window.cpp", "SetTitle(kTitle)", "the window's own words"},
      {"environment/session/session_window.cpp", "void TAPLSessionWin::AppendSystemText", "its callers' texts: screen text"},
      {"environment/session/session_window.cpp", "void TAPLSessionWin::AppendNote", "its callers' texts: screen text"},
      {"environment/preferences/preference_sample_windows.cpp", "sample.SetDescriptor(title)", "the sample's own words"},
      {"environment/preferences/preference_sample_windows.cpp", "shell->SetTitle(title)", "the sample's own words"},
      {"environment/preferences/preferences_dialog.cpp", "label->Caption.Set(AnsiString(text.c_str()))", "the dialog's own words"},
      {"environment/preferences/preferences_dialog.cpp", "fontSize_->AddItem(AnsiString(std::to_string(size)", "numbers"},
      {"environment/preferences/preferences_dialog.cpp", "SampleHostText(kFontSampleText)", "the sample's APL text: screen text"},
      {"environment/preferences/preferences_dialog.cpp", "printChecks_[i]->Caption.Set", "the dialog's own words"},
      {"environment/preferences/preferences_dialog.cpp", "errorAction_[i]->Caption.Set", "the dialog's own words"},
      {"environment/preferences/preferences_dialog.cpp", "windowChecks_[i]->Caption.Set", "the dialog's own words"},
      {"environment/preferences/preferences_dialog.cpp", "button->Caption.Set(AnsiString(kWindowRows[i].button))", "the dialog's own words"},
      {"environment/preferences/preferences_dialog.cpp", "serverReach_[i]->AddItem(AnsiString(item))", "the dialog's own words"},
      {"environment/preferences/preferences_dialog.cpp", "sheet->Caption.Set(AnsiString(title))", "the dialog's own words"},
      {"environment/dialogs/name_list_dialog.cpp", "list_->GetItems()->Add(AnsiString(symbol.name.c_str()))", "names of the workspace: the task's one-byte host text, as the dialog reads them back"},
      {"environment/dialogs/about_box.cpp", "AboutVersionText(ZELK_VERSION", "a version number"},
      {"environment/dialogs/find_dialog.cpp", "statusLabel_->Caption.Set", "the dialog's own words"},
      {"environment/dialogs/find_dialog.cpp", "endGroup_->SetDescriptor(up ?", "the dialog's own words"},
      {"environment/windows/display_window.cpp", "SetTitle(\"Display \" + workspace", "names: screen text"},
      {"environment/windows/chart_window.cpp", "SetTitle(\"Chart \" + workspace", "names and the program's title: screen text"},
      {"environment/windows/explorer_window.cpp", "SetTitle(\"WS Explorer \"", "the workspace's name: screen text"},
      {"environment/windows/small_dialogs.cpp", "list_->GetItems()->Add(AnsiString(title.substr(", "window titles: screen text"},
      {"environment/windows/small_dialogs.cpp", "list_->GetItems()->Add(AnsiString(name.substr(", "names of the workspace: screen text"},
      {"environment/windows/edit_window.cpp", "if (retitle) SetTitle(Title())", "names: screen text"},
      {"environment/windows/edit_window.cpp", "headerLabel_->Caption.Set", "the function's header: screen text"},
      {"environment/windows/edit_window.cpp", "saveStateLabel_->Caption.Set", "the window's own words and a name"},
      {"environment/windows/watch_window.cpp", "SetTitle(WatchWindowTitle(", "the expression: screen text"},
      {"environment/windows/shell_text.cpp", "keyboardLabel_->SetCaption(KeyboardModeText(", "the window's own words"},
      {"app/gate_question_box.cpp", "button->Caption.Set(AnsiString(caption))", "the box's own words"},
      {"app/application.cpp", "item->Caption.Set(AnsiString(status.name.c_str()))", "a command's caption: the windows' texts"},
      {"app/session_forms.cpp", "button->Caption.Set(AnsiString(kInterruptSessionCaption))", "the form's own words"},
      {"app/plain_session_window.cpp", "SetDescriptor(kTitle)", "the window's own words"},
      {"app/plain_session_window.cpp", "void TAPLPlainSession::AppendNote", "its callers' texts: screen text"},
      {"app/plain_session_window.cpp", "SetDescriptor(name.empty() ?", "the workspace's name: screen text"},
      {"app/window_menu.cpp", "item->Caption.Set(AnsiString(entries[n].text.c_str()))", "window titles: screen text"},
      {"app/shell_window.cpp", "void TAPLShellWindow::SetTitle", "its callers' titles: screen text"},
      {"app/shell_window.cpp", "SetDescriptor(modified_ ?", "the window's title: screen text"},
      {"components/dialogs/file_dialog_form.cpp", "SetDescriptor(title.empty() ?", "the dialog's title: its caller's screen text"},
      {"components/dialogs/file_dialog_form.cpp", "name_label_->Caption.Set(AnsiString(saving ?", "the dialog's own words"},
      {"components/dialogs/file_dialog_form.cpp", "filter_label_->Caption.Set(AnsiString(saving ?", "the dialog's own words"},
      {"components/dialogs/file_dialog_form.cpp", "filter_popup_->AddItem(AnsiString(description.c_str()))", "the filter's descriptions: its caller's screen text"},
      {"components/dialogs/file_dialog_form.cpp", "ok_->Caption.Set(AnsiString(saving ?", "the dialog's own words"},
      {"components/dialogs/colour_dialog.cpp", "SetDescriptor(title.empty() ?", "the dialog's title: its caller's screen text"},
      {"components/dialogs/colour_dialog.cpp", "name->Caption.Set(AnsiString(kSliderNames[i]))", "the dialog's own words"},
      {"components/dialogs/colour_dialog.cpp", "numbers_[i]->Caption.Set", "numbers"},
      {"components/dialogs/print_dialog_form.cpp", "label->Caption.Set(AnsiString(caption))", "the dialog's own words"},
      {"components/dialogs/print_dialog_form.cpp", "SetDescriptor(pageSetup ?", "the dialog's own words"},
      {"components/dialogs/print_dialog_form.cpp", "choices_->AddItem(AnsiString(paper.name))", "the dialog's own words"},
      {"components/dialogs/print_dialog_form.cpp", "choices_->AddItem(AnsiString(kPdfFileDestination))", "the dialog's own words"},
      {"components/dialogs/print_dialog_form.cpp", "ok_->Caption.Set(AnsiString(pageSetup ?", "the dialog's own words"},
      // The interface objects: the program's text to its controls, each
      // character as it will come back, or refused with the reason.
      {"wi/model/qwi_members.cpp", "edit->SelText.Set(AnsiString(text))", "a text control's selection: the program's text", "QwiReadScreenText(", "wi/model/qwi_members.cpp"},
      {"wi/tasks/qwi_host_windows.cpp", "form->SetCaption(AnsiString(std::string(reinterpret_cast", "a host window's title: the program's text", "InternalToScreenText(", "interpreter/hostcalls/host_windows.cpp"},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "window->SetCaption(AnsiString(title))", "a window's title from a toolbox call: the program's text", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "record_->Add(", "a drawing call kept for redrawing: no text shown"},
      {"wi/hostcalls/item_dialog.cpp", "control->Caption.Set(AnsiString(text))", "an item dialog's item: the program's text", "InternalToScreenText(", "wi/hostcalls/item_dialog.cpp"},
      {"wi/forms/qwi_menus.cpp", "item->Caption.Set(AnsiString(marked))", "a menu item's caption: the item's name or the program's text", "QwiGetStringNoAmpersands(", "wi/forms/qwi_menus.cpp"},
      {"wi/forms/qwi_menus.cpp", "menuBar->Add(item)", "a menu"},
      {"wi/forms/qwi_menus.cpp", "holder->Add(item)", "a menu item"},
      {"wi/forms/qwi_windows.cpp", "form->Caption.Set(AnsiString(InternalToScreenString(name)))", "a window's first title: the object's name", "InternalToScreenString("},
      {"wi/forms/qwi_windows.cpp", "form->Caption.Set(AnsiString(text))", "a window's title: the program's text", "QwiGetStringNoAmpersands(", "wi/forms/qwi_windows.cpp"},
      {"wi/forms/qwi_windows.cpp", "textArea->SelText.Set(AnsiString())", "nothing: the selection is cleared"},
      {"wi/forms/qwi_controls.cpp", "label->Caption.Set(AnsiString(text))", "a label's caption: the program's text", "QwiGetStringNoAmpersandsAnyLength(", "wi/forms/qwi_controls.cpp"},
      {"wi/forms/qwi_edits.cpp", "combo->Text.Set(AnsiString(text))", "a combo box's text: the program's text", "QwiReadScreenText(", "wi/forms/qwi_edits.cpp"},
      {"wi/forms/qwi_grid.cpp", "EditText.Set(this", "a grid's handlers: no text shown"},
      {"wi/forms/qwi_visible.cpp", "component->Caption.Set(AnsiString(text))", "a caption: the object's name or the program's text", "InternalToScreenString(", "wi/forms/qwi_visible.cpp"},
  };
  return roads;
}

// Every conversion of text a byte at a time between the interpreter's
// characters and the one-byte screen set.  Such a conversion holds only
// the screen set's characters: it is for names, symbols, literals and data
// the program translates by its own choice.  A path or a setting's text is
// UTF-8 and crosses only by the one conversion of host text
// (HostTextToInternal, InternalToHostText), a character for each code
// point; a byte at a time it would become other characters, so that a
// folder named beyond ASCII would name another.
const std::vector<Road>& ByteWise() {
  static const std::vector<Road> roads = {
      {"server/client_native_host.cpp", "out.type[i] = InternalToHostChar(type[i]);", "a file's four-letter type and creator codes"},
      {"server/client_native_host.cpp", "out.creator[i] = InternalToHostChar(creator[i]);", "a file's four-letter type and creator codes"},
      {"server/client_native_host.cpp", "if (type != nullptr) internalType[i] = HostToInternalChar(type[i]);", "a file's four-letter type and creator codes"},
      {"server/client_native_host.cpp", "if (creator != nullptr) internalCreator[i] = HostToInternalChar(creato", "a file's four-letter type and creator codes"},
      {"server/client_native_host.cpp", "uint8_t ClientNativeHost::InternalToHostChar(uint8_t c) {", "a file's four-letter type and creator codes"},
      {"server/client_native_host.cpp", "return zelk::InternalToHostChar(c, pair_);", "a file's four-letter type and creator codes"},
      {"server/client_native_host.cpp", "uint8_t ClientNativeHost::HostToInternalChar(uint8_t c) {", "a file's four-letter type and creator codes"},
      {"server/client_native_host.cpp", "return zelk::HostToInternalChar(c, pair_);", "a file's four-letter type and creator codes"},
      {"server/server_workspace_queries.cpp", "for (char c : name) hostName += char(InternalToHostChar(uint8_t(c), pa", "a name of the workspace for the client's editor: screen text"},
      {"server/server_windowing.cpp", "const uint8_t host = InternalToHostChar(uint8_t(c), pair_);", "a chart's title and a function key's text: screen text"},
      {"server/server_windowing.cpp", "if (const int taken = XArrayGetStringAlloc(array.data(), array.size(),", "a chart's title and a function key's text: screen text"},
      {"server/server_windowing.cpp", "for (char c : host) internalText += char(HostToInternalChar(uint8_t(c)", "a chart's title and a function key's text: screen text"},
      {"server/client_component_files.cpp", "type[i] = HostToInternalChar(uint8_t(\"ZKFL\"[i]), pair_);", "a file's four-letter type and creator codes: literals"},
      {"server/client_component_files.cpp", "creator[i] = HostToInternalChar(uint8_t(\"DIVa\"[i]), pair_);", "a file's four-letter type and creator codes: literals"},
      {"server/client_component_files.cpp", "if (InternalToHostChar(buffer[i], pair_) != uint8_t(\"ZKFL\"[i])) return", "a file's four-letter type and creator codes: literals"},
      {"server/server_task.cpp", "for (uint16_t i = 0; i < length; ++i) name += char(InternalToHostChar(", "a stopped function's name for the debugger: screen text"},
      {"terminal/front_end_names.cpp", "internal.push_back(HostToInternalChar(uint8_t(name[i])));", "a name of the workspace"},
      {"environment/editor/function_header.cpp", "const std::string arrow(1, char(InternalToHostChar(UnicodeToInternalCh", "the assignment arrow"},
      {"environment/editor/function_header.cpp", "if (!header.result.empty()) text += header.result + char(InternalToHos", "the assignment arrow"},
      {"environment/debugger/debug_window.cpp", "for (char& c : command) c = char(HostToInternalChar(uint8_t(c)));", "a literal command"},
      {"environment/inspection/chart_data.cpp", "const int code = XArrayGetString(text, textBytes, buffer.data(), kLong", "a chart's option words and labels: screen text"},
      {"environment/inspection/chart_data.cpp", "return XArrayGetStringAlloc(item, bytes, text) == 0 ? kDone : kNoMemor", "a chart's option words and labels: screen text"},
      {"environment/inspection/value_summary.cpp", "const char highMinus = char(InternalToHostChar(kInternalHighMinus));", "a symbol"},
      {"environment/inspection/value_summary.cpp", "const char times = char(InternalToHostChar(kInternalTimes));", "a symbol"},
      {"environment/inspection/properties_text.cpp", "const char lamp = char(InternalToHostChar(kInternalLamp));", "a symbol"},
      {"environment/inspection/watch_expression.cpp", "if (at >= text.size() || !IsInternalNameLetter(HostToInternalChar(uint", "a name in the watch field: screen text"},
      {"environment/inspection/watch_expression.cpp", "const uint8_t code = HostToInternalChar(uint8_t(text[at]));", "a name in the watch field: screen text"},
      {"environment/printing/printing.cpp", "for (char c : name) internal += char(HostToInternalChar(uint8_t(c), Pa", "a name of the workspace: screen text"},
      {"environment/printing/printing.cpp", "if (c == HostToInternalChar(' ', Pair())) break;", "a name of the workspace: screen text"},
      {"environment/printing/printing.cpp", "name += char(InternalToHostChar(c, Pair()));", "a name of the workspace: screen text"},
      {"app/plain_session_window.cpp", "const uint8_t host = InternalToHostChar(uint8_t(c), pair);", "the session's characters and its blank: screen text"},
      {"app/plain_session_window.cpp", "if (HostToInternalChar(host, pair) == uint8_t(c)) {", "the session's characters and its blank: screen text"},
      {"app/plain_session_window.cpp", "const char blank = char(HostToInternalChar(kHostBlank, frontEnd_.setti", "the session's characters and its blank: screen text"},
      {"app/interpreter_services.cpp", "for (char c : name) editRequestName += char(InternalToHostChar(uint8_t", "a name of the workspace for an editor, a chart's title or the debugger: screen text"},
      {"app/interpreter_services.cpp", "for (char c : internalName) title += char(InternalToHostChar(uint8_t(c", "a name of the workspace for an editor, a chart's title or the debugger: screen text"},
      {"app/interpreter_services.cpp", "stopFunction += char(InternalToHostChar(ws.u8(hdr::kNumberText + i), p", "a name of the workspace for an editor, a chart's title or the debugger: screen text"},
      {"wi/model/qwi_members.cpp", "if (int code = writer.Commit(XArrayMakeString(writer.Next(), name.c_st", "member and class names: ASCII literals"},
      {"wi/model/qwi_members.cpp", "if (int c = writer.Commit(XArrayMakeString(writer.Next(), \"mac\", write", "member and class names: ASCII literals"},
      {"wi/model/qwi_members.cpp", "case 38: return XArrayMakeString(result, std::string(className).c_str(", "member and class names: ASCII literals"},
      {"wi/model/qwi_system_object.cpp", "return XArrayMakeString(result, action, room);", "an action's name: ASCII literals"},
      {"wi/model/qwi_system_object.cpp", "if (QwiIsServerSession(ownerTask)) return XArrayMakeString(result, \"\",", "an action's name: ASCII literals"},
      {"wi/tasks/qwi_host_windows.cpp", "for (char c : \"{wn\" + std::to_string(number)) name.push_back(char(Host", "a window's made name: ASCII"},
      {"wi/drawing/qwi_draw.cpp", "if (int code = inner.Commit(XArrayMakeString(inner.Next(), \"DisableGro", "a literal"},
      {"wi/forms/qwi_menus.cpp", "const uint8_t host = InternalToHostChar(uint8_t(text[0]));", "whether a character has a screen byte"},
      {"wi/forms/qwi_menus.cpp", "if (host == 0 || HostToInternalChar(host) != uint8_t(text[0])) return ", "whether a character has a screen byte"},
      {"wi/forms/qwi_rich_edit.cpp", "return XArrayMakeString(result, alignment == -1 ? \"right\" : alignment ", "literal words"},
      {"wi/forms/qwi_rich_edit.cpp", "case 70: return XArrayMakeString(result, edit->Paragraph.GetNumbering(", "literal words"},
      {"wi/charts/qwi_chart.cpp", "if (XArrayGetStringAlloc(argument.array, argument.bytes, name) != 0 ||", "a chart type's name and a literal"},
      {"wi/charts/qwi_chart.cpp", "if (int code = writer.Commit(XArrayMakeString(writer.Next(), \"mac\", wr", "a chart type's name and a literal"},
      {"host/calls/serial_port.cpp", "for (ssize_t i = 0; i < n; ++i) shown[i] = HostToInternalChar(into[at ", "the bytes a serial port reads, shown"},
      {"host/calls/system_family.cpp", "return XArrayMakeString(destination, text.c_str(), room, pair);", "an error's text: ASCII"},
      {"host/calls/system_family.cpp", "for (char c : type) text += char(HostToInternalChar(uint8_t(c), pair));", "a catalog file's four-letter type code"},
      {"host/files/native_host.cpp", "type[i] = host.HostToInternalChar(codes.type[i]);", "a file's four-letter type and creator codes"},
      {"host/files/native_host.cpp", "creator[i] = host.HostToInternalChar(codes.creator[i]);", "a file's four-letter type and creator codes"},
      {"host/files/native_host.cpp", "if (typeLength) hostType[i] = host.InternalToHostChar(type[i]);", "a file's four-letter type and creator codes"},
      {"host/files/native_host.cpp", "if (creatorLength) hostCreator[i] = host.InternalToHostChar(creator[i]", "a file's four-letter type and creator codes"},
      {"host/files/posix_native_host.cpp", "uint8_t PosixNativeHost::InternalToHostChar(uint8_t c) { return zelk::", "the byte conversion itself, for a native file's data"},
      {"host/files/posix_native_host.cpp", "uint8_t PosixNativeHost::HostToInternalChar(uint8_t c) { return zelk::", "the byte conversion itself, for a native file's data"},
      {"host/exchange/exchange_arrays.cpp", "int XArrayMakeString(uint8_t* destination, const char* host, int64_t r", "the byte conversion itself"},
      {"host/exchange/exchange_arrays.cpp", "[pair](uint8_t c) { return HostToInternalChar(c, pair); });", "the byte conversion itself"},
      {"host/exchange/exchange_arrays.cpp", "int XArrayGetString(const uint8_t* array, uint64_t available, char* de", "the byte conversion itself"},
      {"host/exchange/exchange_arrays.cpp", "for (uint32_t i = 0; i < n; ++i) destination[i] = char(InternalToHostC", "the byte conversion itself"},
      {"host/exchange/exchange_arrays.cpp", "int XArrayGetStringAlloc(const uint8_t* array, uint64_t available, std", "the byte conversion itself"},
      {"host/exchange/exchange_arrays.cpp", "[pair](uint8_t c) { return InternalToHostChar(c, pair); });", "the byte conversion itself"},
      {"host/exchange/char_translation.cpp", "uint8_t InternalToHostChar(uint8_t c, int pair) { return (*PairOf(pair", "the byte conversion itself"},
      {"host/exchange/char_translation.cpp", "uint8_t HostToInternalChar(uint8_t c, int pair) { return (*PairOf(pair", "the byte conversion itself"},
      {"host/foreign/processor_callbacks.cpp", "t.toHost[c] = InternalToHostChar(uint8_t(c), kMacRomanPair);", "the tables foreign code translates by"},
      {"host/foreign/processor_callbacks.cpp", "t.toInternal[c] = HostToInternalChar(uint8_t(c), kMacRomanPair);", "the tables foreign code translates by"},
      {"host/foreign/processor_callbacks.cpp", "uint8_t CallbackHostToInternal(uint8_t c) { return HostToInternalChar(", "the tables foreign code translates by"},
      {"host/foreign/processor_callbacks.cpp", "uint8_t CallbackInternalToHost(uint8_t c) { return InternalToHostChar(", "the tables foreign code translates by"},
      {"host/foreign/external_calls.cpp", "for (char& c : host) c = char(InternalToHostChar(uint8_t(c), pair));", "a foreign function's declaration and its character arguments, as declared"},
      {"host/foreign/external_calls.cpp", "item.characters.push_back(char(type == kC ? HostToInternalChar(source[", "a foreign function's declaration and its character arguments, as declared"},
      {"host/foreign/external_calls.cpp", "item.characters.push_back(char(type == kP ? HostToInternalChar(source[", "a foreign function's declaration and its character arguments, as declared"},
      {"host/foreign/external_calls.cpp", "at[1] = type == kP ? InternalToHostChar(c, pair) : c;", "a foreign function's declaration and its character arguments, as declared"},
      {"host/foreign/external_calls.cpp", "case kC: at[0] = InternalToHostChar(uint8_t(IntegerAt(array, k, true))", "a foreign function's declaration and its character arguments, as declared"},
      {"host/foreign/external_calls.cpp", "at[i] = type == kC ? InternalToHostChar(c, pair) : c;", "a foreign function's declaration and its character arguments, as declared"},
      {"host/foreign/external_calls.cpp", "at[1 + i] = type == kP ? InternalToHostChar(c, pair) : c;", "a foreign function's declaration and its character arguments, as declared"},
      {"host/foreign/external_calls.cpp", "case kC: v.u8 = InternalToHostChar(uint8_t(IntegerAt(right_, k, true))", "a foreign function's declaration and its character arguments, as declared"},
      {"host/foreign/external_calls.cpp", "const uint8_t c = result.type == kC    ? HostToInternalChar(uint8_t(wo", "a foreign function's declaration and its character arguments, as declared"},
      {"interpreter/hostcalls/host_channel.cpp", "case 2: return HostToInternalChar(c, pair);", "a name the program maps by the sub-function it asks, an error's text, a four-letter type"},
      {"interpreter/hostcalls/host_channel.cpp", "case 3: return InternalToHostChar(c, pair);", "a name the program maps by the sub-function it asks, an error's text, a four-letter type"},
      {"interpreter/hostcalls/host_channel.cpp", "return XArrayMakeString(destination, text.c_str(), room, pair);", "a name the program maps by the sub-function it asks, an error's text, a four-letter type"},
      {"interpreter/hostcalls/host_channel.cpp", "const uint8_t code[4] = {HostToInternalChar(uint8_t(uint32_t(type) >> ", "a name the program maps by the sub-function it asks, an error's text, a four-letter type"},
      {"interpreter/hostcalls/host_channel.cpp", "HostToInternalChar(uint8_t(uint32_t(type) >> 16), pair),", "a name the program maps by the sub-function it asks, an error's text, a four-letter type"},
      {"interpreter/hostcalls/host_channel.cpp", "HostToInternalChar(uint8_t(uint32_t(type) >> 8), pair),", "a name the program maps by the sub-function it asks, an error's text, a four-letter type"},
      {"interpreter/hostcalls/host_channel.cpp", "HostToInternalChar(uint8_t(type), pair)};", "a name the program maps by the sub-function it asks, an error's text, a four-letter type"},
      {"interpreter/hostcalls/host_windows.cpp", "name.push_back(char(HostToInternalChar(uint8_t(c))));", "a class name: ASCII literals"},
      {"interpreter/files/native_ties.cpp", "for (uint64_t i = 0; i < plan.bytes; ++i) buffer[i] = host_.HostToInte", "a native file's data, translated when the program asks"},
      {"interpreter/files/native_ties.cpp", "for (uint64_t i = 0; i < count; ++i) buffer[i] = host_.InternalToHostC", "a native file's data, translated when the program asks"},
      {"interpreter/commands/workspace_queries.cpp", "for (uint32_t i = 0; i < longest && name[i] != ch::kBlank; ++i) host +", "names of the workspace and the state indicator: screen text"},
      {"interpreter/commands/workspace_queries.cpp", "for (uint8_t c : *text) host += c == ch::kNewline ? '\\r' : char(Intern", "names of the workspace and the state indicator: screen text"},

  };
  return roads;
}


// The host-call families (the legacy interface's calls by number): every
// place a call's text is handed on, every use of the host's one-byte set
// (which lacks ⍬ and others the screen and Unicode hold), and every text
// put into or read from a text engine or a message box on their behalf.
// Where the one-byte set stays, `goes` says why the format holds only it.
const std::vector<Road>& HostCallTexts() {
  static const std::vector<Road> roads = {
      // The toolbox call lists.
      {"interpreter/hostcalls/toolbox_call_list.cpp", "code = ScreenText(trap, p + 1, p[0], call.text)", "a window's title, a measured text: the screen's", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"interpreter/hostcalls/toolbox_call_list.cpp", "ScreenText(trap, p + first, uint32_t(count), call.text)", "drawn text: the screen's", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"interpreter/hostcalls/toolbox_call_list.cpp", "ScreenText(trap, p, uint32_t(count), call.text)", "a text box's or a text record's text: the screen's", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"interpreter/hostcalls/toolbox_call_list.cpp", "call.text.assign(reinterpret_cast<const char*>(ws_.at(w", "a picture's bytes, in the picture format"},
      {"interpreter/hostcalls/toolbox_call_list.cpp", "reinterpret_cast<const uint8_t*>(call.text.data()) + 2 + 2 * i", "a picture's frame: numbers"},
      {"interpreter/hostcalls/toolbox_call_list.cpp", "call.text.assign(reinterpret_cast<const char*>(p), 68)", "a cursor record's bytes"},
      {"interpreter/hostcalls/toolbox_call_list.cpp", "call.text = InternalToHostTextMarked(", "an alert's text: UTF-8 for its box, each part checked whole when ParamText took it", "InternalToHostText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"interpreter/hostcalls/toolbox_call_list.cpp", "uint32_t(call.text.size()), 255, outRoom - 1", "a title's length"},
      {"interpreter/hostcalls/toolbox_call_list.cpp", "call.text.size() > kLongestSessionTitle", "a session window's title's length"},
      {"interpreter/hostcalls/toolbox_call_list.cpp", "this one has \" + std::to_string(call.text.size())", "a session window's title's length"},
      {"interpreter/hostcalls/toolbox_call_list.cpp", "out[1 + i] = ScreenToInternalChar(uint8_t(call.text[i])", "a window's title back to the program", "ScreenToInternalChar("},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "services_.setCursor(c.text)", "a cursor record's bytes"},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "c.text = window->GetCaption()", "a window's title back to the program", "ScreenToInternalChar(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "std::string title = c.text", "a window's title: the screen's", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "services_.messageBox(c.text", "an alert's box: UTF-8", "InternalToHostTextMarked(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "reinterpret_cast<const uint8_t*>(c.text.data()), c.text.size()),", "a picture's bytes, in the picture format"},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "p.DrawText(reinterpret_cast<const uint8_t*>(c.text.data())", "drawn text: the screen's", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "p.StringWidth(c.text)", "a measured text: the screen's", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/tasks/qwi_toolbox_drawing.cpp", "const size_t bytes = call.text.size()", "a kept call's size"},
      {"wi/tasks/qwi_toolbox_text.cpp", "engine.InsertText(reinterpret_cast<const uint8_t*>(screen.data())", "a text record's or a text box's text: the screen's", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/tasks/qwi_toolbox_text.cpp", "ReplaceText(engine, c.text)", "a text record's text: the screen's", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/tasks/qwi_toolbox_text.cpp", "ReplaceText(*engine, call.text)", "a text box's text: the screen's", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/tasks/qwi_toolbox_text.cpp", "engine.InsertText(reinterpret_cast<const uint8_t*>(c.text.data())", "an inserted text: the screen's", "InternalToScreenText(", "interpreter/hostcalls/toolbox_call_list.cpp"},
      {"wi/tasks/qwi_toolbox_text.cpp", "engine.CopyRange(0, length, block)", "a text record's text back to the program", "ScreenToInternalChar("},
      // The numbered windows.
      {"wi/tasks/qwi_host_windows.cpp", "text->InsertText(value + start + done", "a window's text: the screen's", "InternalToScreenText(", "interpreter/hostcalls/host_windows.cpp"},
      {"wi/tasks/qwi_host_windows.cpp", "for (char c : \"{wn\" + std::to_string(number))", "an object's name made of ASCII, where the host's set and the interpreter's agree on every character"},
      {"interpreter/hostcalls/host_windows.cpp", "name.push_back(char(HostToInternalChar(uint8_t(c))))", "a class's or an object's name made of ASCII, where the host's set and the interpreter's agree on every character"},
      // The legacy one-byte set where the format is one-byte host text.
      {"interpreter/hostcalls/host_functions.cpp", "if (TranslateBuffer(from + begin", "the translation a program asks for by name, between the interpreter's characters and a host set's"},
      {"interpreter/hostcalls/host_channel.cpp", "case 2: return HostToInternalChar(c, pair)", "the name buffer as the program asks for it: translated from a host set's bytes"},
      {"interpreter/hostcalls/host_channel.cpp", "case 3: return InternalToHostChar(c, pair)", "the name buffer as the program asks for it: translated to a host set's bytes"},
      {"interpreter/hostcalls/host_channel.cpp", "return XArrayMakeString(destination, text.c_str(), room, pair)", "an error's words (the system's own, ASCII) to the program"},
      {"interpreter/hostcalls/host_channel.cpp", "(uint32_t(type) >> 24), pair)", "a file's type code: four bytes of the host's set, as file types are kept"},
      {"interpreter/hostcalls/host_channel.cpp", "(uint32_t(type) >> 16), pair)", "a file's type code: four bytes of the host's set, as file types are kept"},
      {"interpreter/hostcalls/host_channel.cpp", "(uint32_t(type) >> 8), pair)", "a file's type code: four bytes of the host's set, as file types are kept"},
      {"interpreter/hostcalls/host_channel.cpp", "HostToInternalChar(uint8_t(type), pair)}", "a file's type code: four bytes of the host's set, as file types are kept"},
      {"host/calls/system_family.cpp", "return XArrayMakeString(destination, text.c_str(), room, pair)", "an error's words (the system's own, ASCII) to the program"},
      {"host/calls/system_family.cpp", "for (char c : type) text += char(HostToInternalChar(uint8_t(c), pair))", "a catalog file's type code: four bytes of the host's set, as file types are kept"},
      {"host/calls/serial_port.cpp", "shown[i] = HostToInternalChar(into[at + i], translationPair)", "a serial line's bytes, which are the host's one-byte set as the line's settings translate them, echoed to the session"},
  };
  return roads;
}

// The host-call families' roads to the disc: every place a path is made,
// opened or listed, with the conversion the program's text takes to it, or
// a name takes back to the program.
const std::vector<Road>& HostCallPaths() {
  static const std::vector<Road> roads = {
      {"host/calls/system_family.cpp", "HostPathConvert(document, PathForm::kColon, colon)", "a document's path to the program", "HostTextToInternal("},
      {"host/calls/system_family.cpp", "!HostPathConvert(colonFolder, PathForm::kPosix, folder)", "the catalog's folder to the disc: made host text when the program set it", "InternalToHostText(std::string_view(reinterpret_cast<const char*>(characters)", "host/calls/system_family.cpp"},
      {"host/calls/system_family.cpp", "!std::filesystem::is_directory(folder.empty()", "the catalog's folder, host text"},
      {"host/calls/system_family.cpp", "std::filesystem::directory_iterator it(folder.empty()", "the catalog's folder, host text"},
      {"host/calls/system_family.cpp", "names.push_back(it->path().filename().string())", "a catalog name to the program", "HostTextToInternal(name)"},
      {"host/calls/system_family.cpp", "const std::string path = (std::filesystem::path(folder.empty()", "a catalog file's path, host text"},
      {"host/calls/system_family.cpp", "std::string type = FileTypeOf(path)", "a catalog file's type code", "HostToInternalChar("},
      {"host/calls/serial_port.cpp", "fd_ = open(device.c_str()", "a serial device's path: made host text where the program names it", "InternalToHostText(name", "host/calls/serial_port.cpp"},
      {"host/settings/preference_file.cpp", "const int fd = open(path.c_str()", "the preference file's path: the settings' host text"},
  };
  return roads;
}

const fs::path& Sources() {
  static const fs::path sources = fs::path(ZELK_TESTS_DIR) / ".." / "src";
  return sources;
}

std::vector<std::string> LinesOf(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string WholeFile(const std::string& relative) {
  std::string text;
  for (const std::string& line : LinesOf(Sources() / relative)) text += line + "\n";
  return text;
}

// Walks the sources of the folders below src/ for lines `found` picks, and
// checks each against the table: exactly one row takes it, and its
// conversion is made.  Answers what is wrong, one line each.
std::string Walk(const std::vector<Road>& table, const std::vector<std::string>& folders,
                 const std::function<bool(const std::string& line)>& found) {
  std::string wrong;
  std::map<const Road*, int> used;
  for (const std::string& folder : folders) {
    for (const auto& entry : fs::recursive_directory_iterator(Sources() / folder)) {
      if (entry.path().extension() != ".cpp") continue;
      const std::string relative = fs::relative(entry.path(), Sources()).string();
      const std::vector<std::string> lines = LinesOf(entry.path());
      for (size_t n = 0; n < lines.size(); ++n) {
        const std::string code = lines[n].substr(0, lines[n].find("//"));
        if (!found(code)) continue;
        const Road* road = nullptr;
        for (const Road& row : table)
          if (relative == row.file && code.find(row.fragment) != std::string::npos) {
            if (road != nullptr) wrong += "two rows take " + relative + ":" + std::to_string(n + 1) + "\n";
            road = &row;
          }
        if (road == nullptr) {
          wrong += "not listed (say where the text goes and its conversion): " + relative + ":" +
                   std::to_string(n + 1) + ": " + lines[n] + "\n";
          continue;
        }
        ++used[road];
        if (*road->conversion == '\0') continue;
        bool converted = false;
        if (*road->at != '\0') {
          converted = WholeFile(road->at).find(road->conversion) != std::string::npos;
        } else {
          for (size_t k = n; k < std::min(lines.size(), n + 20) && !converted; ++k)
            converted = lines[k].find(road->conversion) != std::string::npos;
        }
        if (!converted)
          wrong += relative + ":" + std::to_string(n + 1) + " goes to " + road->goes + " without " + road->conversion + "\n";
      }
    }
  }
  for (const Road& row : table)
    if (used.count(&row) == 0) wrong += std::string("a row whose place is gone: ") + row.file + ": " + row.fragment + "\n";
  return wrong;
}

const std::vector<std::string> kFolders = {"components/dialogs", "environment", "app", "wi"};

TEST(ScreenTextRoads, EveryControlTextReadIsListedWithItsConversion) {
  const std::regex read(
      R"((->|\.)(GetText|GetSelText|GetCaption|GetTitle|GetDescriptor)\(\)|\b(Text|Caption|FileName)\.(Get\(\)|ToStdString\(\)))");
  EXPECT_EQ(Walk(Reads(), kFolders, [&](const std::string& line) { return std::regex_search(line, read); }), "");
}

TEST(ScreenTextRoads, EveryTextShownThatIsNoLiteralIsListedWithItsConversion) {
  const std::regex shown(R"((Caption\.Set|SetTitle|SetDescriptor|AppendSystemText|AppendNote|Text\.Set|AddItem|SetCaption|->Add)\()");
  const std::regex literal(
      R"((Caption\.Set|SetTitle|SetDescriptor|AppendSystemText|AppendNote|Text\.Set|AddItem|SetCaption|->Add)\((AnsiString\()?"[^"]*"\)?\))");
  EXPECT_EQ(Walk(Shown(), {"components/dialogs", "environment", "app", "wi"},
                 [&](const std::string& line) {
                   return std::regex_search(line, shown) && !std::regex_search(line, literal) &&
                          line.find("link_.AddItem") == std::string::npos;
                 }),
            "");
}

TEST(ScreenTextRoads, EveryByteWiseConversionIsListedAndCarriesNoPathNorSetting) {
  const std::regex byteWise(R"(\b(HostToInternalChar|InternalToHostChar|XArrayMakeString|XArrayGetString|XArrayGetStringAlloc)\()");
  const std::regex pathOrSetting(R"((path|Path|folder|Folder|librar|Librar|document|Document|settings\.block|\.block\.|SettingsBlock))");
  std::vector<std::string> folders;
  for (const auto& entry : fs::directory_iterator(Sources()))
    if (entry.is_directory() && entry.path().filename() != "platform") folders.push_back(entry.path().filename().string());
  std::sort(folders.begin(), folders.end());
  std::string onPaths;
  EXPECT_EQ(Walk(ByteWise(), folders,
                 [&](const std::string& line) {
                   if (!std::regex_search(line, byteWise)) return false;
                   if (std::regex_search(line, pathOrSetting)) onPaths += line + "\n";
                   return true;
                 }),
            "");
  EXPECT_EQ(onPaths, "") << "a path or a setting's text converted a byte at a time";
}

TEST(ScreenTextRoads, EveryHostCallTextIsListedWithItsConversion) {
  const std::regex text(
      R"(\b(call|c)\.text\b|\b(InternalToHostChar|HostToInternalChar|InternalToHostString|HostToInternalString|TranslateBuffer|XArrayGetString\w*|XArrayMakeString)\(|InsertText\(|CopyRange\(|messageBox\()");
  EXPECT_EQ(Walk(HostCallTexts(), {"interpreter/hostcalls", "wi/hostcalls", "wi/tasks", "host/calls", "host/settings"},
                 [&](const std::string& line) { return std::regex_search(line, text); }),
            "");
}

TEST(ScreenTextRoads, EveryHostCallPathIsListedWithItsConversion) {
  const std::regex path(
      R"(\b(HostPathConvert|FileTypeOf|open|fopen|opendir)\(|std::filesystem::|\bfs::\w+\(|directory_iterator|\.filename\(\)|[io]?fstream\b)");
  EXPECT_EQ(Walk(HostCallPaths(), {"interpreter/hostcalls", "wi/hostcalls", "wi/tasks", "host/calls", "host/settings"},
                 [&](const std::string& line) { return std::regex_search(line, path); }),
            "");
}

}  // namespace
}  // namespace zelk
