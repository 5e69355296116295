// The values of the niladic system names the system functions build: the
// clock (⎕TS ⎕TIME ⎕AI), the calendar (⎕M ⎕W), host figures (⎕UL ⎕TT ⎕ID),
// workspace figures (⎕WA ⎕WSSIZE ⎕SYMB), the last error (⎕ET ⎕LER ⎕ERM
// ⎕EM), the current line (⎕CL), the atomic vector and the character
// constants.  Each is the handler of a niladic form: it leaves its value as a
// new array owned by a new top stack entry.
#pragma once

#include <cstdint>

#include "interpreter/engine/handler_codes.h"

namespace zelk {

class Workspace;

void QuadTs(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadTime(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadAi(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadUl(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadTt(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadId(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadWa(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadWssize(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadSymb(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadEt(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadLer(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadErm(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadEmValue(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadCl(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadAv(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);
void QuadMonths(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);    // ⎕M
void QuadWeekdays(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);  // ⎕W

// The character constants (⎕A ⎕a ⎕B ⎕b ⎕C ⎕D ⎕I ⎕i ⎕L ⎕R ⎕T ⎕N ⎕y ⎕TC and
// the ⎕TC... names), one routine per niladic form.
template <uint16_t Code>
void QuadCharacterConstant(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t);

void PushCharacterConstant(Workspace& ws, uint16_t code);

template <uint16_t Code>
void QuadCharacterConstant(Workspace& ws, uint32_t, uint32_t, uint32_t, uint32_t) {
  PushCharacterConstant(ws, Code);
}

}  // namespace zelk
