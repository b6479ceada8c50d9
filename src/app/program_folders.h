// Where the program keeps its files.
//
// Portable use: when the executable's folder holds tessary_pro.config or a "*.data" file (the
// first "*.data" entry in name order being a file), or the program was started with --portable,
// that folder holds everything: the settings, the first-run test and the default data file. A
// folder copied from an older installation therefore keeps working where it lies.
//
// Otherwise the settings live in $XDG_CONFIG_HOME/varnowe-tessary-pro/ and the first-run test
// and the default data file use $XDG_DATA_HOME/varnowe-tessary-pro/ (the base folders default to
// ~/.config and ~/.local/share; a relative value is ignored, as the base-directory rules say).
#pragma once

#include <stdexcept>
#include <string>

namespace tessary::app {

// The folder name under the XDG base folders, also the desktop entry's and the icon's name.
inline constexpr const char *kProgramId = "varnowe-tessary-pro";

struct ProgramFolders
{
    std::string config;  // holds tessary_pro.config; ends in "/"
    std::string data;    // the first-run test and the default data file; ends in "/"
    bool portable = false;
};

// The environment the decision reads; CurrentEnvironment() fills it from the process.
struct FolderEnvironment
{
    std::string home;           // $HOME, or the password database's home when it is unset
    std::string xdgConfigHome;  // $XDG_CONFIG_HOME as set (may be empty or relative)
    std::string xdgDataHome;    // $XDG_DATA_HOME as set
};

FolderEnvironment CurrentEnvironment();

// One folder for everything.
ProgramFolders PortableFolders(const std::string &folder);

// Decides where the files are; creates and writes nothing. `exeFolder` ends in "/".
ProgramFolders ResolveProgramFolders(const std::string &exeFolder,
                                     bool portableRequested,
                                     const FolderEnvironment &environment);

// True when the first entry matching "*.data" in `folder`, in name order, is not a folder. This
// is the first-run test's notion of "the folder holds a data file".
bool HoldsDataFile(const std::string &folder);

class EFolderError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// After this call both folders exist. A missing folder (and each missing parent) is created
// with mode 0700; folders already there are left as they are. Throws EFolderError "Cannot create
// folder %s. %s" (the path, the system's reason) when one cannot be made.
void CreateProgramFolders(const ProgramFolders &folders);

// The user guide as installed beside the program: <exe>/../share/varnowe-tessary-pro/help/
// index.html, the same relative place in the build tree and in an installation.
std::string InstalledHelpFile(const std::string &exeFolder);

}  // namespace tessary::app
