// Registers the creators of the component classes that view resources name.
#include "components/component_classes.h"

#include "components/buttons.h"
#include "components/combo_box.h"
#include "components/edit.h"
#include "components/component_class_ids.h"
#include "components/image_pane.h"
#include "components/label.h"
#include "components/paint_box_splitter.h"
#include "components/message_box.h"
#include "platform/framework/view_reader.h"

namespace zelk {

void RegisterComponentClasses() {
  URegistrar::RegisterClass(OSType("TBUT"), [](LStream& s) -> LPane* { return new TButton(s); });
  URegistrar::RegisterClass(OSType("TCHK"), [](LStream& s) -> LPane* { return new TCheckBox(s); });
  URegistrar::RegisterClass(OSType("TRAD"), [](LStream& s) -> LPane* { return new TRadioButton(s); });
  URegistrar::RegisterClass(OSType("TLAB"), [](LStream& s) -> LPane* { return new TLabel(s); });
  URegistrar::RegisterClass(OSType("TGRP"), [](LStream& s) -> LPane* { return new TGroupBox(s); });
  URegistrar::RegisterClass(OSType("TEDT"), [](LStream& s) -> LPane* { return new TEdit(s); });
  URegistrar::RegisterClass(OSType("TCOM"), [](LStream& s) -> LPane* { return new TComboBox(s); });
  URegistrar::RegisterClass(OSType("TPBX"), [](LStream& s) -> LPane* { return new TPaintBox(s); });
  URegistrar::RegisterClass(OSType("CICN"), [](LStream& s) -> LPane* { return new TImage(s); });
  URegistrar::RegisterClass(OSType("MBIC"), [](LStream& s) -> LPane* { return new TMessageIcon(s); });
}

}  // namespace zelk
