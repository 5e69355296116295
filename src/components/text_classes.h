// The view-resource classes of the text engine: 'MTXT' the engine itself,
// 'MRIC' the APL text control and 'SCLV' the scroller view.  The
// application registers them with the rest of its component classes.
#pragma once

namespace zelk {

void RegisterTextEngineClasses();

}  // namespace zelk
