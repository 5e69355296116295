// The list box without a display: rows follow the items, the selection
// properties, the keys, type-ahead and the scroll bar it makes.
#include "components/lists/list_box.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace zelk {
namespace {

os::Event Key(uint8_t char_code, uint32_t when = 1000, uint16_t modifiers = 0) {
  os::Event e;
  e.kind = os::EventKind::KeyDown;
  e.char_code = char_code;
  e.when = when;
  e.modifiers = modifiers;
  return e;
}

class ChangeCounter : public TObject {
 public:
  void Changed(TObject*) { ++changes; }
  int changes = 0;
};

std::string Selection(const TListBox& box) {
  std::string out;
  for (int32_t i = 0; i < box.Items().GetCount(); ++i) out += box.GetSelected(i) ? "x" : ".";
  return out;
}

TEST(ListBox, RowsFollowTheItems) {
  TListBox box(nullptr);
  EXPECT_EQ(box.ItemIndex.Get(), -1);
  EXPECT_EQ(box.SelCount.Get(), 0);
  EXPECT_EQ(box.TopIndex.Get(), -1);
  for (const char* s : {"a", "b", "c"}) box.Items().Add(s);
  EXPECT_EQ(box.TableRows(), 3u);
  EXPECT_EQ(box.TableCols(), 1u);
  box.Items().Insert(1, "x");
  box.ItemIndex.Set(2);
  EXPECT_EQ(box.Items().Get(2).ToStdString(), "b");
  box.Items().Delete(0);
  EXPECT_EQ(box.TableRows(), 3u);
  EXPECT_EQ(box.ItemIndex.Get(), 1) << "the selection follows its row";
  box.Items().Delete(1);
  EXPECT_EQ(box.ItemIndex.Get(), -1) << "the selected row went";
  EXPECT_EQ(box.GetImageHeight(), 2 * 18);
  box.Clear();
  EXPECT_EQ(box.TableRows(), 0u);
  EXPECT_EQ(box.GetScrollPosition(), (os::Point{0, 0}));
}

TEST(ListBox, SelectionProperties) {
  TListBox box(nullptr);
  ChangeCounter counter;
  box.OnChange.Set(&counter, &ChangeCounter::Changed);
  for (const char* s : {"a", "b", "c"}) box.Items().Add(s);
  box.ItemIndex.Set(-1);
  box.ItemIndex.Set(3);
  EXPECT_EQ(counter.changes, 0) << "indices outside change nothing";
  box.ItemIndex.Set(1);
  EXPECT_EQ(Selection(box), ".x.");
  box.Selected[2].Set(true);
  EXPECT_EQ(Selection(box), "..x") << "single selection replaces";
  box.MultiSelect.Set(true);
  EXPECT_EQ(Selection(box), "...") << "switching the kind drops the selection";
  box.Selected[0].Set(true);
  box.Selected[2].Set(true);
  EXPECT_EQ(box.ItemIndex.Get(), 2) << "the last selected";
  EXPECT_EQ(box.SelCount.Get(), 2);
  box.MultiSelect.Set(true);
  EXPECT_EQ(box.SelCount.Get(), 2) << "the same kind keeps it";
  box.Selected[0].Set(false);
  EXPECT_EQ(Selection(box), "..x");
  EXPECT_FALSE(box.Selected[7].Get());
  box.Selected[7].Set(true);
  EXPECT_EQ(Selection(box), "..x");
}

TEST(ListBox, Keys) {
  TListBox box(nullptr);
  ChangeCounter counter;
  box.OnChange.Set(&counter, &ChangeCounter::Changed);
  for (int i = 0; i < 20; ++i) box.Items().Add(AnsiString("item ") + AnsiString(i));
  EXPECT_TRUE(box.HandleKeyPress(Key(31)));
  EXPECT_EQ(box.ItemIndex.Get(), -1) << "down with nothing selected";
  EXPECT_EQ(counter.changes, 0);
  struct Step {
    uint8_t key;
    uint16_t modifiers;
    int32_t index;
  } steps[] = {
      {1, 0, 0},  {31, 0, 1}, {30, 0, 0}, {30, 0, 0}, {4, 0, 19}, {31, 0, 19},
      // 100 pixels of 18-pixel rows: the frame spans six rows, from the top.
      {11, 0, 13}, {11, 0, 7}, {11, 0, 1}, {11, 0, 0}, {12, 0, 6}, {12, 0, 12},
  };
  for (const Step& s : steps) {
    EXPECT_TRUE(box.HandleKeyPress(Key(s.key, 1000, s.modifiers)));
    EXPECT_EQ(box.ItemIndex.Get(), s.index) << "key " << int(s.key);
  }
  EXPECT_GT(counter.changes, 0);
  EXPECT_FALSE(box.HandleKeyPress(Key(31, 1000, os::modifier::kCommand)));
  EXPECT_FALSE(box.HandleKeyPress(Key(13)));
  // Shift extends in multiple selection.
  box.MultiSelect.Set(true);
  box.ItemIndex.Set(3);
  box.HandleKeyPress(Key(31, 1000, os::modifier::kShift));
  box.HandleKeyPress(Key(31, 1000, os::modifier::kShift));
  EXPECT_EQ(box.SelCount.Get(), 3);
  box.HandleKeyPress(Key(30));
  EXPECT_EQ(box.SelCount.Get(), 1);
  EXPECT_EQ(box.ItemIndex.Get(), 2);
}

// A list that has the keys before any row is chosen (a dialog's) lets an
// arrow choose the first row, in either kind of selection.
TEST(ListBox, ArrowsCanStartTheSelection) {
  for (const bool multi : {false, true}) {
    for (const uint8_t arrow : {uint8_t(30), uint8_t(31)}) {
      TListBox box(nullptr);
      box.MultiSelect.Set(multi);
      box.SetArrowsStartSelection(true);
      for (const char* s : {"a", "b", "c"}) box.Items().Add(s);
      EXPECT_TRUE(box.HandleKeyPress(Key(arrow)));
      EXPECT_EQ(box.ItemIndex.Get(), 0) << "multiple " << multi << " key " << int(arrow);
      EXPECT_EQ(box.SelCount.Get(), 1);
      EXPECT_TRUE(box.HandleKeyPress(Key(31)));
      EXPECT_EQ(box.ItemIndex.Get(), 1) << "then the arrows move it";
    }
  }
}

TEST(ListBox, TypeAheadFollowsTheRule) {
  struct Case {
    std::vector<const char*> items;
    std::vector<std::pair<char, uint32_t>> keys;  // character, tick
    int32_t selected;
  } cases[] = {
      {{"Apple", "Banana", "Bandana"}, {{'b', 1000}, {'a', 1030}}, 1},
      // After a pause: Apple is 25 away, Banana 24, and Bandana's equal 24
      // does not replace it.
      {{"Apple", "Banana", "Bandana"}, {{'b', 1000}, {'z', 1100}}, 1},
      // abx matches longer but is 21 away; b, 1 away, came first.
      {{"b", "abx"}, {{'a', 1000}, {'b', 1001}, {'c', 1002}}, 0},
      {{"one", "TWO", "two"}, {{'T', 1000}, {'w', 1010}}, 1},
      {{"x", "y"}, {{'q', 1000}}, 0},
  };
  for (const Case& c : cases) {
    TListBox box(nullptr);
    for (const char* s : c.items) box.Items().Add(s);
    for (auto [ch, when] : c.keys) box.HandleKeyPress(Key(uint8_t(ch), when));
    EXPECT_EQ(box.ItemIndex.Get(), c.selected) << c.items[0] << " " << c.keys.size();
  }
}

TEST(ListBox, AFiftiethCharacterIsIgnored) {
  TListBox box(nullptr);
  box.Items().Add(std::string(49, 'a').c_str());
  box.Items().Add((std::string(49, 'a') + "z").c_str());
  for (int i = 0; i < 49; ++i) box.HandleKeyPress(Key('a', 1000 + i));
  box.HandleKeyPress(Key('z', 1050));
  EXPECT_EQ(box.TypeAheadState().Prefix().size(), 49u);
  EXPECT_EQ(box.ItemIndex.Get(), 0);
}

TEST(ListBox, ScrollBarAndTopIndex) {
  TListBox box(nullptr);
  LScrollBar* bar = box.GetVerticalBar();
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(box.GetHorizontalBar(), nullptr);
  os::Rect frame = bar->CalcPortFrameRect();
  EXPECT_EQ(frame, os::RectFromSize(85, 0, 15, 100));
  EXPECT_FALSE(bar->GetOwnVisible()) << "hidden while there is nothing to scroll";
  for (int i = 0; i < 100; ++i) box.Items().Add("row");
  EXPECT_TRUE(bar->GetOwnVisible());
  // 1800 pixels of rows in a 100-pixel frame, a row a unit.
  EXPECT_EQ(bar->GetMaxValue(), 95);
  box.TopIndex.Set(10);
  EXPECT_EQ(box.TopIndex.Get(), 10);
  EXPECT_EQ(bar->GetValue(), 10);
  box.TopIndex.Set(99);
  EXPECT_EQ(box.TopIndex.Get(), 94) << "pinned to the end of the image";
  box.ScrollBars.Set(3);
  EXPECT_EQ(box.ScrollBars.Get(), 2) << "a list box has only the vertical bar";
  box.ItemIndex.Set(0);
  box.HandleKeyPress(Key(31));
  EXPECT_EQ(box.TopIndex.Get(), 1) << "a key selection scrolls its row into view";
}

TEST(ListBox, FromAViewResource) {
  LStreamWriter w;
  // The pane, the view, the name, then the list box's own data.
  w.WriteS32(7);
  w.WriteS16(120);
  w.WriteS16(90);
  for (int i = 0; i < 6; ++i) w.WriteU8(i < 2 ? 1 : 0);
  w.WriteS32(0);
  w.WriteS32(0);
  w.WriteS32(0);
  for (int32_t v : {120, 90, 0, 0, 1, 1}) w.WriteS32(v);
  w.WriteU8(0);
  w.WritePString("Names");
  w.WriteU16(5);
  w.WriteU16(22);
  w.WriteU8(0);
  w.WriteU8(1);
  LStream stream(w.Bytes());
  TListBox box(stream);
  EXPECT_EQ(box.GetName().ToStdString(), "Names");
  EXPECT_EQ(box.ItemHeight.Get(), 22);
  EXPECT_FALSE(box.ReservedFlag.Get());
  EXPECT_TRUE(box.MultiSelect.Get());
  EXPECT_EQ(box.GetVerticalBar(), nullptr);
  box.ScrollBars.Set(2);
  EXPECT_EQ(box.ScrollBars.Get(), 0);
}

TEST(ListBox, AFontChangeSetsTheRowHeight) {
  TListBox box(nullptr);
  box.Items().Add("a");
  box.ControlFont().SetName("Monaco");
  box.ControlFont().SetSize(18);
  gfx::FontMetrics m = box.ControlFontMetrics();
  EXPECT_EQ(box.ItemHeight.Get(), m.LineHeight() * 5 / 4);
  box.ItemHeight.Set(30);
  EXPECT_EQ(box.GetImageHeight(), 30);
}

}  // namespace
}  // namespace zelk
