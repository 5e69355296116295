// The creators of the component classes, registered with the class
// registry before the first form is read.
#pragma once

namespace zelk {

void RegisterComponentClasses();

}  // namespace zelk
