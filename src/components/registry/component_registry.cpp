// The class registrations of view resources.
#include "components/registry/component_registry.h"

#include "components/application/message_box.h"
#include "components/controls/buttons.h"
#include "components/controls/colour_button.h"
#include "components/controls/combo_box.h"
#include "components/controls/edit.h"
#include "components/controls/label.h"
#include "components/controls/multi_panel.h"
#include "components/controls/page_control.h"
#include "components/controls/paint_box_splitter.h"
#include "components/controls/panels.h"
#include "components/controls/resize_handle.h"
#include "components/controls/speed_button.h"
#include "components/controls/spin_edit.h"
#include "components/lists/list_box.h"
#include "components/lists/tree_view.h"
#include "components/media/image_pane.h"
#include "components/model/scroll_bars.h"
#include "components/text/apl_rich_edit.h"
#include "components/text/line_number_scroller.h"
#include "platform/framework/multi_panel_view.h"
#include "platform/framework/table_view.h"
#include "platform/framework/view_reader.h"
#include "components/model/win_control.h"
#include "platform/framework/window.h"

namespace zelk {

namespace {

template <typename T>
LPane* Make(LStream& stream) {
  return new T(stream);
}

// A view whose controls take the Tab key in their own order: the pane and
// view data.
class TabGroupView : public LView, public CTabGroup {
 public:
  explicit TabGroupView(LStream& stream) : LView(stream), CTabGroup(this) {}
};

// A window from its record: s16 'WIND' resource, s16 layer, u32 attributes,
// s16 minimum width and height, maximum width and height (-1: none),
// standard width and height, s32 user constant (as a form's own record).
// The panes that follow inside it go into its content; it starts hidden.
LPane* MakeWindow(LStream& stream) {
  constexpr int32_t kNoMaximum = 16000;
  const int16_t wind_id = stream.ReadS16();
  stream.ReadS16();  // layer
  const uint32_t attributes = stream.ReadU32();
  const int16_t min_width = stream.ReadS16(), min_height = stream.ReadS16();
  const int16_t max_width = stream.ReadS16(), max_height = stream.ReadS16();
  const int16_t standard_width = stream.ReadS16(), standard_height = stream.ReadS16();
  const int32_t user_con = stream.ReadS32();
  auto* window = new LWindow(wind_id, attributes, LCommander::GetDefaultCommander());
  window->SetMinMaxSize({min_height, min_width, max_height < 0 ? kNoMaximum : max_height,
                         max_width < 0 ? kNoMaximum : max_width});
  window->SetStandardSize({standard_width, standard_height});
  window->SetUserCon(user_con);
  return window;
}

// The framework's classes, each built as its counterpart here: the window
// from its record; the tab group a view that keeps its controls' Tab order;
// the caption a label; the tabs control the page control (tabs and their
// pages); the scroller the scroller view; the icon pane and the picture an
// image pane; the printout and the place holder plain views (the panes of a
// page, a place for a pane); the page footer a label.
constexpr ComponentRegistration kRegistrations[] = {
    {OSType("wind"), "LWindow", &MakeWindow},
    {OSType("pane"), "LPane", &Make<LPane>},
    {OSType("view"), "LView", &Make<LView>},
    {OSType("tabg"), "LTabGroup", &Make<TabGroupView>},
    {OSType("capt"), "LCaption", &Make<TLabel>},
    {OSType("tabs"), "LTabsControl", &Make<TPageControl>},
    {OSType("mpvw"), "LMultiPanelView", &Make<LMultiPanelView>},
    {OSType("sclv"), "LScrollerView", &Make<CScrollerView>},
    {OSType("tabv"), "LTableView", &Make<LTableView>},
    {OSType("icnp"), "LIconPane", &Make<TImage>},
    {OSType("pict"), "LPicture", &Make<TImage>},
    {OSType("prnt"), "LPrintout", &Make<LView>},
    {OSType("plac"), "LPlaceHolder", &Make<LView>},
    {OSType("TLAB"), "TLabel", &Make<TLabel>},
    {OSType("TEDT"), "TEdit", &Make<TEdit>},
    {OSType("TCHK"), "TCheckBox", &Make<TCheckBox>},
    {OSType("TRAD"), "TRadioButton", &Make<TRadioButton>},
    {OSType("TCOM"), "TComboBox", &Make<TComboBox>},
    {OSType("CICN"), "TImage", &Make<TImage>},
    {OSType("TBUT"), "TButton", &Make<TButton>},
    {OSType("TGRP"), "TGroupBox", &Make<TGroupBox>},
    {OSType("TBEV"), "TBevel", &Make<TBevel>},
    {OSType("PANL"), "TPanel", &Make<TPanel>},
    {OSType("TPBX"), "TPaintBox", &Make<TPaintBox>},
    {OSType("TLIS"), "TListBox", &Make<TListBox>},
    {OSType("TSPD"), "TSpeedButton", &Make<TSpeedButton>},
    {OSType("TTRE"), "TTreeView", &Make<TTreeView>},
    {OSType("TPAG"), "TPageControl", &Make<TPageControl>},
    {OSType("CMPV"), "CMultiPanelView", &Make<CMultiPanelView>},
    {OSType("TTAB"), "TTabSheet", &Make<TTabSheet>},
    {OSType("LNUM"), "CScrollerWithLinenums", &Make<CScrollerWithLinenums>},
    {OSType("MRIC"), "MRichEdit", &Make<MRichEdit>},
    {OSType("SCLV"), "CScrollerView", &Make<CScrollerView>},
    {OSType("TCSP"), "TCSpinEdit", &Make<TCSpinEdit>},
    {OSType("TCSA"), "TCSpinEditArrows", &Make<TCSpinEditArrows>},
    {OSType("RSzH"), "CResizeHandle", &Make<CResizeHandle>},
    {OSType("MTXT"), "MTextEdit", &Make<MTextEdit>},
    {OSType("MCOL"), "MColourButton", &Make<MColourButton>},
    {OSType("FOOT"), "CFooter", &Make<TLabel>},
};

}  // namespace

std::span<const ComponentRegistration> ComponentRegistrations() { return kRegistrations; }

std::vector<uint32_t> RegisterComponentClasses() {
  std::vector<uint32_t> missing;
  for (const ComponentRegistration& r : kRegistrations) {
    if (r.creator) {
      URegistrar::RegisterClass(r.id, r.creator);
    } else {
      missing.push_back(r.id);
    }
  }
  // The message box's icon pane, which only the message box's own view
  // resource names.
  URegistrar::RegisterClass(OSType("MBIC"), &Make<TMessageIcon>);
  return missing;
}

}  // namespace zelk
