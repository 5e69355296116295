// Moving the APL stack of a saved image to the top of a workspace of
// another size: the stack, and every word that names a place on it, move
// together, so that the state indicator, the locals and the operators that
// wait under a suspended function go on where they were.
#pragma once

#include <cstdint>

namespace zelk {

class Workspace;

// The stack of a saved image lies at its heap top, as the file holds it,
// its offsets those of the workspace it was saved from (the stack-area end
// at header 308, the stack pointer at 348).  Moves it to end at the top of
// `image` and adds the distance moved to every word that holds an offset
// into it: the header's stack pointer, state-indicator head and running
// binding, each frame's link, saved stack pointer and binding, the resume
// links and the owner slots the operators' resume frames keep (the resume
// rows say which words those are), and the back pointer of every object
// whose owner lies on the stack.  The image has passed the integrity check.
// False, the image left half moved, when its stack is not laid out as a
// saved stack is (a resume frame of an unknown code, a link that names no
// frame): the caller refuses the image.
bool PlaceSavedStack(Workspace& image);

}  // namespace zelk
