// The class registry builds every class id a view resource may name: the
// framework's classes as their counterparts here, nested as the resource
// nests them.
#include "components/registry/component_registry.h"

#include <gtest/gtest.h>

#include "components/controls/label.h"
#include "components/controls/page_control.h"
#include "components/media/image_pane.h"
#include "components/model/scroll_bars.h"
#include "components/model/win_control.h"
#include "components/window_test_support.h"
#include "host/resources/resource_store.h"
#include "platform/framework/resource_compiler.h"
#include "platform/framework/view_reader.h"
#include "platform/framework/window.h"

namespace zelk {
namespace {

// A window record (the session window's 'WIND' template) holding one pane
// of every framework class, a caption inside the tab group.
constexpr const char* kEveryClass = R"(
resource 'PPob' 900 "Every framework class" {
  u16 2
  objd { ostype 'wind'  s16 1003 0  u32 0x3F620000  s16 220 120 -1 -1 640 480  s32 7 }
  begs
    objd { ostype 'tabg'  pane id=1 size=200 60 at=0 0  view image=200 60 }
    begs
      objd { ostype 'capt'  pane id=2 size=100 16 at=4 4  pstr "Caption"  pstr "Caption"  u8 0 0 }
    ends
    objd { ostype 'tabs'  pane id=3 size=200 100 at=0 60  view image=200 100  u16 0 }
    begs
      objd { ostype 'CMPV'  pane id=4 size=190 70 at=2 30  view image=190 70  ostype 'TABS'  u16 0 }
    ends
    objd { ostype 'sclv'  pane id=10 size=100 100 at=200 0  view image=100 100  s16 0 -1 0 -1  s32 0 }
    objd { ostype 'icnp'  pane id=5 size=32 32 at=200 100  pstr "Icon" }
    objd { ostype 'pict'  pane id=6 size=64 32 at=240 100  pstr "Picture" }
    objd { ostype 'prnt'  pane id=7 size=100 50 at=0 160  view image=100 50 }
    objd { ostype 'plac'  pane id=8 size=100 50 at=100 160  view image=100 50 }
    objd { ostype 'FOOT'  pane id=9 size=80 16 at=0 220  pstr "Page 1"  pstr "Footer"  u8 1 0 }
  ends
  end.
}
)";

TEST(ComponentRegistry, EveryIdBuildsFromAViewResource) {
  testing::StartHeadlessWindows();
  EXPECT_TRUE(RegisterComponentClasses().empty());
  for (const ComponentRegistration& r : ComponentRegistrations())
    EXPECT_TRUE(URegistrar::IsRegistered(r.id)) << r.class_name;

  ResourceStore store;
  const ResourceCompileResult compiled = CompileResourceSource(kEveryClass, "every_class.zr", ".", store);
  ASSERT_TRUE(compiled.ok) << compiled.error;
  LStream stream(store.Get(OSType("PPob"), 900));
  stream.ReadU16();  // format version
  const std::vector<LPane*> made = ReadViewObjects(stream, nullptr);
  ASSERT_FALSE(made.empty());
  auto* window = dynamic_cast<LWindow*>(made.front());
  ASSERT_NE(window, nullptr);
  window->FinishCreate();
  EXPECT_EQ(window->GetDescriptor(), "ZELK Session");
  EXPECT_EQ(window->GetAttributes() & 0x3F620000u, 0x3F620000u);
  EXPECT_EQ(window->GetMinMaxSize().left, 220);
  EXPECT_EQ(window->GetMinMaxSize().top, 120);
  EXPECT_EQ(window->GetStandardSize().h, 640);
  EXPECT_EQ(window->GetUserCon(), 7);
  EXPECT_FALSE(window->IsVisible());

  auto* group = dynamic_cast<CTabGroup*>(window->FindPaneByID(1));
  ASSERT_NE(group, nullptr);
  auto* caption = dynamic_cast<TLabel*>(window->FindPaneByID(2));
  ASSERT_NE(caption, nullptr);
  EXPECT_EQ(std::string(caption->Caption.Get().c_str()), "Caption");
  EXPECT_EQ(CTabGroup::EnclosingGroup(caption->GetSuperView()), group);
  EXPECT_NE(dynamic_cast<TPageControl*>(window->FindPaneByID(3)), nullptr);
  EXPECT_NE(dynamic_cast<CScrollerView*>(window->FindPaneByID(10)), nullptr);
  EXPECT_NE(dynamic_cast<TImage*>(window->FindPaneByID(5)), nullptr);
  EXPECT_NE(dynamic_cast<TImage*>(window->FindPaneByID(6)), nullptr);
  for (PaneIDT id : {7, 8}) {
    LPane* view = window->FindPaneByID(id);
    ASSERT_NE(dynamic_cast<LView*>(view), nullptr) << id;
    EXPECT_EQ(view->GetSuperView(), window) << id;
  }
  auto* footer = dynamic_cast<TLabel*>(window->FindPaneByID(9));
  ASSERT_NE(footer, nullptr);
  EXPECT_EQ(std::string(footer->Caption.Get().c_str()), "Page 1");
  delete window;
}

}  // namespace
}  // namespace zelk
