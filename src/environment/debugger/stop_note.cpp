// The stop note's font and colour.
#include "environment/debugger/stop_note.h"

#include "app/front_end.h"
#include "app/main_form.h"
#include "components/controls/label.h"
#include "components/graphics/fonts.h"

namespace zelk {

int32_t StopIconPicture(int icon) {
  constexpr int32_t kStopPicture = 0, kNotePicture = 1;
  if (icon < 0) return -1;
  return icon == 0 ? kStopPicture : kNotePicture;
}

void ShowStopNote(TLabel& label, const std::string& text, int32_t colour, bool aplText) {
  const TFont* face = label.Font.Get();
  int32_t size = 0;
  if (FrontEnd* frontEnd = FrontEnd::Current(); frontEnd && frontEnd->mainForm) {
    const TFont* dialog = frontEnd->mainForm->GetDialogFont();
    if (!aplText) {
      if (dialog) face = dialog;
    } else if (const TFont* session = frontEnd->mainForm->GetSessionFont()) {
      // The session's face at the dialog's size: the note's box holds the
      // message, the failing line and the caret whatever size the session
      // text has.
      face = session;
      if (dialog) size = dialog->GetHeight();
    }
  }
  // A font of its own, so the label hears of the change and draws in it.
  TFont font(nullptr, *face);
  if (size != 0) font.SetHeight(size);
  font.SetColor(colour);
  label.Font.Set(&font);
  label.Caption.Set(AnsiString(text.c_str()));
  label.Refresh();
}

}  // namespace zelk
