// The program's entry: single instance, main window, dialogs, message loop.
#pragma once

namespace tessary::app {

int RunProgram(int argc, char **argv);

}  // namespace tessary::app
