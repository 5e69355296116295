// The small controls without a display: speed-button groups and images,
// the spin edit and its arrows, the resize handle's move, the multi-panel
// container, and the registration of the view resources' classes.
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

#include "components/base/component_class_ids.h"
#include "components/controls/multi_panel.h"
#include "components/controls/panels.h"
#include "components/controls/resize_handle.h"
#include "components/controls/speed_button.h"
#include "components/controls/spin_edit.h"
#include "components/lists/list_box.h"
#include "components/lists/tree_view.h"
#include "components/registry/component_registry.h"
#include "platform/framework/view_reader.h"

namespace zelk {
namespace {

std::string Downs(const std::vector<TSpeedButton*>& buttons) {
  std::string out;
  for (TSpeedButton* b : buttons) out += b->Down.Get() ? "D" : "u";
  return out;
}

// Three speed buttons in one view and two in another.
struct Toolbars {
  LView left, right;
  std::vector<TSpeedButton*> a, b;
  Toolbars() {
    for (int i = 0; i < 3; ++i) {
      a.push_back(new TSpeedButton(nullptr));
      left.AddSubPane(a.back());
    }
    for (int i = 0; i < 2; ++i) {
      b.push_back(new TSpeedButton(nullptr));
      right.AddSubPane(b.back());
    }
  }
};

TEST(SpeedButton, GroupsReleaseEachOther) {
  Toolbars bars;
  for (TSpeedButton* button : bars.a) button->GroupIndex.Set(1);
  struct Step {
    const char* what;
    void (*op)(Toolbars&);
    const char* downs;
  } steps[] = {
      {"press the first", [](Toolbars& t) { t.a[0]->SimulateHotSpotClick(1); }, "Duu"},
      {"press the second releases the first", [](Toolbars& t) { t.a[1]->SimulateHotSpotClick(1); }, "uDu"},
      {"pressing it again leaves it down", [](Toolbars& t) { t.a[1]->SimulateHotSpotClick(1); }, "uDu"},
      {"with the shared flag", [](Toolbars& t) { t.a[0]->GroupSharedFlag.Set(true); }, "uDu"},
      {"it comes up", [](Toolbars& t) { t.a[1]->SimulateHotSpotClick(1); }, "uuu"},
      {"Down from code releases the others too", [](Toolbars& t) {
         t.a[2]->Down.Set(true);
         t.a[0]->Down.Set(true);
       }, "Duu"},
  };
  for (const Step& s : steps) {
    s.op(bars);
    EXPECT_EQ(Downs(bars.a), s.downs) << s.what;
  }
  EXPECT_TRUE(bars.a[2]->GroupSharedFlag.Get()) << "the flag went to the whole group";
  EXPECT_FALSE(bars.b[0]->GroupSharedFlag.Get()) << "another view's buttons are not touched";
}

TEST(SpeedButton, JoiningAGroupReleasesItsOthers) {
  Toolbars bars;
  bars.a[0]->GroupIndex.Set(2);
  bars.a[0]->Down.Set(true);
  bars.a[1]->Down.Set(true);
  EXPECT_EQ(Downs(bars.a), "DDu") << "no group: both stay down";
  bars.a[1]->GroupIndex.Set(2);
  EXPECT_EQ(Downs(bars.a), "uDu");
}

TEST(SpeedButton, WithoutAGroupAClickLeavesItDown) {
  TSpeedButton button(nullptr);
  button.SimulateHotSpotClick(1);
  EXPECT_TRUE(button.Down.Get());
  button.SimulateHotSpotClick(1);
  EXPECT_TRUE(button.Down.Get());
  button.Down.Set(false);
  EXPECT_FALSE(button.Down.Get());
}

TEST(SpeedButton, ImagesAndBehaviour) {
  TSpeedButton button(nullptr);
  EXPECT_EQ(button.Behaviour.Get(), 2) << "the caption left of the picture";
  button.Behaviour.Set(1);
  EXPECT_EQ(button.Behaviour.Get(), 1);
  EXPECT_EQ(button.ImageCount.Get(), 1);
  button.ImageCount.Set(5);
  EXPECT_EQ(button.ImageCount.Get(), 1);
  Graphics::TBitmap strip(16);
  strip.SetBounds({0, 0, 8, 16});
  button.Glyph.Set(&strip);
  button.ImageCount.Set(2);
  EXPECT_EQ(button.ContentImage(), speed_image::kUp);
  button.Down.Set(true);
  EXPECT_EQ(button.ShownImage(), speed_image::kDown);
  EXPECT_EQ(button.ContentImage(), speed_image::kUp) << "image 3 was never cut: the last one stays";
  button.Disable();
  EXPECT_EQ(button.ContentImage(), speed_image::kDisabled);
}

TEST(SpinEdit, ValueTextAndArrows) {
  class ExitCounter : public TObject {
   public:
    void Exit(TObject*) { ++exits; }
    int exits = 0;
  } counter;
  TCSpinEdit edit(nullptr);
  EXPECT_EQ(edit.MinValue.Get(), 0);
  EXPECT_EQ(edit.MaxValue.Get(), INT32_MAX);
  edit.MinValue.Set(5);
  EXPECT_EQ(edit.MinValue.Get(), 0) << "without arrows setting does nothing";
  TCSpinEditArrows arrows(0, 1, 10);
  edit.SetArrows(&arrows);
  edit.OnExit.Set(&counter, &ExitCounter::Exit);
  edit.Value.Set(12);
  EXPECT_EQ(edit.GetText().ToStdString(), "12");
  EXPECT_EQ(arrows.GetValue(), 10) << "the arrows keep their range";
  EXPECT_EQ(counter.exits, 0) << "a value from code is no focus loss";
  arrows.SimulateHotSpotClick(20);
  EXPECT_EQ(edit.GetText().ToStdString(), "10");
  EXPECT_EQ(counter.exits, 1) << "an arrow step reports itself";
  arrows.step = 5;
  arrows.SimulateHotSpotClick(21);
  EXPECT_EQ(edit.GetText().ToStdString(), "5");
  EXPECT_EQ(edit.MaxValue.Get(), 10);
  edit.Disable();
  EXPECT_FALSE(arrows.GetOwnEnabled()) << "disabling the field disables its arrows";
  edit.Enable();
  EXPECT_TRUE(arrows.GetOwnEnabled());
}

TEST(SpinEdit, ArrowsThatGoFirstAreForgotten) {
  TCSpinEdit edit(nullptr);
  {
    TCSpinEditArrows arrows(3, 0, 9);
    edit.SetArrows(&arrows);
  }
  EXPECT_EQ(edit.GetArrows(), nullptr);
  edit.Value.Set(4);
  EXPECT_EQ(edit.GetText().ToStdString(), "4");
}

TEST(ResizeHandle, MovesAndResizesItsPanes) {
  LView window_view;
  window_view.ResizeFrameTo(400, 200, false);
  auto* before = new LPane;
  auto* after = new LPane;
  auto* fixed = new LPane;
  for (LPane* p : {before, after, fixed}) window_view.AddSubPane(p);
  before->ResizeFrameTo(100, 200, false);
  after->ResizeFrameTo(150, 200, false);
  after->PlaceInSuperFrameAt(110, 0, false);
  fixed->ResizeFrameTo(30, 200, false);
  fixed->PlaceInSuperFrameAt(300, 0, false);
  auto* handle = new CResizeHandle;
  window_view.AddSubPane(handle);
  handle->ResizeFrameTo(10, 200, false);
  handle->PlaceInSuperFrameAt(100, 0, false);
  handle->FinishCreate();
  handle->AddPane(before, false, true, 50);
  handle->AddPane(after, true, true, 50);
  handle->AddPane(fixed, true, false, 0);
  handle->MoveHandle(20, 0);
  EXPECT_EQ(handle->GetFrameLocation().h, 120);
  EXPECT_EQ(before->GetFrameWidth(), 120);
  EXPECT_EQ(after->GetFrameLocation().h, 130);
  EXPECT_EQ(after->GetFrameWidth(), 130);
  EXPECT_EQ(fixed->GetFrameLocation().h, 320);
  EXPECT_EQ(fixed->GetFrameWidth(), 30) << "not resizable";
  handle->MoveHandle(-500, 0);
  EXPECT_EQ(before->GetFrameWidth(), 0) << "never below 0";
  for (int i = 0; i < 10; ++i) handle->AddPane(before, false, false, 0);
  EXPECT_EQ(handle->Panes().size(), CResizeHandle::kMaxPanes) << "an eleventh pane is ignored";
}

TEST(MultiPanel, SwitchingTellsThePageControl) {
  struct PageControl : CMultiPanelOwner {
    void PanelChanged() override { ++changes; }
    int changes = 0;
  } pages;
  LStreamWriter w;
  w.WriteS32(1);
  w.WriteS16(100);
  w.WriteS16(100);
  for (int i = 0; i < 6; ++i) w.WriteU8(i < 2);
  for (int i = 0; i < 3; ++i) w.WriteS32(0);
  for (int32_t v : {100, 100, 0, 0, 1, 1}) w.WriteS32(v);
  w.WriteU8(0);
  w.WriteS32(77);  // the switch message
  w.WriteU16(0);
  LStream stream(w.Bytes());
  CMultiPanelView view(stream);
  view.InsertPanel(1, new LView);
  view.InsertPanel(2, new LView);
  view.ListenToMessage(77, reinterpret_cast<void*>(intptr_t(2)));
  EXPECT_EQ(view.GetCurrentIndex(), 2);
  view.SetOwnerPageControl(&pages);
  view.ListenToMessage(77, reinterpret_cast<void*>(intptr_t(1)));
  EXPECT_EQ(view.GetCurrentIndex(), 1);
  EXPECT_EQ(pages.changes, 1);
  view.ListenToMessage(202, reinterpret_cast<void*>(intptr_t(2)));
  EXPECT_EQ(view.GetCurrentIndex(), 1);
  EXPECT_EQ(pages.changes, 1) << "message 202 changes nothing";
}

TEST(ComponentRegistry, TheTableInOrderAndWhatIsBuilt) {
  auto table = ComponentRegistrations();
  ASSERT_EQ(table.size(), 39u);
  EXPECT_EQ(table.front().id, OSType("wind"));
  EXPECT_EQ(table.back().id, OSType("FOOT"));
  // The component ids appear in the order the class id list gives.
  size_t at = 0;
  for (const ComponentClassId& c : kComponentClassIds) {
    while (at < table.size() && table[at].id != c.id) ++at;
    ASSERT_LT(at, table.size()) << c.class_name;
    EXPECT_STREQ(table[at].class_name, c.class_name);
  }
  std::vector<uint32_t> missing = RegisterComponentClasses();
  for (uint32_t id : {OSType("TBEV"), OSType("PANL"), OSType("TLIS"), OSType("TSPD"), OSType("TTRE"), OSType("CMPV"),
                      OSType("TPAG"), OSType("TTAB"), OSType("LNUM"), OSType("TCSP"), OSType("TCSA"), OSType("RSzH"), OSType("MCOL"), OSType("pane"),
                      OSType("view"), OSType("mpvw"), OSType("tabv")}) {
    EXPECT_TRUE(URegistrar::IsRegistered(id)) << OSTypeText(id);
  }
  // Every id of the table has a creator.
  for (uint32_t id : missing) ADD_FAILURE() << OSTypeText(id) << " has no creator";
  EXPECT_TRUE(URegistrar::IsRegistered(OSType("FOOT")));
  EXPECT_TRUE(URegistrar::IsRegistered(OSType("sclv")));
}

// A view stream of the list, tree and small controls builds; one naming a
// class nobody registered fails and leaves nothing behind.
TEST(ComponentRegistry, ViewStreamsBuildTheRegisteredClasses) {
  RegisterComponentClasses();
  auto pane_data = [](LStreamWriter& w, int32_t id, int16_t width, int16_t height) {
    w.WriteS32(id);
    w.WriteS16(width);
    w.WriteS16(height);
    for (int i = 0; i < 6; ++i) w.WriteU8(i < 2);
    for (int i = 0; i < 3; ++i) w.WriteS32(0);
  };
  auto view_data = [](LStreamWriter& w, int32_t width, int32_t height) {
    for (int32_t v : {width, height, 0, 0, 1, 1}) w.WriteS32(v);
    w.WriteU8(0);
  };
  auto object = [](LStreamWriter& w, const char (&id)[5], auto body) {
    w.WriteU32(OSType("objd"));
    size_t length_at = w.Size();
    w.WriteU32(0);
    w.WriteU32(OSType(id));
    body(w);
    w.PatchU32(length_at, uint32_t(w.Size() - length_at - 4));
  };
  // A list box's record: a 16-bit word kept, item height 18, reserved 1,
  // single selection.
  auto list = [&](LStreamWriter& w, int32_t id) {
    object(w, "TLIS", [&](LStreamWriter& o) {
      pane_data(o, id, 100, 80);
      view_data(o, 100, 80);
      o.WritePString("List");
      o.WriteU16(0);
      o.WriteU16(18);
      o.WriteU8(1);
      o.WriteU8(0);
    });
  };
  LStreamWriter w;
  list(w, 1);
  object(w, "TTRE", [&](LStreamWriter& o) {
    pane_data(o, 2, 100, 80);
    view_data(o, 100, 80);
    o.WritePString("Tree");
  });
  object(w, "TBEV", [&](LStreamWriter& o) {
    pane_data(o, 3, 50, 2);
    o.WritePString("Rule");
    o.WriteS16(2);
    o.WriteS16(2);
  });
  object(w, "RSzH", [&](LStreamWriter& o) { pane_data(o, 4, 6, 80); });
  w.WriteU32(OSType("end."));
  LView root;
  LStream stream(w.Bytes());
  std::vector<LPane*> made = ReadViewObjects(stream, &root);
  ASSERT_EQ(made.size(), 4u);
  EXPECT_NE(dynamic_cast<TListBox*>(made[0]), nullptr);
  EXPECT_NE(dynamic_cast<TTreeView*>(made[1]), nullptr);
  auto* bevel = dynamic_cast<TBevel*>(made[2]);
  ASSERT_NE(bevel, nullptr);
  EXPECT_EQ(bevel->Style.Get(), 1) << "style word 2 is raised";
  EXPECT_EQ(root.GetSubPanes().size(), 4u);

  LStreamWriter bad;
  list(bad, 5);
  object(bad, "none", [&](LStreamWriter& o) { pane_data(o, 6, 10, 10); });
  bad.WriteU32(OSType("end."));
  LView other;
  LStream bad_stream(bad.Bytes());
  EXPECT_THROW(ReadViewObjects(bad_stream, &other), LException);
  EXPECT_TRUE(other.GetSubPanes().empty());
}

}  // namespace
}  // namespace zelk
