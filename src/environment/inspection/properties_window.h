// TAPLPropertiesWindow: a small transient window that describes one name of
// the workspace (properties_text.h says what), placed at a point of the
// screen and kept on it.  It goes at the first click in it, the first key
// or the first switch to another window, and brings its opener to the
// front as it goes.
#pragma once

#include <cstdint>
#include <string>

#include "components/model/form.h"
#include "environment/inspection/properties_text.h"
#include "platform/framework/periodical.h"

namespace zelk {

class MRichEdit;
class TEdit;
class WorkspaceInspector;

class TAPLPropertiesWindow : public TForm, private LPeriodical {
 public:
  static constexpr int16_t kView = 1004;
  static constexpr int32_t kMargin = 5;
  static constexpr int32_t kScreenGap = 20;
  // The screen's size while no screen object tells it.
  static constexpr int32_t kFallbackScreenWidth = 1280, kFallbackScreenHeight = 800;

  // The opener is the text window the properties were asked from.
  explicit TAPLPropertiesWindow(TForm* opener);
  ~TAPLPropertiesWindow() override;

  // Describes the name and places the window at (left, top) in screen
  // coordinates; nothing in runtime mode.
  void ShowProperties(const PropertiesFacts& facts, int32_t left, int32_t top);
  // The same for a name of the task's workspace: its kind by `nameClass`,
  // the rest asked of the inspector (the symbol may be 0).
  void ShowProperties(WorkspaceInspector& inspector, const std::string& name, intptr_t symbol,
                      int nameClass, int32_t left, int32_t top);
  // Appends text at the end of the description in a colour (0x00BBGGRR).
  virtual void AddLine(const std::string& text, uint32_t colour);
  // Sizes the window to its text and puts it at (left, top), moved in when
  // it would reach the screen's right or bottom edge.
  void PlaceWindow(int32_t left, int32_t top);

  // The window goes at the next turn of the main loop (a click, a key, a
  // switch to another window).
  void Dismiss();
  bool Dismissing() const { return dismissing_; }
  MRichEdit& TextPane() const { return *pane_; }

  void Show() override;

 private:
  void SpendTime(const os::Event& event) override;
  void KeyPressed(TObject* sender, char& key);
  void MouseDown(TObject* sender, int32_t button, int32_t shift, int32_t x, int32_t y);
  void FormDeactivate(TObject* sender);
  void FormClose(TObject* sender, int32_t& action);

  TEdit* focus_ = nullptr;
  MRichEdit* pane_ = nullptr;
  TForm* opener_ = nullptr;
  bool dismissing_ = false;
};

// What the inspector tells of a name, for the properties window.
PropertiesFacts GatherPropertiesFacts(WorkspaceInspector& inspector, const std::string& name,
                                      intptr_t symbol, int nameClass);

}  // namespace zelk
