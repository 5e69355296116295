// The Edit menu's standard commands, which every control that holds text
// obeys when it is the target: the text engine and the one-line edit.
#pragma once

#include "platform/framework/commander.h"

namespace zelk::text_command {

inline constexpr CommandT kUndo = 11;
inline constexpr CommandT kCut = 12;
inline constexpr CommandT kCopy = 13;
inline constexpr CommandT kPaste = 14;
inline constexpr CommandT kClear = 15;
inline constexpr CommandT kSelectAll = 16;

}  // namespace zelk::text_command
