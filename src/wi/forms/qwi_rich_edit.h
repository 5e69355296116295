// The RichEdit object: a styled text area.  Beyond the text, selection and
// editing commands of the Edit object it reads and sets the colour, face
// and font of the selection, the alignment, bullet, indents and tab stops
// of the selected paragraphs, converts between character offsets and
// display lines, prints, and saves and loads plain or styled text files.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "wi/forms/qwi_edits.h"

namespace zelk {

class MRichEdit;
class TFont;

class QwiRichEdit : public QwiTextArea {
 public:
  QwiRichEdit(QwiTaskSite* task, std::string_view objectName, QwiObj* parentObject);
  ~QwiRichEdit() override;

  int Get(int member, uint8_t* result, int64_t room) override;
  int Set(int member, QwiArg argument) override;
  void Describe(uint8_t* memberFlags, uint8_t* eventFlags) override;
  void HookEvent(int code) override;

  MRichEdit* Edit() const;

 private:
  // The selection's character attributes copied into the selection font.
  void LoadSelectionFont();
  int GetSelFont(uint8_t* result, int64_t room);
  int SetSelFont(QwiArg argument);
  int SetSelColour(QwiArg argument);
  int SetSelStyle(QwiArg argument);
  int SetSelAlign(QwiArg argument);
  int SetSelBullet(QwiArg argument);
  int GetSelIndents(uint8_t* result, int64_t room);
  int SetSelIndents(QwiArg argument);
  int GetSelTabs(uint8_t* result, int64_t room);
  int SetSelTabs(QwiArg argument);
  int LineQuery(int member, QwiArg argument);
  int Print(const std::string& title);
  int Save(QwiArg argument);
  int Load(QwiArg argument);
  void SelChangeClosure(TObject* sender);

  std::unique_ptr<TFont> selectionFont_;
};

QwiObj* QwiMakeRichEdit(QwiTaskSite* task, std::string_view name, QwiObj* parent);

}  // namespace zelk
