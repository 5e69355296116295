// Plain text files to and from a text pane: the Save As Text File of the
// editor, watch and display windows and the editor's Insert Text File.
#pragma once

namespace zelk {

class MRichEdit;

// Saves a text pane's text as a plain UTF-8 text file chosen with the
// save dialog ("Untitled.txt" offered); nothing when the user cancels.
void SaveTextPaneAsTextFile(MRichEdit& pane);
// Inserts a UTF-8 text file chosen with the open dialog (text files shown
// first; one that is no UTF-8 goes in as 8-bit text) at the pane's caret,
// in place of its selection; nothing when the pane is read-only or the
// user cancels.
void InsertTextFileIntoPane(MRichEdit& pane);

}  // namespace zelk
