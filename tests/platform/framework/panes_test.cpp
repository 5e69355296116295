#include <gtest/gtest.h>

#include "platform/framework/broadcaster.h"
#include "platform/framework/commander.h"
#include "platform/framework/control.h"
#include "platform/framework/multi_panel_view.h"
#include "platform/framework/pane.h"
#include "platform/framework/periodical.h"
#include "platform/framework/radio_group.h"
#include "platform/framework/table_geometry.h"
#include "platform/framework/view_reader.h"

namespace zelk {
namespace {

// A view tree without a window: a root view at port (0, 0).
struct Tree {
  LView root;
  LView* child = new LView();
  LPane* leaf = new LPane();
  Tree() {
    root.ResizeFrameTo(200, 100, false);
    child->PutInside(&root);
    child->ResizeFrameTo(100, 50, false);
    child->PlaceInSuperImageAt(20, 10, false);
    leaf->PutInside(child);
    leaf->ResizeFrameTo(30, 10, false);
    leaf->PlaceInSuperImageAt(5, 5, false);
  }
};

TEST(Panes, CoordinatesFollowFramesImagesAndScrolling) {
  Tree t;
  EXPECT_EQ(t.leaf->CalcPortFrameRect(), os::RectFromSize(25, 15, 30, 10));
  EXPECT_EQ(t.leaf->CalcLocalFrameRect(), os::RectFromSize(5, 5, 30, 10));
  EXPECT_EQ(t.child->CalcLocalFrameRect(), os::RectFromSize(0, 0, 100, 50)) << "a view's local frame is in its image";
  t.child->ResizeImageTo(300, 200, false);
  EXPECT_TRUE(t.child->ScrollPinnedImageBy(40, 500, false));
  EXPECT_EQ(t.child->GetScrollPosition(), (os::Point{40, 150}));
  EXPECT_EQ(t.leaf->CalcPortFrameRect(), os::RectFromSize(25 - 40, 15 - 150, 30, 10));
  EXPECT_FALSE(t.child->ScrollPinnedImageBy(0, 10, false));
  os::Point p{30, 20};
  t.leaf->PortToLocalPoint(p);
  EXPECT_EQ(p, (os::Point{30 - 20 + 40, 20 - 10 + 150}));
  EXPECT_EQ(t.root.FindDeepestSubPaneContaining(22, 12), t.child);
}

TEST(Panes, BindingsFollowTheSuperView) {
  Tree t;
  struct Case {
    SBooleanRect bind;
    os::Rect after;
  } cases[] = {
      {{false, false, false, false}, os::RectFromSize(25, 15, 30, 10)},
      {{true, true, true, true}, os::RectFromSize(25, 15, 40, 16)},
      {{false, false, true, true}, os::RectFromSize(35, 21, 30, 10)},
      {{true, false, true, false}, os::RectFromSize(25, 15, 40, 10)},
  };
  for (const Case& c : cases) {
    Tree tree;
    tree.leaf->SetFrameBinding(c.bind);
    tree.child->ResizeFrameBy(10, 6, false);
    EXPECT_EQ(tree.leaf->CalcPortFrameRect(), c.after);
  }
}

TEST(Panes, VisibilityAndDeletion) {
  Tree t;
  EXPECT_FALSE(t.leaf->IsVisible()) << "a tree outside a window shows nothing";
  t.leaf->Hide();
  EXPECT_FALSE(t.leaf->GetOwnVisible());
  t.child->Disable();
  EXPECT_FALSE(t.leaf->IsEnabled());
  EXPECT_TRUE(t.leaf->GetOwnEnabled());
  delete t.leaf;
  EXPECT_TRUE(t.child->GetSubPanes().empty());
}

class Chain : public LCommander {
 public:
  Chain(LCommander* super, std::vector<std::string>& log, std::string name)
      : LCommander(super), log_(log), name_(std::move(name)) {}
  bool refuse_to_leave = false;
  bool AllowDontBeTarget(LCommander*) override { return !refuse_to_leave; }
  bool HandleKeyPress(const os::Event& event) override {
    log_.push_back(name_ + " key");
    return LCommander::HandleKeyPress(event);
  }

 protected:
  void BeTarget() override { log_.push_back(name_ + " target"); }
  void DontBeTarget() override { log_.push_back(name_ + " not target"); }
  void PutOnDuty(LCommander*) override { log_.push_back(name_ + " on"); }
  void TakeOffDuty() override { log_.push_back(name_ + " off"); }

