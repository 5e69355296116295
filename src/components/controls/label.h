// Labels and group boxes.  A label is static text of one or more lines that
// sizes itself to its caption (and, when it wraps, counts its lines at its
// width); it never takes the focus.  A group box is a framed, captioned
// container that lays out its children by alignment, keeps their tab order
// and keeps at most one of the radio buttons put into it on.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "components/model/control.h"
#include "components/model/form.h"
#include "components/model/win_control.h"
#include "platform/framework/pane.h"
#include "platform/framework/radio_group.h"

namespace zelk {

class TRadioButton;

// Text measuring for the label's line rules.
using MeasureText = int32_t (*)(std::string_view text, void* context);

// The lines a wrapping label of that width shows: CR and LF end a line; a
// line wider than the width breaks at the last blank or tab before the
// character that overflowed (or at that character when there is none), and
// the next line begins after the blanks and tabs that follow the break.
// Each element is a line's [start, end) in the text.
std::vector<std::pair<size_t, size_t>> WrapLines(std::string_view text, int32_t width, MeasureText measure,
                                                 void* context);
// CR LF pairs and lone LFs become one CR; the rest is copied.
std::string LabelFrameworkText(std::string_view caption);

class TLabel : public LPane, public TControl, public BorderStyleOwner {
 public:
  static constexpr int32_t kDefaultWidth = 75, kDefaultHeight = 16;
  explicit TLabel(TComponent* owner);
  // The pane, pstring text, the name, u8 AutoSize, u8 WordWrap.
  explicit TLabel(LStream& stream);

  const AnsiString& SetCaption(const AnsiString& new_caption) override;
  void SetDescriptor(const std::string& text) override;
  std::string GetDescriptor() const override { return framework_text_; }
  int32_t GetBorderStyle() const override { return border_style_; }
  int32_t SetBorderStyle(int32_t style) override;
  virtual bool GetStyleBit128() const { return style_bit_128_; }
  virtual bool SetStyleBit128(bool on);
  // Fits the frame to the caption (only while AutoSize is on).
  void SizeToText();
  void DrawSelf(gfx::Port& port) override;
  // Every change of the font: the label takes its text traits, sizes
  // itself and redraws.
  void FontNameChanged() override;
  // Labels in one of the two APL fonts draw their text themselves.
  bool DrawsOwnText() const;
  const TextTraitsRecord& GetTextTraits() const { return traits_; }

  StoredBool AutoSize{true};
  StoredBool WordWrap{false};

 private:
  int32_t LineHeight(gfx::Port& port) const;
  // The colour of the text the label draws itself.
  gfx::RGBColor OwnTextColour() const;

  // The label's font as a text-traits record (justification: 0 and -2
  // left, 1 centred, -1 right).
  TextTraitsRecord traits_;
  std::string framework_text_;
  int32_t border_style_ = 0;
  bool style_bit_128_ = false;
  static bool setting_caption_;
};

class TGroupBox : public LView, public LRadioGroup, public TWinControl, public CAligner, public CTabGroup {
 public:
  static constexpr int32_t kDefaultWidth = 100, kDefaultHeight = 100;
  explicit TGroupBox(TComponent* owner);
  // The pane, the view, the name, pstring title.
  explicit TGroupBox(LStream& stream);
  ~TGroupBox() override;

  std::string GetDescriptor() const override { return title_; }
  void SetDescriptor(const std::string& title) override;
  void DrawSelf(gfx::Port& port) override;
  void Draw(const os::Rect* update_port_rect) override;
  void FinishCreateSelf() override;
  os::Rect GetAlignArea() const override;
  void ListenToMessage(MessageT message, void* parameter) override;
  // The title is drawn in the box's font: a change of it shows.
  void FontNameChanged() override { Refresh(); }

  // Takes a radio into the group: the first one is turned on; one taken in
  // later that is on turns the current one off.
  void TakeInRadio(TRadioButton* radio);
  void LetGoRadio(TRadioButton* radio);

 private:
  std::string title_;
};

// The radio group a radio button placed in this view belongs to: the
// nearest group box above it, else its form.
void JoinEnclosingRadioGroup(TRadioButton* radio);
void LeaveEnclosingRadioGroup(TRadioButton* radio);
// Takes a radio into a container's group: the first is turned on; a later
// one that is on turns the current one off.
void TakeRadioIntoGroup(LRadioGroup& group, TRadioButton* radio);

}  // namespace zelk
