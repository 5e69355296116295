// Reduce and scan with an operand called through the executor.
#include "interpreter/engine/errors.h"
#include "interpreter/structural/reduce.h"
#include "interpreter/structural/reduce_internal.h"
#include "interpreter/structural/scan.h"

namespace zelk {

int StartCalledReduction(Workspace& ws, uint64_t) { RaiseNonceError(ws); }
int StartIdentityItems(Workspace& ws, uint64_t) { RaiseNonceError(ws); }
int StartCalledScan(Workspace& ws) { RaiseNonceError(ws); }
int ReduceContinue(Workspace& ws) { RaiseSystemError(ws); }
int ReduceIdentityResume(Workspace& ws) { RaiseSystemError(ws); }
int ScanResume(Workspace& ws) { RaiseSystemError(ws); }

}  // namespace zelk
