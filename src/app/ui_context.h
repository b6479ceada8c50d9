// The seams of the main window: where it lives, how it asks and tells the user, and its clock.
// Production passes the folders of program_folders.h and modal dialogs; tests answer the dialogs and read
// the messages without a person.
#pragma once

#include "commands/dialog_runner.h"
#include "print/dymo_tlb.h"

#include <QString>

#include <functional>
#include <memory>
#include <string>

namespace tessary::app {

using commands::DialogRunner;
using commands::MessageKind;
using commands::ModalDialogRunner;

struct AppContext
{
    // The program's folder, ending in "/": the first-run test and the default data file.
    std::string folder;
    // The folder of tessary_pro.config, ending in "/"; empty means `folder` (portable use).
    std::string configFolder;
    // The default help file (the installed user guide); empty means folder + "tessary_pro.chm".
    std::string helpFile;
    std::shared_ptr<DialogRunner> dialogs = std::make_shared<commands::ModalDialogRunner>();
    // The current local date and time as days since 30 December 1899.
    std::function<double()> clock;
    // Creates the label software's objects; null means it is not installed (label commands
    // disabled).
    std::shared_ptr<print::Dymo_TLB::IOleObjectFactory> labelSoftware;
};

// The local date and time now, as days since 30 December 1899.
double NowAsDateTime();

}  // namespace tessary::app
