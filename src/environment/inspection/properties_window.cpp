// The properties window: the description of one name, placed on the screen,
// gone at the first click, key or switch to another window.
#include "environment/inspection/properties_window.h"

#include <algorithm>
#include <cstdio>

#include "app/front_end.h"
#include "components/base/string_colour_helpers.h"
#include "components/controls/edit.h"
#include "components/model/timer_screen_mouse.h"
#include "components/text/apl_rich_edit.h"
#include "environment/inspection/workspace_inspector.h"
#include "host/exchange/char_translation.h"
#include "host/resources/exception.h"

namespace zelk {

namespace {

constexpr int kFreeAction = 2;
constexpr size_t kLongestDeclaration = 2000;

}  // namespace

PropertiesFacts GatherPropertiesFacts(WorkspaceInspector& inspector, const std::string& name,
                                      intptr_t symbol, int nameClass) {
  PropertiesFacts facts;
  facts.name = name;
  facts.nameClass = nameClass;
  facts.hasSymbol = symbol != 0;
  if (symbol == 0) return facts;
  facts.symbolClass = inspector.NameClass(symbol);
  facts.valueFlags = inspector.ValueFlags(symbol);
  switch (nameClass & 0x7F) {
    case 0: case 1: case 2: case 11: case 12: case 13: case 14: {
      if (facts.valueFlags & 32) {
        facts.declaration = inspector.ExternalDeclaration(symbol, kLongestDeclaration);
        break;
      }
      if (facts.valueFlags & 128) break;
      DefinitionText definition;
      if (inspector.Definition(name, definition) == 0) {
        facts.definition = definition.text;
        facts.savedYear = definition.year;
        if (definition.year != 0) {
          char date[32], time[32];
          std::snprintf(date, sizeof date, "%04d-%02d-%02d", definition.year, definition.month,
                        definition.day);
          std::snprintf(time, sizeof time, "%02d:%02d:%02d", definition.hour, definition.minute,
                        definition.second);
          facts.savedDate = date;
          facts.savedTime = time;
        }
      }
      break;
    }
    case 3: case 4: {
      std::vector<uint8_t> value;
      ValueSummary summary;
      if (inspector.VariableValue(symbol, value) &&
          FormatValueSummary(value.data(), value.size(), summary, SummaryForm::kCompact))
        facts.value = std::move(summary);
      break;
    }
    default: break;
  }
  return facts;
}

TAPLPropertiesWindow::TAPLPropertiesWindow(TForm* opener) : TForm(opener, kView), opener_(opener) {
  OnClose.Set(this, &TAPLPropertiesWindow::FormClose);
  OnDeactivate.Set(this, &TAPLPropertiesWindow::FormDeactivate);
  focus_ = dynamic_cast<TEdit*>(FindPaneByID(5000));
  pane_ = dynamic_cast<MRichEdit*>(FindPaneByID(5001));
  if (focus_ == nullptr || pane_ == nullptr) throw LException(OSType("nilP"));
  focus_->OnKeyPress.Set(this, &TAPLPropertiesWindow::KeyPressed);
  pane_->OnKeyPress.Set(this, &TAPLPropertiesWindow::KeyPressed);
  pane_->OnMouseDown.Set(this, &TAPLPropertiesWindow::MouseDown);
  pane_->ClearAll();
  pane_->SetSelection(0, 0);
}

TAPLPropertiesWindow::~TAPLPropertiesWindow() {
  StopIdling();
  // The opener may have gone first (its owner closed it meanwhile).
  const auto& forms = TForm::AllForms();
  if (opener_ && std::find(forms.begin(), forms.end(), opener_) != forms.end()) opener_->BringToFront();
}

void TAPLPropertiesWindow::Show() {
  TForm::Show();
  focus_->SetFocus();
  pane_->SetBackColor(ColorToRGBColor(GetColor()));
}

void TAPLPropertiesWindow::AddLine(const std::string& text, uint32_t colour) {
  const int32_t end = pane_->GetTextLength();
  pane_->SetSelection(end, end);
  pane_->SetTypingColor(int32_t(colour));
  pane_->InsertAtSelection(text.c_str());
}

void TAPLPropertiesWindow::ShowProperties(const PropertiesFacts& facts, int32_t left, int32_t top) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd && frontEnd->runtimeMode) return;
  for (const PropertiesLine& line : DescribeProperties(facts)) AddLine(line.text, line.colour);
  PlaceWindow(left, top);
  pane_->SetSelection(0, 0);
}

void TAPLPropertiesWindow::ShowProperties(WorkspaceInspector& inspector, const std::string& name,
                                          intptr_t symbol, int nameClass, int32_t left, int32_t top) {
  FrontEnd* frontEnd = FrontEnd::Current();
  if (frontEnd && frontEnd->runtimeMode) return;
  PropertiesFacts facts = GatherPropertiesFacts(inspector, name, symbol, nameClass);
  // A system name is described by its help topic.
  const int kind = nameClass & 0x7F;
  if ((kind == 5 || kind == 6 || kind == 9) && frontEnd && frontEnd->findHelpTopic) {
    std::string description, topic;
    if (frontEnd->findHelpTopic(name, &description, &topic)) facts.helpText = description;
  }
  ShowProperties(facts, left, top);
}

void TAPLPropertiesWindow::PlaceWindow(int32_t left, int32_t top) {
  // The text laid out unbroken, inside margins of kMargin: its extent, as
  // the engine measures its styled runs, is the window's size.
  pane_->SetMargins(kMargin, kMargin, kMargin, kMargin);
  pane_->SetOption(text_option::kWordWrap, false);
  SetClientWidth(pane_->GetImageWidth());
  SetClientHeight(pane_->GetImageHeight());
  pane_->ScrollImageTo(0, 0, false);
  const int32_t width = GetWidth(), height = GetHeight();
  const int32_t screenWidth = Screen ? Screen->GetWidth() : kFallbackScreenWidth;
  const int32_t screenHeight = Screen ? Screen->GetHeight() : kFallbackScreenHeight;
  SetLeft(left + width >= screenWidth ? screenWidth - width - kScreenGap : left);
  SetTop(top + height >= screenHeight ? screenHeight - height - kScreenGap : top);
}

void TAPLPropertiesWindow::Dismiss() {
  if (dismissing_) return;
  // Closed from the main loop, not from inside the handler of a pane the
  // close destroys.
  dismissing_ = true;
  Hide();
  StartIdling();
}

void TAPLPropertiesWindow::SpendTime(const os::Event&) {
  StopIdling();
  Release();
}

void TAPLPropertiesWindow::KeyPressed(TObject*, char& key) {
  key = 0;
  Dismiss();
}

void TAPLPropertiesWindow::MouseDown(TObject*, int32_t, int32_t, int32_t, int32_t) { Dismiss(); }

void TAPLPropertiesWindow::FormDeactivate(TObject*) { Dismiss(); }

void TAPLPropertiesWindow::FormClose(TObject*, int32_t& action) { action = kFreeAction; }

}  // namespace zelk
