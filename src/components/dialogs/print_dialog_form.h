// The print and page-setup dialogs as forms of our own.  The print dialog
// offers the destinations ("PDF file" first, then the print server's
// printers), the file of the PDF destination and the number of copies; the
// page-setup dialog the paper and the orientation.  Both edit a copy of the
// print record that the caller keeps only when the user accepts.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "components/dialogs/printer.h"
#include "components/model/form.h"

namespace zelk {

class TButton;
class TComboBox;
class TEdit;
class TLabel;

class TPrintDialogForm : public TForm {
 public:
  // `printers`: the print server's printers, offered after "PDF file".
  TPrintDialogForm(TPrintSpecification& spec, bool pageSetup, std::vector<std::string> printers);
  // The same on a copy of the settings the form keeps (Spec), for a form
  // that may outlive the settings it was made from.
  TPrintDialogForm(const TPrintSpecification& spec, std::vector<std::string> printers, bool pageSetup);
  void ListenToMessage(MessageT message, void* parameter) override;
  // Runs the form modally: true when accepted (the print settings updated).
  bool Run();
  bool Accepted() const { return accepted_; }
  const TPrintSpecification& Spec() const { return spec_; }

  // What the fields hold now, and their setters (tests drive them).
  TComboBox* Choices() const { return choices_; }
  TComboBox* Orientation() const { return orientation_; }
  TEdit* FileField() const { return file_; }
  void Accept();

 private:
  void ShowDestination();
  void Build();
  // The file the field names, as the disc has it (a name without a folder
  // in the folder the field proposed): false, the user told why, when it
  // cannot be used or he does not agree to replace what is there.
  bool ChosenPdfFile(std::string& path);
  // The copy the form works on when it keeps one (declared before spec_).
  std::unique_ptr<TPrintSpecification> owned_;
  TPrintSpecification& spec_;
  bool pageSetup_;
  std::vector<std::string> printers_;
  TComboBox* choices_ = nullptr;      // destinations, or paper sizes
  TComboBox* orientation_ = nullptr;  // page setup only
  TLabel* fileLabel_ = nullptr;
  TEdit* file_ = nullptr;
  TButton* ok_ = nullptr;
  TButton* cancel_ = nullptr;
  bool accepted_ = false;
};

// The form running now, for tests and scripts.
TPrintDialogForm* RunningPrintDialogForm();

// Shows the print (or page-setup) form on the print settings: true when the
// user accepted.  The print form asks the print server for its printers.
bool RunPrintDialogForm(TComponent* owner, TPrintSpecification& spec, bool pageSetup);

}  // namespace zelk
