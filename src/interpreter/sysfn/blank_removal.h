// ⎕DBR: a character vector without its redundant blanks.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// ⎕DBR R: R a character scalar or vector.  Leading and trailing blanks go,
// and every run of blanks inside becomes one.
void QuadDbr(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

// L ⎕DBR R: L the delimiters (a character scalar or vector, none repeated;
// empty: the blank alone).  Blanks after a delimiter go; blanks before one
// go too, unless the delimiter is the blank, which leaves one; a run of
// blanks where no blank is a delimiter stays as it is.
void QuadDbrDyadic(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

}  // namespace zelk
