// The form of the open and save dialogs: the folder pop-up, the sorted
// list of the folder's items (folders first are not singled out: one list
// by name, folders marked), the name field, the filter pop-up and the two
// buttons.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/dialogs/file_dialogs.h"
#include "components/model/form.h"

namespace zelk {

class TButton;
class TComboBox;
class TEdit;
class TLabel;
class FileList;

// What the dialogs that name a file to write (the save dialogs, the print
// dialog's PDF file) ask and tell: whether the file at `path` (host text)
// may be replaced, true only for Yes; and why a name cannot be taken.
bool UserAgreesToReplace(const std::string& path);
void TellWhyNotTaken(const std::string& text);

class TFileDialogForm : public TForm {
 public:
  TFileDialogForm(bool saving, const std::string& title, const ParsedFilter& filter, const std::string& folder,
                  const std::string& name, bool several);
  ~TFileDialogForm() override;

  // Lists folders only and chooses one: the selected folder, else the one
  // shown.
  void ChooseFolders();
  // Saving: a name without an extension gets this one ("atf"; empty: none).
  void ExtendBareNames(const std::string& extension) { bare_name_extension_ = extension; }
  // Runs the form modally; true when something was chosen.
  bool Run();
  const std::vector<std::string>& ChosenPaths() const { return chosen_; }
  int32_t FilterIndex() const { return filter_index_; }

  // What the user can do, for the buttons, the keys and the tests.
  void GoTo(const std::string& folder);
  const std::string& Folder() const { return folder_; }
  // The names listed now, as the disc has them (UTF-8), in order; folders
  // end with "/".
  std::vector<std::string> Listed() const;
  void ChooseFilterEntry(int32_t entry);
  // Puts a name (UTF-8, as the disc has it) into the name field.
  void SetName(const std::string& name);
  // What the name field shows (the screen set's text).
  std::string NameShown() const;
  void SelectName(const std::string& name, bool add = false);
  void Confirm();
  void Cancel();

  void HandleNotification(MessageT message, void* parameter) override;
  void ListenToMessage(MessageT message, void* parameter) override;

 private:
  friend class FileList;
  void Refill();
  void SelectionChanged();
  void Opened(size_t row);
  void FolderChosen();
  void FilterChosen();
  void Finish(std::vector<std::string> paths);
  // The name the name field holds, as the disc has it: false, the user told
  // why, when its text cannot go whole.
  bool TypedName(std::string& name);

  bool saving_;
  bool several_;
  bool folders_only_ = false;
  std::string bare_name_extension_;
  ParsedFilter filter_;
  int32_t filter_index_ = 1;
  std::string folder_;
  std::vector<std::string> ancestors_;
  std::vector<std::string> chosen_;
  TComboBox* folder_popup_ = nullptr;
  FileList* list_ = nullptr;
  TLabel* name_label_ = nullptr;
  TEdit* name_ = nullptr;
  TLabel* filter_label_ = nullptr;
  TComboBox* filter_popup_ = nullptr;
  TButton* cancel_ = nullptr;
  TButton* ok_ = nullptr;
  bool refilling_ = false;
};

}  // namespace zelk
