// The ⎕F system functions: how an APL program uses component files by tie
// number.  Each checks its arguments in its own fixed order before it calls
// the engine or the tie table once, so that a refused call changes nothing,
// and builds its result on the stack top.  Arguments are read through the
// left and right descriptors, which the dispatcher sets up over them.
//
// A failure of the engine or the tie table comes back as an APL error code
// and is raised as a file error (RaiseComponentFileError).
#pragma once

#include <cstdint>

namespace zelk {

class TaskComponentFiles;
class Workspace;

// An APL error code answered by the engine or the tie table: WS FULL as
// such; any other as error class 6, subcode (code - 36) / 4 + 1.  A FILE I/O
// ERROR prints the failure's own text on a line first, unless an error trap
// is set.
[[noreturn]] void RaiseComponentFileError(Workspace& ws, TaskComponentFiles& files, int code);

// Seconds since 1 January 2000 of a stored date (month x 10000 + day x 100 +
// two-digit year) and time (hours x 10000 + minutes x 100 + seconds).
int64_t FileTimeToSeconds(uint32_t date, uint32_t time);

// ⍺ name; ⍵ tie (0: the system chooses one and answers it).
void QuadFcreate(Workspace& ws, TaskComponentFiles& files);
// ⍺ name; ⍵ tie (0 as for ⎕FCREATE) [passnumber]: exclusive or shared.
void QuadFtie(Workspace& ws, TaskComponentFiles& files);
void QuadFstie(Workspace& ws, TaskComponentFiles& files);
// ⍵ ties: each untied; ties not tied are no error.
void QuadFuntie(Workspace& ws, TaskComponentFiles& files);
// ⍵ name; or ⍺ name, ⍵ the tie of that file.
void QuadFeraseMonadic(Workspace& ws, TaskComponentFiles& files);
void QuadFeraseDyadic(Workspace& ws, TaskComponentFiles& files);
// ⍺ new name; ⍵ tie or old name.
void QuadFrename(Workspace& ws, TaskComponentFiles& files);
// ⍺ new name; ⍵ tie [passnumber].
void QuadFdup(Workspace& ws, TaskComponentFiles& files);
// ⍺ any array; ⍵ tie [passnumber]: the new component's number.
void QuadFappend(Workspace& ws, TaskComponentFiles& files);
// ⍺ any array; ⍵ tie component [passnumber].
void QuadFreplace(Workspace& ws, TaskComponentFiles& files);
// ⍺ any array; ⍵ tie component [passnumber]: 0 appends, a fraction inserts
// before the next whole number.
void QuadFwrite(Workspace& ws, TaskComponentFiles& files);
// ⍵ tie component [passnumber]: the component's array.
void QuadFread(Workspace& ws, TaskComponentFiles& files);
// ⍵ tie [count] [passnumber]: the first count components, or the last -count.
void QuadFdrop(Workspace& ws, TaskComponentFiles& files);
// ⍵ tie component [passnumber].
void QuadFdelete(Workspace& ws, TaskComponentFiles& files);
// ⍵ tie [passnumber]: first component, one past the last, file bytes, size
// limit, free bytes.
void QuadFsize(Workspace& ws, TaskComponentFiles& files);
// ⍵ tie [passnumber]: 4 x 2, owner and creation, two rows of ¯1, last
// writer and last write.
void QuadFrdfi(Workspace& ws, TaskComponentFiles& files);
// ⍺ size limit in bytes (0: none); ⍵ tie [passnumber].
void QuadFresize(Workspace& ws, TaskComponentFiles& files);
// ⍵ tie component [passnumber]: bytes occupied, writer, time written.
void QuadFrdci(Workspace& ws, TaskComponentFiles& files);
// ⍵ tie component [passnumber]: the array's bytes, the bytes of its blocks.
void QuadFcsize(Workspace& ws, TaskComponentFiles& files);
// ⍵ tie [passnumber]: the access matrix.
void QuadFrdac(Workspace& ws, TaskComponentFiles& files);
// ⍺ access matrix of 3 columns; ⍵ tie [passnumber].
void QuadFstac(Workspace& ws, TaskComponentFiles& files);
// ⍵ ties, or 2-row matrix of ties and passnumbers: holds them all or none;
// ⍬ gives back every hold.
void QuadFhold(Workspace& ws, TaskComponentFiles& files);
// ⍵ library number, or folder name: the component files there.
void QuadFlib(Workspace& ws, TaskComponentFiles& files);
// Niladic: the tied names as a matrix, the tie numbers, the last failure's
// text.
void QuadFnames(Workspace& ws, TaskComponentFiles& files);
void QuadFnums(Workspace& ws, TaskComponentFiles& files);
void QuadFerror(Workspace& ws, TaskComponentFiles& files);

}  // namespace zelk
