// The class registrations of view resources.
#include "components/component_registry.h"

#include "components/colour_button.h"
#include "components/line_number_scroller.h"
#include "components/list_box.h"
#include "components/multi_panel.h"
#include "components/panels.h"
#include "components/resize_handle.h"
#include "components/speed_button.h"
#include "components/spin_edit.h"
#include "components/tree_view.h"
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
// picture, printout and place holder; the simple controls; the text
// controls and their scroller; the page footer.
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
    {OSType("TLAB"), "TLabel", nullptr},
    {OSType("TEDT"), "TEdit", nullptr},
    {OSType("TCHK"), "TCheckBox", nullptr},
    {OSType("TRAD"), "TRadioButton", nullptr},
    {OSType("TCOM"), "TComboBox", nullptr},
    {OSType("CICN"), "TImage", nullptr},
    {OSType("TBUT"), "TButton", nullptr},
    {OSType("TGRP"), "TGroupBox", nullptr},
    {OSType("TBEV"), "TBevel", &Make<TBevel>},
    {OSType("PANL"), "TPanel", &Make<TPanel>},
    {OSType("TPBX"), "TPaintBox", nullptr},
    {OSType("TLIS"), "TListBox", &Make<TListBox>},
    {OSType("TSPD"), "TSpeedButton", &Make<TSpeedButton>},
    {OSType("TTRE"), "TTreeView", &Make<TTreeView>},
    {OSType("TPAG"), "TPageControl", nullptr},
    {OSType("CMPV"), "CMultiPanelView", &Make<CMultiPanelView>},
    {OSType("TTAB"), "TTabSheet", nullptr},
    {OSType("LNUM"), "CScrollerWithLinenums", &Make<CScrollerWithLinenums>},
    {OSType("MRIC"), "MRichEdit", nullptr},
    {OSType("SCLV"), "CScrollerView", nullptr},
    {OSType("TCSP"), "TCSpinEdit", &Make<TCSpinEdit>},
    {OSType("TCSA"), "TCSpinEditArrows", &Make<TCSpinEditArrows>},
    {OSType("RSzH"), "CResizeHandle", &Make<CResizeHandle>},
    {OSType("MTXT"), "MTextEdit", nullptr},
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
  return missing;
}

}  // namespace zelk
