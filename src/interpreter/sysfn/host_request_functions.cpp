// Host requests not served yet.
#include "interpreter/sysfn/host_request_functions.h"

#include "interpreter/engine/errors.h"

namespace zelk {

void QuadEdit(Workspace& ws) { RaiseNonceError(ws); }

}  // namespace zelk
