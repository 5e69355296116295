// Registering the text engine's view-resource classes.
#include "components/text_classes.h"

#include "components/apl_rich_edit.h"
#include "components/scroll_bars.h"
#include "platform/framework/view_reader.h"

namespace zelk {

void RegisterTextEngineClasses() {
  URegistrar::RegisterClass(OSType("MTXT"), [](LStream& s) -> LPane* { return new MTextEdit(s); });
  URegistrar::RegisterClass(OSType("MRIC"), [](LStream& s) -> LPane* { return new MRichEdit(s); });
  URegistrar::RegisterClass(OSType("SCLV"), [](LStream& s) -> LPane* { return new CScrollerView(s); });
}

}  // namespace zelk
