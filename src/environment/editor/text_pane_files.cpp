// Plain text files chosen with the file dialogs, saved from and inserted
// into a text pane.
#include "environment/editor/text_pane_files.h"

#include <string>

#include "app/front_end.h"
#include "components/base/message_box_hook.h"
#include "components/dialogs/file_dialogs.h"
#include "components/text/apl_rich_edit.h"

namespace zelk {

namespace {

// The chosen file's POSIX path; false (and the user told) when the name
// has no such form.
bool PosixPathOfChosenFile(const AnsiString& chosen, std::string& path) {
  path = PosixFromColon(chosen.ToStdString());
  if (!path.empty()) return true;
  if (FrontEnd* frontEnd = FrontEnd::Current())
    frontEnd->MessageBox("The file name cannot be used: " + chosen.ToStdString(), kErrorCaption, msgbox::kError);
  return false;
}

}  // namespace

void SaveTextPaneAsTextFile(MRichEdit& pane) {
  TSaveDialog dialog;
  dialog.Filter = "";
  dialog.FileName = "Untitled.txt";
  dialog.DefaultExt = "";
  if (!dialog.Execute()) return;
  std::string path;
  if (!PosixPathOfChosenFile(dialog.FileName, path)) return;
  // Plain text as the system's other programs read it: the styles are
  // not kept.
  pane.SaveUtf8Text(path);
}

void InsertTextFileIntoPane(MRichEdit& pane) {
  if (pane.GetReadOnly()) return;
  TOpenDialog dialog;
  dialog.Filter = "Text Files|TEXT;*.txt|All Documents|****";
  dialog.DefaultExt = "txt";
  if (!dialog.Execute()) return;
  std::string path;
  if (!PosixPathOfChosenFile(dialog.FileName, path)) return;
  pane.InsertUtf8TextFile(path);
}

}  // namespace zelk
