// The program's numbered windows: finding one by its number.
#pragma once

#include <cstdint>

namespace zelk {

class APLTask;
class QwiObj;
class QwiSystem;
class TForm;

// The first object of the task's tree, depth first, of class 0 whose host
// window number is `number` (10 to 99), or null.
QwiObj* FindHostWindowObject(QwiSystem* system, int32_t number);
// The form of a window number: 0 and 1 the task's session window, 10 to 99
// a program's window; null for any other number and for none.  The one
// place that says which numbers are the session window; `system` may be
// null (a task without interface objects has only its session window).
TForm* FindProgramHostWindow(QwiSystem* system, APLTask& task, int32_t number);

}  // namespace zelk
