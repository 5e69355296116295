// What the remote task's own files (apl_task_remote*.cpp) share and nothing
// else uses.
#pragma once

#include "base/error_codes.h"

namespace zelk::remote_task {

// The status of the error reply to a server request this client does not
// serve: the server's interpreter reports it as NONCE ERROR.
inline constexpr int kNonceError = errc::kNonce;

}  // namespace zelk::remote_task
