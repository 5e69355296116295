// The about box.
#include "environment/dialogs/about_box.h"

#include <cstdio>
#include <memory>

#include "components/application/message_box.h"
#include "components/controls/label.h"
#include "interpreter/engine/session_glue.h"

#ifndef ZELK_VERSION
#define ZELK_VERSION "0.0.0"
#endif

namespace zelk {

std::string AboutVersionText(int major, int minor, int third, uint32_t interpreterVersion) {
  char text[96];
  std::snprintf(text, sizeof text, "Version %d.%d.%d / %u.%02u", major, minor, third, interpreterVersion / 100,
                interpreterVersion % 100);
  return text;
}

std::string AboutVersionText(const std::string& applicationVersion, uint32_t interpreterVersion) {
  int major = 0, minor = 0, third = 0;
  std::sscanf(applicationVersion.c_str(), "%d.%d.%d", &major, &minor, &third);
  return AboutVersionText(major, minor, third, interpreterVersion);
}

TAboutBox::TAboutBox(TComponent* owner) : TForm(owner, kViewId) {
  uint32_t record[7] = {};
  GetInterpreterVersion(record);
  // Without the version pane the text is simply not shown.
  if (auto* label = dynamic_cast<TLabel*>(FindPaneByID(kVersionPane))) {
    label->Caption.Set(AnsiString(AboutVersionText(ZELK_VERSION, record[4]).c_str()));
  }
}

void TAboutBox::ClickInContent(const os::Event& event) {
  (void)event;
  ModalResult = 1;
}

bool TAboutBox::HandleKeyPress(const os::Event& event) {
  if (event.kind != os::EventKind::KeyDown) return TForm::HandleKeyPress(event);
  switch (event.char_code) {
    case '\r':
    case 3:  // Enter
    case 27:  // Escape
    case ' ':
      ModalResult = 1;
      return true;
    default:
      return TForm::HandleKeyPress(event);
  }
}

void RunAboutBox(TComponent* owner) {
  auto box = std::make_unique<TAboutBox>(owner);
  PlaceOverFrontWindow(*box);
  box->ShowModal();
}

}  // namespace zelk
