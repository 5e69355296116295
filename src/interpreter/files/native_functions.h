// The ⎕N system functions: each checks its arguments (in the order element
// type, rank, length, value), makes one call on the task's native tie table
// and builds its result on the stack top.  A failure of the table leaves by
// RaiseNativeFailure.
//
// Every handler reads its arguments through the left and right descriptors,
// which the dispatcher sets up over them, so that a compaction between the
// checks and the result moves nothing out from under it.
#pragma once

#include <cstdint>

namespace zelk {

class NativeTieTable;
class Workspace;

// An APL error code answered by the table: WS FULL as such; FILE I/O ERROR,
// unless an error trap is set, with the failure's text printed on a line of
// its own first; any other code as it is.
[[noreturn]] void RaiseNativeFailure(Workspace& ws, NativeTieTable& ties, int code);

// ⍺ name; ⍵ tie (0: the system chooses and answers it), access mode 0 to 6
// (default 2), a flag that must be 0.
void QuadNtie(Workspace& ws, NativeTieTable& ties);
// ⍺ name; ⍵ tie (0 as for ⎕NTIE), permission bits (default 438).
void QuadNcreate(Workspace& ws, NativeTieTable& ties);
// ⍵ ties, any number.
void QuadNuntie(Workspace& ws, NativeTieTable& ties);
// ⍵ name.
void QuadNeraseMonadic(Workspace& ws, NativeTieTable& ties);
// ⍺ name; ⍵ the tie of that file.
void QuadNeraseDyadic(Workspace& ws, NativeTieTable& ties);
// ⍺ new name; ⍵ old name or tie.
void QuadNrename(Workspace& ws, NativeTieTable& ties);
// ⍵ tie: the file's length (a float beyond the integers).
void QuadNsize(Workspace& ws, NativeTieTable& ties);
// ⍺ new length; ⍵ tie.
void QuadNresize(Workspace& ws, NativeTieTable& ties);
// ⍵ tie, lock kind 0 to 2 and up to three more numbers.
void QuadNlock(Workspace& ws, NativeTieTable& ties);
// ⍵ name or tie: type and creator, two vectors of four characters.
void QuadNtypeMonadic(Workspace& ws, NativeTieTable& ties);
// ⍺ type, or type and creator; ⍵ name or tie.
void QuadNtypeDyadic(Workspace& ws, NativeTieTable& ties);
// Niladic: the tied files' paths, a matrix; the tie numbers; the last
// failure's text.
void ListNativeTieNames(Workspace& ws, NativeTieTable& ties);
void ListNativeTieNumbers(Workspace& ws, NativeTieTable& ties);
void GetNativeErrorText(Workspace& ws, NativeTieTable& ties);

// ⍵ tie, conversion code (default 0), count (default the rest of the file),
// position (default the current one): a vector of the code's type.
void QuadNread(Workspace& ws, NativeTieTable& ties);
// ⍺ data; ⍵ tie, conversion code (default 0), position (-1 current, -2 the
// end, default current).
void QuadNwrite(Workspace& ws, NativeTieTable& ties);
// ⍺ data, code 0; ⍵ tie, position (default current).
void QuadNreplace(Workspace& ws, NativeTieTable& ties);
// ⍺ data, code 0, at the end; ⍵ tie.
void QuadNappend(Workspace& ws, NativeTieTable& ties);

}  // namespace zelk
