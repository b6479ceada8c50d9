// Ending the program from outside goes through the main window's normal close.
#pragma once

namespace tessary::app {

class TfrmMain;

// Turns SIGTERM, SIGHUP and SIGINT into a close of `window`, as its close box would: the settings
// are written and, with unsaved changes, the close question is asked. A signal that arrives
// while that close is still under way (the question open) ends the run at once; the unsaved
// cards then go to the recovery file. Call once, after the window's start-up.
void CloseOnSignals(TfrmMain &window);

}  // namespace tessary::app