 private:
  std::vector<std::string>& log_;
  std::string name_;
};

TEST(Commanders, TheTargetChainMovesAndComesBack) {
  LCommander::ResetTargetChain();
  std::vector<std::string> log;
  Chain top(nullptr, log, "top");
  Chain window(&top, log, "window");
  auto* edit = new Chain(&window, log, "edit");
  Chain other(&top, log, "other");
  ASSERT_TRUE(LCommander::SwitchTarget(edit));
  EXPECT_EQ(log, (std::vector<std::string>{"top on", "window on", "edit on", "edit target"}));
  log.clear();
  os::Event key;
  edit->ProcessKeyPress(key);
  EXPECT_EQ(log, (std::vector<std::string>{"edit key", "window key", "top key"}));
  log.clear();
  LCommander::SwitchTarget(&other);
  EXPECT_EQ(log, (std::vector<std::string>{"edit not target", "edit off", "window off", "other on", "other target"}));
  window.RestoreTarget();
  EXPECT_EQ(LCommander::GetTarget(), edit) << "the latent sub-commander comes back";
  edit->refuse_to_leave = true;
  EXPECT_FALSE(LCommander::SwitchTarget(&other));
  edit->refuse_to_leave = false;
  delete edit;
  EXPECT_EQ(LCommander::GetTarget(), &window) << "a target that goes hands over to its super";
  LCommander::ResetTargetChain();
}

class Hearing : public LListener {
 public:
  std::vector<MessageT> heard;
  LBroadcaster* drop_on_hearing = nullptr;
  LListener* also_remove = nullptr;
  void ListenToMessage(MessageT message, void*) override {
    heard.push_back(message);
    if (drop_on_hearing && also_remove) drop_on_hearing->RemoveListener(also_remove);
  }
};

TEST(Broadcasters, EitherSideMayGoFirst) {
  auto* b = new LBroadcaster();
  Hearing first, second;
  b->AddListener(&first);
  b->AddListener(&second);
  b->AddListener(&first);
  first.drop_on_hearing = b;
  first.also_remove = &second;
  b->BroadcastMessage(1);
  EXPECT_EQ(first.heard, std::vector<MessageT>{1});
  EXPECT_TRUE(second.heard.empty()) << "removed during the broadcast";
  b->StopBroadcasting();
  b->BroadcastMessage(2);
  EXPECT_EQ(first.heard.size(), 1u);
  {
    Hearing gone;
    b->AddListener(&gone);
  }
  b->StartBroadcasting();
  b->BroadcastMessage(3);
  delete b;
  EXPECT_EQ(first.heard, (std::vector<MessageT>{1, 3}));
}

class Ticker : public LPeriodical {
 public:
  int ticks = 0;
  Ticker* stop_other = nullptr;
  void SpendTime(const os::Event&) override {
    ++ticks;
    if (stop_other) stop_other->StopIdling();
  }
};

TEST(Periodicals, IdlersAndRepeatersGetTime) {
  Ticker a, b;
  a.StartIdling();
  b.StartIdling();
  a.stop_other = &b;
  os::Event e;
  LPeriodical::DevoteTimeToIdlers(e);
  EXPECT_EQ(a.ticks, 1);
  EXPECT_EQ(b.ticks, 0) << "stopped by the one before";
  a.StartRepeating();
  LPeriodical::DevoteTimeToRepeaters(e);
  EXPECT_EQ(a.ticks, 2);
  a.StopIdling();
  a.StopRepeating();
  EXPECT_FALSE(LPeriodical::AnyIdlers());
}

TEST(Radios, OneIsOn) {
  LRadioGroup group;
  auto* a = new LControl();
  LControl b, c;
  for (LControl* r : {a, &b, &c}) {
    r->SetMaxValue(1);
    group.AddRadio(r);
  }
  b.SetValue(1);
  group.ListenToMessage(message::kRadioTurnedOn, &b);
  a->SetValue(1);
  group.ListenToMessage(message::kRadioTurnedOn, a);
  EXPECT_EQ(b.GetValue(), 0);
  EXPECT_EQ(group.GetCurrentRadio(), a);
  delete a;
  EXPECT_EQ(group.GetRadios().size(), 2u) << "a destroyed radio leaves its group";
  EXPECT_EQ(group.GetCurrentRadio(), nullptr);
}

TEST(MultiPanels, InsertRemoveAndSwitch) {
  LMultiPanelView view;
  LPane* panes[3] = {new LPane(), new LPane(), new LPane()};
  view.InsertPanel(1, panes[0]);
  view.InsertPanel(2, panes[1]);
  view.SwitchToPanel(2);
  EXPECT_EQ(view.GetCurrentIndex(), 2);
  EXPECT_FALSE(panes[0]->GetOwnVisible());
  EXPECT_TRUE(panes[1]->GetOwnVisible());
  view.InsertPanel(1, panes[2]);
  EXPECT_EQ(view.GetCurrentIndex(), 3) << "the current number moves up";
  EXPECT_EQ(view.RemovePanel(1), panes[2]);
  EXPECT_EQ(view.GetCurrentIndex(), 2);
  EXPECT_EQ(view.RemovePanel(2), panes[1]);
  EXPECT_EQ(view.GetCurrentIndex(), 0) << "removing the current panel shows none";
  view.SetSwitchMessage(42);
  view.ListenToMessage(42, reinterpret_cast<void*>(intptr_t{1}));
  EXPECT_EQ(view.GetCurrentIndex(), 1);
  EXPECT_EQ(view.RemovePanel(9), nullptr);
  delete panes[1];
  delete panes[2];
}

TEST(TableGeometry, MonoAndMultiAgree) {
  LTableMonoGeometry mono(50, 16);
  LTableMultiGeometry multi(50, 16);
  for (LTableGeometry* g : {static_cast<LTableGeometry*>(&mono), static_cast<LTableGeometry*>(&multi)}) {
    g->InsertRows(10, 0);
    g->InsertCols(3, 0);
    EXPECT_EQ(g->GetImageCellBounds({2, 3}), (os::Rect{16, 100, 32, 150}));
    STableCell cell;
    EXPECT_TRUE(g->GetCellHitBy({149, 159}, cell));
    EXPECT_EQ(cell, (STableCell{10, 3}));
    EXPECT_FALSE(g->GetCellHitBy({150, 10}, cell));
    EXPECT_FALSE(g->GetCellHitBy({-1, 10}, cell));
    uint32_t w = 0, h = 0;
    g->GetTableDimensions(w, h);
    EXPECT_EQ(w, 150u);
    EXPECT_EQ(h, 160u);
    g->RemoveRows(5, 8);
    EXPECT_EQ(g->GetRowCount(), 7u) << "only the rows that exist go";
    EXPECT_TRUE(g->GetImageCellBounds({8, 1}).IsEmpty());
  }
  multi.SetRowHeight(30, 2, 3);
  multi.SetColWidth(0, 2, 2);
  EXPECT_EQ(multi.GetImageCellBounds({4, 3}), (os::Rect{16 + 60, 50, 16 + 60 + 16, 100}));
  EXPECT_EQ(multi.RowAt(16 + 29), 2u);
  EXPECT_EQ(multi.RowAt(16 + 30), 3u);
  EXPECT_EQ(multi.ColAt(50), 3u) << "a column of width 0 is never hit";
  multi.InsertRows(1, 1);
  EXPECT_EQ(multi.GetRowHeight(2), 16);
  EXPECT_EQ(multi.GetRowHeight(3), 30);
}

// A pane class for the reader: the pane's data and a byte it keeps.
class Marked : public LView {
 public:
  explicit Marked(LStream& s) : LView(s) { mark = s.ReadU8(); }
  uint8_t mark;
};

TEST(ViewReader, NestsRecordsAndCleansUpAfterDamage) {
  URegistrar::RegisterClass(OSType("mrkd"), [](LStream& s) -> LPane* { return new Marked(s); });
  URegistrar::RegisterClass(OSType("pane"), [](LStream& s) -> LPane* { return new LPane(s); });
  LStreamWriter w;
  auto object = [&](const char* cls, uint8_t mark, bool view) {
    w.WriteU32(OSType("objd"));
    size_t at = w.Size();
    w.WriteU32(0);
    w.WriteU32(OSType({cls[0], cls[1], cls[2], cls[3], 0}));
    w.WriteS32(7);                      // pane id
    w.WriteS16(10), w.WriteS16(10);     // size
    for (int i = 0; i < 6; ++i) w.WriteU8(1);
    w.WriteS32(2), w.WriteS32(3), w.WriteS32(0);
    if (view) {
      for (int i = 0; i < 6; ++i) w.WriteS32(0);
      w.WriteU8(0);
      w.WriteU8(mark);
    }
    w.PatchU32(at, static_cast<uint32_t>(w.Size() - at - 4));
  };
  object("mrkd", 1, true);
  w.WriteU32(OSType("begs"));
  w.WriteU32(OSType("comm"));
  w.WriteU32(2);
  w.WriteU8(0), w.WriteU8(0);
  object("pane", 0, false);
  w.WriteU32(OSType("ends"));
  w.WriteU32(OSType("dopl"));
  w.WriteU32(OSType("mrkd"));
  object("pane", 9, true);
  w.WriteU32(OSType("end."));
  std::vector<uint8_t> good = w.Bytes();
  {
    LView root;
    LStream s(good);
    std::vector<LPane*> made = ReadViewObjects(s, &root);
    ASSERT_EQ(made.size(), 3u);
    ASSERT_EQ(root.GetSubPanes().size(), 2u);
    auto* first = dynamic_cast<Marked*>(root.GetSubPanes()[0]);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetSubPanes().size(), 1u);
    auto* designated = dynamic_cast<Marked*>(root.GetSubPanes()[1]);
    ASSERT_NE(designated, nullptr) << "'dopl' made the last object a marked view";
    EXPECT_EQ(designated->mark, 9);
  }
  std::vector<uint8_t> far_away = good;
  far_away[8 + 4 + 4 + 4 + 6 + 0] = 0x7F;  // the first pane's left: beyond any screen
  {
    LView root;
    LStream s(far_away);
    EXPECT_THROW(ReadViewObjects(s, &root), LException);
    EXPECT_TRUE(root.GetSubPanes().empty());
  }
  for (size_t cut : {size_t{3}, size_t{20}, good.size() - 20}) {
    std::vector<uint8_t> damaged(good.begin(), good.begin() + static_cast<ptrdiff_t>(cut));
    damaged.push_back('?');
    LView root;
    LStream s(damaged);
    EXPECT_THROW(ReadViewObjects(s, &root), LException) << cut;
    EXPECT_TRUE(root.GetSubPanes().empty()) << cut;
  }
}

}  // namespace
}  // namespace zelk
