// The development environment around the sessions: the session, editor,
// debugger and inspection windows, the environment's menus and dialogs,
// preferences, printing, the keyboard windows and help.  The window
// application installs it into its front end before start-up, so that the
// start-up makes the environment's windows in place of the plain ones.
#pragma once

namespace zelk {

class FrontEnd;

// Sets the front end's makers and hooks to the environment's windows and
// services.  Called once, before the application runs.
void InstallEnvironment(FrontEnd& frontEnd);

}  // namespace zelk
