// TListBox: a list of strings shown one per row in a table of one column.
// The user selects one row, or several while MultiSelect is on, with the
// mouse or the keyboard (arrows, Home, End, the page keys and type-ahead);
// every change of the selection fires OnChange.  The rows are the entries
// of the list box's own string list (Items), so adding, removing or
// changing an entry adds, removes or redraws its row.  Built in code with
// an owner, or from a view resource with class id 'TLIS'.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "components/lists/list_table.h"
#include "components/model/string_list.h"

namespace zelk {

class TListBox;

// The string list of a list box: each entry is a row.
class TListBoxStrings : public TStrings {
 public:
  explicit TListBoxStrings(TListBox* list_box) : list_box_(list_box) {}
  int32_t InsertItem(int32_t index, const AnsiString& s, void* object) override;
  void Changed() override;

 protected:
  void RemoveItems(int32_t first, int32_t n) override;

 private:
  TListBox* list_box_;
};

// What type-ahead keeps between keys: the prefix typed so far (lower case,
// at most 49 characters) and when its last key came.  Shared by the list
// box and the tree view, which choose their rows by the same rule.
class TypeAheadBuffer {
 public:
  static constexpr size_t kLimit = 49;
  static constexpr uint32_t kPauseTicks = 60;

  // Takes a typed character at a tick time: a pause of more than 60 ticks
  // since the last key starts a new prefix; a character beyond the 49th is
  // not kept.
  void Type(uint8_t c, uint32_t when);
  const std::string& Prefix() const { return prefix_; }
  uint32_t LastKeyTime() const { return last_key_time_; }

  // The rule of choice.  For each candidate text in order: m, the number
  // of leading prefix characters equal to the text's (lower-cased); d, 0
  // when the whole prefix matched, else the distance between the prefix's
  // character and the text's at the first difference (the text's end
  // counting as 0).  A candidate becomes the best when its m is at least
  // the best m and its d is below the best d, so the first text that
  // begins with the prefix wins and later ones never replace it.
  struct Choice {
    int64_t index = -1;
    size_t match = 0;
    int32_t distance = 9999999;
    void Consider(int64_t candidate, const std::string& prefix, const char* text, size_t length);
  };

 private:
  std::string prefix_;
  uint32_t last_key_time_ = 0;
};

// ASCII lower case: A to Z onto a to z, every other code unchanged.
inline uint8_t LowerAscii(uint8_t c) { return c >= 'A' && c <= 'Z' ? uint8_t(c + 32) : c; }

class TListBox : public TListTable {
 public:
  // In code: a 100 by 100 pane with a vertical bar that hides while it has
  // nothing to scroll.
  explicit TListBox(TComponent* owner);
  // From a view resource: the pane, view and control data, then u16 (kept),
  // u16 item height, u8 reserved flag, u8 multiple selection.  No bars.
  explicit TListBox(LStream& stream);
  ~TListBox() override;

  TListBoxStrings* GetItems() const { return items_.get(); }
  virtual bool GetReservedFlag() const { return reserved_flag_; }
  virtual bool SetReservedFlag(bool on) { return reserved_flag_ = on; }
  virtual bool GetMultiSelect() const { return multi_select_; }
  // A change of kind drops the selection.
  virtual bool SetMultiSelect(bool on);
  virtual int32_t GetItemHeight() const;
  virtual int32_t SetItemHeight(int32_t height);
  // The last selected item scanning from the first; -1 when none.
  virtual int32_t GetItemIndex() const;
  // Selects that item alone; an index outside the items changes nothing.
  virtual int32_t SetItemIndex(int32_t index);
  virtual int32_t GetSelCount() const;
  // The item under the frame's top-left corner, -1 when none.
  virtual int32_t GetTopIndex() const;
  virtual int32_t SetTopIndex(int32_t index);
  virtual bool GetSelected(int32_t index) const;
  virtual bool SetSelected(int32_t index, bool on);
  int32_t SetBorderStyle(int32_t style) override;
  // Empties the items and scrolls back to the top.
  virtual void Clear();

  // With it on, an arrow key while nothing is selected selects the first
  // row, so that a list that has the keys before any row is chosen can be
  // worked from the keyboard.  Off by default: the arrows then only move a
  // selection there is.
  void SetArrowsStartSelection(bool on) { arrows_start_selection_ = on; }
  // The item under the last mouse press in the list, -1 when the press fell
  // on none (the empty part below the last row).
  int32_t PressedItem() const { return pressed_item_; }

  bool GetHidePartialRows() const { return hide_partial_rows_; }
  void SetHidePartialRows(bool on);
  const TypeAheadBuffer& TypeAheadState() const { return type_ahead_; }

  Property<TListBox, bool, &TListBox::GetReservedFlag, &TListBox::SetReservedFlag> ReservedFlag{this};
  Property<TListBox, bool, &TListBox::GetMultiSelect, &TListBox::SetMultiSelect> MultiSelect{this};
  Property<TListBox, int32_t, &TListBox::GetItemHeight, &TListBox::SetItemHeight> ItemHeight{this};
  ReadOnlyProperty<TListBox, int32_t, &TListBox::GetSelCount> SelCount{this};
  Property<TListBox, int32_t, &TListBox::GetTopIndex, &TListBox::SetTopIndex> TopIndex{this};
  Property<TListBox, int32_t, &TListBox::GetItemIndex, &TListBox::SetItemIndex> ItemIndex{this};
  class SelectedRef {
   public:
    SelectedRef(TListBox* box, int32_t index) : box_(box), index_(index) {}
    bool Get() const { return box_->GetSelected(index_); }
    bool Set(bool on) const { return box_->SetSelected(index_, on); }

   private:
    TListBox* box_;
    int32_t index_;
  };
  class SelectedProperty {
   public:
    explicit SelectedProperty(TListBox* box) : box_(box) {}
    SelectedRef operator[](int32_t index) const { return {box_, index}; }

   private:
    TListBox* box_;
  };
  SelectedProperty Selected{this};
  TListBoxStrings& Items() const { return *items_; }

  EventClosure<> OnChange;

  // Keys: type-ahead, arrows (Shift extends), Home, End, the page keys;
  // others go up the commander chain.
  bool HandleKeyPress(const os::Event& event) override;
  virtual void TypeAhead(const os::Event& event);
  // Selects the cell (alone unless extending), scrolls it into view and
  // reports a click, as a mouse selection does.
  virtual void KeySelectCell(STableCell cell, bool extend, const os::Event& event);
  void ControlFontChanged() override;

  void ClickSelf(const SMouseDownEvent& event) override;
  void SelectionChanged() override;

 protected:
  void DrawBackground(gfx::Port& port) override;
  void DrawCell(gfx::Port& port, STableCell cell, const os::Rect& local) override;

 private:
  void CommonSetUp();
  void MakeSelector();
  void UnselectAllBut(STableCell cell);
  // The number of rows the frame spans, from the row at its top.
  TableIndexT PageSize() const;

  std::unique_ptr<TListBoxStrings> items_;
  bool reserved_flag_ = true;
  bool multi_select_ = false;
  uint16_t item_height_ = 18;
  uint16_t stream_word_ = 0;
  bool hide_partial_rows_ = false;
  bool arrows_start_selection_ = false;
  int32_t pressed_item_ = -1;
  TypeAheadBuffer type_ahead_;
};

}  // namespace zelk
