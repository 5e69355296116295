// The class ids by which view resources name the component classes, in the
// order the application registers them with the class registry.  Forms rely
// on every id their view resources name being registered before the first
// form is built.
#pragma once

#include <cstdint>

#include "host/resources/stream.h"

namespace zelk {

struct ComponentClassId {
  uint32_t id;
  const char* class_name;
};

inline constexpr ComponentClassId kComponentClassIds[] = {
    {OSType("TLAB"), "TLabel"},          {OSType("TEDT"), "TEdit"},
    {OSType("TCHK"), "TCheckBox"},       {OSType("TRAD"), "TRadioButton"},
    {OSType("TCOM"), "TComboBox"},       {OSType("CICN"), "TImage"},
    {OSType("TBUT"), "TButton"},         {OSType("TGRP"), "TGroupBox"},
    {OSType("TBEV"), "TBevel"},          {OSType("PANL"), "TPanel"},
    {OSType("TPBX"), "TPaintBox"},       {OSType("TLIS"), "TListBox"},
    {OSType("TSPD"), "TSpeedButton"},    {OSType("TTRE"), "TTreeView"},
    {OSType("TPAG"), "TPageControl"},    {OSType("CMPV"), "CMultiPanelView"},
    {OSType("TTAB"), "TTabSheet"},       {OSType("LNUM"), "CScrollerWithLinenums"},
    {OSType("MRIC"), "MRichEdit"},       {OSType("SCLV"), "CScrollerView"},
    {OSType("TCSP"), "TCSpinEdit"},      {OSType("TCSA"), "TCSpinEditArrows"},
    {OSType("RSzH"), "CResizeHandle"},   {OSType("MTXT"), "MTextEdit"},
    {OSType("MCOL"), "MColourButton"},   {OSType("FOOT"), "CFooter"},
};

}  // namespace zelk
