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

namespace zelk {

namespace {

template <typename T>
LPane* Make(LStream& stream) {
  return new T(stream);
}

// Classes not built yet have no creator: the framework's window record
// (a form reads its own), tab group, caption, tabs, scroller, icon pane,
// picture, printout and place holder; the page footer.
constexpr ComponentRegistration kRegistrations[] = {
    {OSType("wind"), "LWindow", nullptr},
    {OSType("pane"), "LPane", &Make<LPane>},
    {OSType("view"), "LView", &Make<LView>},
    {OSType("tabg"), "LTabGroup", nullptr},
    {OSType("capt"), "LCaption", nullptr},
    {OSType("tabs"), "LTabsControl", nullptr},
    {OSType("mpvw"), "LMultiPanelView", &Make<LMultiPanelView>},
    {OSType("sclv"), "LScrollerView", nullptr},
    {OSType("tabv"), "LTableView", &Make<LTableView>},
    {OSType("icnp"), "LIconPane", nullptr},
    {OSType("pict"), "LPicture", nullptr},
    {OSType("prnt"), "LPrintout", nullptr},
    {OSType("plac"), "LPlaceHolder", nullptr},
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
    {OSType("FOOT"), "CFooter", nullptr},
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
