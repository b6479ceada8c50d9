/*
 * Checks how ResolveProgramFolders picks the settings and data folders and how
 * CreateProgramFolders makes them. Each test gets its own tree under the system temp folder, named
 * after the test and the process id. In that tree, bin stands for the executable's folder and home
 * for the user's home, and FolderEnvironment carries the home path and the two XDG values.
 * Portable mode puts both folders in the executable's folder; otherwise they are
 * varnowe-tessary-pro folders under the XDG or home defaults. InstalledHelpFile and
 * DefaultSettings are checked for the paths they build.
 */
#include "app/program_folders.h"

#include "app/configuration.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace tessary::app {
namespace {

namespace fs = std::filesystem;

class ProgramFoldersTest : public ::testing::Test
{
protected:
    // The process id in the name keeps simultaneous runs of the same test apart, and any leftover
    // tree from an earlier run is removed first.
    void SetUp() override
    {
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_root = fs::temp_directory_path() / (std::string("tessary_folders_") + info->name() + "_" +
                                              std::to_string(::getpid()));
        fs::remove_all(m_root);
        fs::create_directories(m_root / "bin");
        fs::create_directories(m_root / "home");
    }

    void TearDown() override
    {
        // Gives the owner full rights on the root before the tree is removed.
        fs::permissions(m_root, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_root);
    }

    // Paths are built as strings ending in '/', matching the trailing slash the resolved folders
    // carry.
    std::string root() const { return m_root.string() + "/"; }

    std::string exe() const { return root() + "bin/"; }

    // Only the home folder is set; empty XDG values act as unset, and the resolver then uses the
    // home defaults.
    FolderEnvironment home() const { return {root() + "home", "", ""}; }

    // Writes a one-byte file into the executable's folder; only its name matters to the resolver.
    void file(const std::string &name) const { std::ofstream(exe() + name) << "x"; }

    fs::path m_root;
};

// The program runs portable when its folder holds a settings file, when the first *.data entry in
// name order is a file, or when --portable is given. A backup alone, a folder with the settings
// name, or a *.data folder that sorts first does not count. For example, with a.data a folder and
// b.data a file, the first entry is the folder, so the program is not portable.
TEST_F(ProgramFoldersTest, PortableWhenTheProgramsFolderHoldsSettingsOrADataFileOrIsAskedFor)
{
    static const struct
    {
        const char *name;
        std::vector<std::string> files;    // put into the executable's folder
        std::vector<std::string> folders;  // likewise, as folders
        bool flag;                         // --portable
        bool portable;
    } kCases[] = {
        {"only the program", {"tessary_pro"}, {}, false, false},
        {"settings file", {"tessary_pro.config"}, {}, false, true},
        {"a data file of any name", {"addresses.data"}, {}, false, true},
        {"backup only", {"mydata.backup"}, {}, false, false},
        {"--portable in an empty folder", {}, {}, true, true},
        {"settings name taken by a folder", {}, {"tessary_pro.config"}, false, false},
        {"first *.data entry is a folder", {"b.data"}, {"a.data"}, false, false},
        {"first *.data entry is a file", {"a.data"}, {"b.data"}, false, true},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        // The executable's folder is emptied and remade for each row so that files from one row
        // cannot make the next one portable.
        fs::remove_all(exe());
        fs::create_directories(exe());
        for (const auto &f : c.files) {
            file(f);
        }
        for (const auto &d : c.folders) {
            fs::create_directories(exe() + d);
        }
        const ProgramFolders folders = ResolveProgramFolders(exe(), c.flag, home());
        EXPECT_EQ(folders.portable, c.portable);
        if (c.portable) {
            EXPECT_EQ(folders.config, exe());
            EXPECT_EQ(folders.data, exe());
        } else {
            EXPECT_EQ(folders.config, root() + "home/.config/varnowe-tessary-pro/");
            EXPECT_EQ(folders.data, root() + "home/.local/share/varnowe-tessary-pro/");
        }
    }
}

TEST_F(ProgramFoldersTest, XdgBaseFoldersAreUsedWhenAbsolute)
{
    static const struct
    {
        const char *configHome;
        const char *dataHome;
        const char *config;  // expected, under the test's root ("~" = the home folder)
        const char *data;
    } kCases[] = {
        {"", "", "~/.config/", "~/.local/share/"},
        {"/X/cfg", "/X/share/", "/X/cfg/", "/X/share/"},
        // Relative values are ignored, as the base-directory rules say.
        {"cfg", "./share", "~/.config/", "~/.local/share/"},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.configHome);
        // Turns a leading '~/' into the test's home folder and passes absolute expected paths
        // through unchanged.
        auto expand = [&](std::string s) {
            if (s.starts_with("~/")) {
                return root() + "home/" + s.substr(2);
            }
            return s;
        };
        FolderEnvironment env = home();
        env.xdgConfigHome = c.configHome;
        env.xdgDataHome = c.dataHome;
        const ProgramFolders folders = ResolveProgramFolders(exe(), false, env);
        EXPECT_EQ(folders.config, expand(c.config) + "varnowe-tessary-pro/");
        EXPECT_EQ(folders.data, expand(c.data) + "varnowe-tessary-pro/");
    }
}

