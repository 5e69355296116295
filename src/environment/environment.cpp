#include "environment/environment.h"

#include "app/front_end.h"
#include "environment/edit_window.h"
#include "environment/find_dialog.h"

namespace zelk {

void InstallEnvironment(FrontEnd& frontEnd) {
  InstallEditorWindows(frontEnd);
  InstallFindDialog(frontEnd);
}

}  // namespace zelk
