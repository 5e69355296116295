// Statements of a few simple shapes, run straight from their tokens instead
// of through the parse: in a running defined function, an assignment of
// single numbers combined by dyadic scalar functions to a variable or a
// name without a value (I←I+1, Z←Z+I×2; written in place when the old value
// is a single number of the same size), and a branch
// to a single number or to a single number compressed or reshaped by a
// single 0 or 1 (→N, →(I<N)/L, →(I<N)⍴L).  A loop's statements are mostly
// such.
//
// Nothing about a statement depends on the way it ran: the values come from
// the scalar functions' own single-element kernels, the variable's value is
// written as the general way writes it in place, the token counter, the
// result register, the stack and the state indicator are left as the general
// way leaves them, and the host is polled once.  Whatever might end in an
// error, an attention waiting, or anything unusual is declined before
// anything changes, and the general way then runs the statement and raises
// what is due.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The plans of the statements a task ran last (kept with its Workspace).
struct QuickStatementPlans;
struct QuickStatementPlansDeleter {
  void operator()(QuickStatementPlans* plans) const;
};

constexpr int kQuickStatementDeclined = -1;

// Runs the statement the executor is about to start (its statement mark on
// the stack, the read position at the end of its record) when it has one of
// the simple shapes and its values qualify; returns the executor's next
// state.  kQuickStatementDeclined, with nothing done, otherwise.
int RunQuickStatement(Workspace& ws);

// Runs the line object `line` of the running function as it is, without
// the copy a line runs as, when it is one assignment of the simple shape:
// true when it ran.  The caller makes sure that nothing else needs the copy
// (no stop, trace or pending line) and goes on as after the line's end.
bool RunQuickLine(Workspace& ws, uint32_t line);

}  // namespace zelk
