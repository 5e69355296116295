// The sizes a task's workspace block is asked for by: the size a request
// starts from, and the smaller sizes tried after it when the system cannot
// give a block that large.  A task of the window application and the task
// of an interpreter server make their blocks by the same rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "interpreter/engine/header.h"
#include "interpreter/engine/image.h"

namespace zelk {

// A first block is never made of this many bytes or fewer.
inline constexpr uint64_t kSmallestSteppedWorkspace = 51200;
// The least workspace a CLEAR with a size asks for.
inline constexpr uint64_t kSmallestResizedWorkspace = 204800;
// The least workspace a session begins with (100 KB).
inline constexpr uint64_t kSmallestSessionWorkspace = 102400;
// The largest workspace: 32-bit offsets reach no further.
inline constexpr uint64_t kLargestWorkspace =
    uint64_t(ImageAccess::kLargestBlockBytes) - uint64_t(host::kBlockBytes);
// Kept free while a block is had, so that the rest of the program is not
// left without memory.
inline constexpr size_t kWorkspaceReserveBytes = 2097152;

// The workspace bytes a request for `bytes` starts from: the double
// truncated toward zero, at most `largest`; 0 (nothing asked) for a size
// not above zero or not a number.
uint64_t WorkspaceBytesAsked(double bytes, uint64_t largest);

// The size tried after `n` could not be had: three quarters of it, rounded
// down to a multiple of 1024.
constexpr uint64_t NextSmallerWorkspace(uint64_t n) { return (n * 3 / 4) & ~uint64_t(1023); }

// Makes a first block: `tryBlock(n)` with `n`, then each next smaller size
// while it is above kSmallestSteppedWorkspace, until one makes a block.  A
// reserve is held meanwhile.  The size the block was made with, or 0.
uint64_t StepDownWorkspace(uint64_t n, const std::function<bool(uint64_t)>& tryBlock);

// Makes the block of a CLEAR with a size: `bytes` (at least
// kSmallestResizedWorkspace) in whole kilobytes, then three quarters of the
// kilobytes and so on while more than 49, each tried with `tryBlock`, a
// reserve held meanwhile.  The size made, or 0.
uint64_t StepDownResize(uint64_t bytes, const std::function<bool(uint64_t)>& tryBlock);

// Why a program cannot begin sessions with a workspace size setting of
// `kilobytes` ("Invalid WS size (less than 100 KB). Program aborted"), or
// empty when it can.
std::string WorkspaceSettingRefusal(int64_t kilobytes);

}  // namespace zelk
