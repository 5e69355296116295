// The object tree of a task: finding objects by dotted names, walking the
// tree, writing an object's dotted name, and opening an object or the
// pending window.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wi/model/qwi_object.h"

namespace zelk {

class LView;

// The internal codes by which the System object is named: ⎕ and #.
namespace qwi {
inline constexpr uint8_t kQuadByte = 76;
inline constexpr uint8_t kSystemNameByte = 0xA1;
}  // namespace qwi

// Whether a first name names the System object (⎕ or #).
bool QwiNamesSystem(std::string_view firstName);
// The child of the parent with that name, or null.
QwiObj* QwiChildNamed(QwiObj* parent, std::string_view name);
// Splits off the part before the next "." of `rest`.
std::string_view QwiNextNamePart(std::string_view& rest);

// A dotted name (internal characters) as a reason tells it: UTF-8, a
// character without a Unicode equivalent marked, a very long one in part.
std::string QwiNameForReason(std::string_view internal);
// The first part of a dotted name that finds nothing, with the parts
// before it ("F.B" of "F.B.C" when F has no child B); empty when the whole
// name finds an object.
std::string QwiFirstMissingName(QwiSystem* system, std::string_view firstName, std::string_view rest);
// Why a dotted name finds no object below the System object: "There is no
// object F.B.", and when a part before the last finds nothing already, that
// part too ("There is no object F.B.C: there is no object F.").
std::string QwiNoSuchObjectReason(QwiSystem* system, std::string_view firstName, std::string_view rest);

// The object of the task with that dotted name, or null.
QwiObj* QwiFindObject(QwiTaskSite* task, std::string_view firstName, std::string_view rest);
// The same below a given System object.
QwiObj* QwiFindObjectIn(QwiSystem* system, std::string_view firstName, std::string_view rest);
// The next object of the whole tree in depth-first pre-order, or null.
QwiObj* QwiNextObject(QwiObj* object);
// The framework view into which a child's control is placed: the parent's
// control's pane when it is a view, else the view that encloses it; null
// without a control or a view.
LView* QwiParentView(TComponent* parentControl);
// The dotted name of the object, raw, every name from the top.
std::string QwiObjectPath(const QwiObj* object);
// Whether a sibling of the object already bears the name.
bool QwiSiblingNamed(const QwiObj* object, std::string_view name);
// 1 or 0 as a boolean scalar: the object exists, is opened and visible.
int QwiObjectIsVisible(QwiTaskSite* task, std::string_view firstName, uint8_t* result,
                       int64_t room);
// Opens the System object's pending window (main thread): opened set,
// onOpen queued, the control shown when visible, the pending mark cleared.
void QwiOpenPendingWindow(QwiSystem* system);
// Opens one object as the method "open" does.
void QwiOpenObject(QwiObj* object);

}  // namespace zelk
