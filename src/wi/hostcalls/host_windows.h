// The windows the host-call families address by number: 0 and 1 the task's
// session window, 2 the printer page while a print job runs, 10 to 99 the
// program's host windows (top-level Window and Document objects, each with
// its host window number).
#pragma once

#include <cstdint>

namespace zelk {

class APLTask;
class QwiObj;
class TForm;

// The calling task's form of a window number: its session window for 0
// and 1; for any number from 3 up the form of the first object, in a
// depth-first walk of the task's object tree, that is a top-level window
// (class 0) with that host window number.  Null for 2 (the printer page is
// no form), for a number no object has, for an object whose control is no
// form, and when no task's request is being served.  Every family that takes a window
// number finds it here and answers 88 on null.
TForm* FindHostWindow(int32_t windowNumber);

// The same for a given task, and the window object itself (null for the
// session window and for no match).
TForm* FindHostWindowOf(APLTask& task, int32_t windowNumber);
QwiObj* FindHostWindowObject(APLTask& task, int32_t windowNumber);

// The task a host-call entry serves (HostCallTask), or null.
APLTask* CallingTask();

}  // namespace zelk
