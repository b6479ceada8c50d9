/*
 * Decides where the settings and data files live, and creates those folders. ResolveProgramFolders
 * only decides: it picks the executable's folder when --portable was given, tessary_pro.config is
 * there, or HoldsDataFile finds a data file there. Otherwise it builds paths under the XDG base
 * folders that CurrentEnvironment reads from the process. CreateProgramFolders then makes any
 * missing folders, parents first, with mode 0700, and throws EFolderError on failure.
 * InstalledHelpFile finds the guide at a fixed relative place from the executable's folder.
 */
#include "app/program_folders.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#ifndef TESSARY_BIN_TO_DATA
// The relative path from the executable's folder to the shared data root; a build can define its
// own before this point.
#define TESSARY_BIN_TO_DATA "../share"
#endif

namespace tessary::app {

namespace {

namespace fs = std::filesystem;

std::string withSlash(std::string folder)
{
    // An empty folder becomes "/", so an empty home yields paths such as "/.config/".
    if (folder.empty() || folder.back() != '/') {
        folder += '/';
    }
    return folder;
}

std::string environment(const char *name)
{
    const char *value = std::getenv(name);
    return value ? value : "";
}

// The base folder from its variable, or home + fallback when the variable is unset, empty or
// relative.
std::string baseFolder(const std::string &variable, const std::string &home, const char *fallback)
{
    // Only an absolute value is taken. For example, XDG_CONFIG_HOME="cfg" with home "/home/u"
    // gives "/home/u/.config/".
    if (!variable.empty() && variable.front() == '/') {
        return withSlash(variable);
    }
    return withSlash(home) + fallback;
}

void createFolder(const std::string &folder)
{
    std::string path = folder;
    // Trailing slashes are stripped so that stat, mkdir and the rfind below all see the last
    // component. A lone "/" is kept.
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }

    struct stat st
    {
    };

    // An existing directory ends the recursion, so a folder that is already there keeps its mode.
    if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        return;
    }
    const auto slash = path.rfind('/');
    // Parents are made first. The slash > 0 test stops before the root, as in "/x".
    if (slash != std::string::npos && slash > 0) {
        createFolder(path.substr(0, slash));
    }
    // EEXIST is tolerated because the name may already exist. The stat below then rejects a
    // non-directory: a plain file with that name fails there and reports ENOTDIR's text.
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST) {
        throw EFolderError("Cannot create folder " + path + ". " + std::strerror(errno));
    }
    if (::stat(path.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        throw EFolderError("Cannot create folder " + path + ". " + std::strerror(ENOTDIR));
    }
}

}  // namespace

FolderEnvironment CurrentEnvironment()
{
    FolderEnvironment env;
    env.home = environment("HOME");
    if (env.home.empty()) {
        // With no usable $HOME, the password database's entry for the real user ID is used; if
        // that is missing too, home stays empty.
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_dir) {
            env.home = pw->pw_dir;
        }
    }
    env.xdgConfigHome = environment("XDG_CONFIG_HOME");
    env.xdgDataHome = environment("XDG_DATA_HOME");
    return env;
}

ProgramFolders PortableFolders(const std::string &folder)
{
    return ProgramFolders{withSlash(folder), withSlash(folder), true};
}

ProgramFolders ResolveProgramFolders(const std::string &exeFolder,
                                     bool portableRequested,
                                     const FolderEnvironment &env)
{
    std::error_code ec;
    const std::string exe = withSlash(exeFolder);
    const fs::path config = exe + "tessary_pro.config";
    // A folder with the config file's name does not count. The error_code overloads turn any
    // filesystem error into "absent" instead of an exception.
    const bool hasConfig = fs::exists(config, ec) && !fs::is_directory(config, ec);
    if (portableRequested || hasConfig || HoldsDataFile(exe)) {
        return PortableFolders(exe);
    }
    ProgramFolders folders;
    // Example: xdgConfigHome empty and home "/home/u" give "/home/u/.config/varnowe-tessary-pro/".
    folders.config = baseFolder(env.xdgConfigHome, env.home, ".config/") + kProgramId + "/";
    folders.data = baseFolder(env.xdgDataHome, env.home, ".local/share/") + kProgramId + "/";
    folders.portable = false;
    return folders;
}

bool HoldsDataFile(const std::string &folder)
{
    std::error_code ec;
    std::optional<fs::directory_entry> first;
    // Any iteration error ends the loop quietly, so an unreadable or missing folder counts as
    // holding no data file.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // The code keeps the entry whose name is smallest as a string. A name that is exactly
        // ".data" also matches. Example: if "a.data" is a folder and "b.data" a file, the result
        // is false.
        if (name.size() >= 5 && name.compare(name.size() - 5, 5, ".data") == 0 &&
            (!first || name < first->path().filename().string())) {
            first = *it;
        }
    }
    // is_directory with an error_code returns false on error, so an entry that cannot be inspected
    // counts as a file.
    return first && !first->is_directory(ec);
}

void CreateProgramFolders(const ProgramFolders &folders)
{
    // Config comes first; if it throws, the data folder is not attempted.
    createFolder(folders.config);
    createFolder(folders.data);
}

std::string InstalledHelpFile(const std::string &exeFolder)
{
    const fs::path guide =
        fs::path(withSlash(exeFolder)) / TESSARY_BIN_TO_DATA / kProgramId / "help" / "index.html";
    // lexically_normal folds the "..". For example, "/opt/t/bin/" becomes
    // "/opt/t/share/varnowe-tessary-pro/help/index.html".
    return guide.lexically_normal().string();
}

}  // namespace tessary::app