// Folders that must be made, including a missing parent such as .local, get mode 0700, while the
// existing .config keeps its 0755. A second call on folders that already exist succeeds.
TEST_F(ProgramFoldersTest, MissingFoldersAreMadePrivateAndExistingOnesLeftAlone)
{
    fs::create_directories(root() + "home/.config");
    ::chmod((root() + "home/.config").c_str(), 0755);
    const ProgramFolders folders = ResolveProgramFolders(exe(), false, home());
    CreateProgramFolders(folders);
    CreateProgramFolders(folders);  // a second start finds them
    auto mode = [](const std::string &path) {
        struct stat st
        {
        };
        EXPECT_EQ(::stat(path.c_str(), &st), 0) << path;
        // Keeps only the permission and special bits, so the file-type bits are left out of the
        // comparison.
        return st.st_mode & 07777;
    };
    EXPECT_EQ(mode(folders.config), 0700u);
    EXPECT_EQ(mode(folders.data), 0700u);
    EXPECT_EQ(mode(root() + "home/.local"), 0700u);  // a missing parent too
    EXPECT_EQ(mode(root() + "home/.config"), 0755u);
}

// A plain file where .local must go makes creation fail with an EFolderError whose message starts
// with 'Cannot create folder' followed by the .local path.
TEST_F(ProgramFoldersTest, AFolderThatCannotBeMadeIsNamedInTheError)
{
    std::ofstream(root() + "home/.local") << "a file where a folder should be";
    const ProgramFolders folders = ResolveProgramFolders(exe(), false, home());
    try {
        CreateProgramFolders(folders);
        FAIL() << "no error";
    } catch (const EFolderError &e) {
        // rfind from position 0 can only match at the start, so this checks a prefix, and more
        // text may follow.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create folder " + root() + "home/.local", 0),
                  0u)
            << e.what();
    }
}

// The guide is found under share beside the bin folder, whether or not the given folder ends in a
// slash.
TEST_F(ProgramFoldersTest, TheGuideLiesUnderShareBesideTheProgramsFolder)
{
    EXPECT_EQ(InstalledHelpFile("/usr/bin/"), "/usr/share/varnowe-tessary-pro/help/index.html");
    EXPECT_EQ(InstalledHelpFile("/opt/t/bin"), "/opt/t/share/varnowe-tessary-pro/help/index.html");
}

// The defaults put mydata.data in the given data folder and use the guide path as passed.
TEST_F(ProgramFoldersTest, DefaultsNameTheDataFolderAndTheGuide)
{
    const Settings s = DefaultSettings("/d/", "/g/index.html");
    EXPECT_EQ(s.dataFileName, "/d/mydata.data");
    EXPECT_EQ(s.helpFileName, "/g/index.html");
}

}  // namespace
}  // namespace tessary::app
