// The factory behind the methods "new" and "create": the makers of every
// built-in class, and the placement and numbering rules of a new object.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "wi/model/qwi_object.h"
#include "wi/model/qwi_object_tree.h"

namespace zelk {

namespace qwi {
inline constexpr int kClassNumbers = 61;  // class numbers 0 to 60
}  // namespace qwi

// Makes the object of one class: (task, name, parent).  Throws the integer 0
// when its native control cannot be made.
using QwiMaker = QwiObj* (*)(QwiTaskSite* task, std::string_view name, QwiObj* parent);

// One maker per class number; null where the class's objects are not built.
struct QwiMakerTable {
  std::array<QwiMaker, qwi::kClassNumbers> makers{};
};

// The classes built so far.
const QwiMakerTable& QwiBuiltInMakers();

// Whether a class may be placed under a parent that records `parentClass`;
// `parentHasControl` for the Timer's rule.
bool QwiClassAllowedUnder(int32_t childClass, int32_t parentClass, bool parentHasControl);
// "new" and "create": makes the object named firstName.rest. With
// replacing (create), an object of that name is destroyed only once the new
// one is made whole, its class, place and name-value pairs taken; a refused
// request leaves it as it was.
int QwiCreateObject(QwiSystem* system, std::string_view firstName, std::string_view rest,
                    QwiArg argument, bool replacing = false);

}  // namespace zelk
