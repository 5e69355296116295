// The combo box: a pop-up button whose items are the lines of its menu.
// The framework value is the current item's number from 1 (0 with no
// items); the component counts from 0, so ItemIndex is -1 with none.
// Every change of the value fires OnChange.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "components/controls/buttons.h"

namespace zelk {

class TComboBox;

// The items of a combo box, added through the Items property.
class ComboItems {
 public:
  explicit ComboItems(TComboBox* owner) : owner_(owner) {}
  void Add(const AnsiString& text);

 private:
  TComboBox* owner_;
};

class TComboBox : public TSimpleControl {
 public:
  static constexpr int32_t kDefaultWidth = 120, kDefaultHeight = 20;
  explicit TComboBox(TComponent* owner);
  // The control's record, then the name.
  explicit TComboBox(LStream& stream);

  virtual void Clear();
  // Every item's text followed by CR, then a NUL; the caller frees it with
  // delete[].
  virtual char* GetItemsText() const;
  // The items, each whole.
  const std::vector<std::string>& ItemTexts() const { return items_; }
  const AnsiString& GetText() const override;
  const AnsiString& SetText(const AnsiString& new_text) override { return new_text; }
  virtual int32_t GetItemIndex() const { return LControl::GetValue() - 1; }
  virtual int32_t SetItemIndex(int32_t index);
  // Leaves no item current (ItemIndex -1) even while there are items, which
  // ItemIndex cannot, since it clamps to the first item.  The next item
  // added, or a choice, makes one current again.
  void SelectNone();
  virtual int32_t GetStyle() const { return 2; }
  virtual int32_t SetStyle(int32_t style) { return style; }
  void AddItem(const AnsiString& text);
  int32_t ItemCount() const { return static_cast<int32_t>(items_.size()); }

  void DrawSelf(gfx::Port& port) override;
  void ClickSelf(const SMouseDownEvent& event) override;
  // With the keys: Up and Left choose the item before, Down and Right the
  // item after (the first when none is current).
  bool HandleKeyPress(const os::Event& event) override;

  Property<TComboBox, int32_t, &TComboBox::GetItemIndex, &TComboBox::SetItemIndex> ItemIndex{this};
  Property<TComboBox, int32_t, &TComboBox::GetStyle, &TComboBox::SetStyle> Style{this};
  ComboItems Items{this};
  EventClosure<> OnChange;

 protected:
  void ValueChanged() override;

 private:
  void UpdateRange();
  std::vector<std::string> items_;
  mutable AnsiString current_text_;
};

}  // namespace zelk
