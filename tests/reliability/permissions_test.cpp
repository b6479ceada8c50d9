// Files that hold cards, or say where they are written, are readable and writable by their owner
// only, whatever the umask.
#include "file_test_util.h"

#include "app/configuration.h"
#include "file/file_utils.h"
#include "file/persistence.h"
#include "file/replace_file.h"

#include <sys/stat.h>

namespace tessary::file::testing {
namespace {

// Checks that card files, their backups, a save's temporary file, copies, files written in place
// and the settings file all end up with mode 0600. The fixture sets the umask to 022 for each test
// and restores the old mask in its destructor, so a plain create would give 0644 and only the
// write code itself can remove the group and other read bits.
mode_t ModeOf(const std::string &path)
{
    struct stat info
    {
    };

    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    // Masking with 07777 drops the file type bits, so a regular file's 0100600 compares as 0600.
    return info.st_mode & 07777;
}

class PermissionsTest : public CardFileTest
{
protected:
    PermissionsTest() { m_oldMask = ::umask(022); }

    ~PermissionsTest() override { ::umask(m_oldMask); }

    TempDir dir;

private:
    mode_t m_oldMask = 0;
};

TEST_F(PermissionsTest, CardFilesAreTheOwnersOnly)
{
    addCard(1, "Smith", "1 Main Street", "");
    const std::string data = dir / "mydata.data";
    SaveCardFile(table, &format, data);
    EXPECT_EQ(ModeOf(data), 0600u) << "first save";
    SaveCardFile(table, &format, data);
    EXPECT_EQ(ModeOf(data), 0600u) << "data file replaced";
    EXPECT_EQ(ModeOf(BackupFileName(data)), 0600u) << "backup";

    mode_t temporary = 0;
    WriteFileReplacing(dir / "other.data", [&](TFileStream &stream) {
        // The mode is read inside the callback, while the temporary file still exists under its
        // own name.
        temporary = ModeOf(stream.FileName());
    });
    EXPECT_EQ(temporary, 0600u) << "temporary file of a save";

    CopyFileChecked(data, dir / "restored.data");
    EXPECT_EQ(ModeOf(dir / "restored.data"), 0600u) << "copy of a card file";
    WriteTableFile(table, dir / "written.data", &format);
    EXPECT_EQ(ModeOf(dir / "written.data"), 0600u) << "file written in place";
}

TEST_F(PermissionsTest, SettingsFileIsTheOwnersOnlyEvenUnderAnOpenUmask)
{
    ::umask(0);
    // The umask is now 0, so only explicit narrowing yields 0600.
    const std::string config = dir / "tessary_pro.config";
    app::WriteSettings(config, app::DefaultSettings(dir.path().string() + "/"));
    EXPECT_EQ(ModeOf(config), 0600u);
}

}  // namespace
}  // namespace tessary::file::testing
