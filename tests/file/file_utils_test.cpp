// The file utilities: the executable's folder, the folder test, and the checked copy and delete.
#include "file/file_utils.h"

#include "file_test_util.h"

#include "file/file_errors.h"

namespace tessary::file {
namespace {

using testing::ReadBytes;
using testing::WriteBytes;

// Runs op and returns the message of any std::exception it throws, or "" when it returns normally.
std::string ErrorOf(const std::function<void()> &op)
{
    try {
        op();
    } catch (const std::exception &e) {
        return e.what();
    }
    return {};
}

TEST(FileUtilsTest, ExecutableFolderEndsWithOneSlash)
{
    std::string folder = ExecutableFolder();
    // At least two characters, the last a slash and the one before it not, so the folder ends in
    // exactly one slash.
    ASSERT_GE(folder.size(), 2u);
    EXPECT_EQ(folder.back(), '/');
    EXPECT_NE(folder[folder.size() - 2], '/');
    EXPECT_TRUE(FolderExists(folder));
}

TEST(FileUtilsTest, FolderExistsForFoldersAndFiles)
{
    testing::TempDir dir;
    std::string folder = dir.path().string();
    WriteBytes(dir / "file.txt", "x");

    static const struct
    {
        std::string path;
        bool exists;
    } kCases[] = {
        {folder, true},
        {folder + "/", true},
        {folder + "   ", true},
        {folder + "/  ", true},
        {dir / "file.txt", true},
        {dir / "missing", false},
        {"", false},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderExists(c.path), c.exists);
    }
}

TEST(FileUtilsTest, CopyReplacesTheWholeDestination)
{
    testing::TempDir dir;
    WriteBytes(dir / "long", std::string(200000, 'L'));
    WriteBytes(dir / "short", "abc");
    WriteBytes(dir / "empty", "");
    CopyFileChecked(dir / "long", dir / "copy");
    EXPECT_EQ(ReadBytes(dir / "copy"), std::string(200000, 'L'));
    // Copying the short file over the long copy must truncate it, and copying the empty file must
    // leave the copy empty.
    CopyFileChecked(dir / "short", dir / "copy");
    EXPECT_EQ(ReadBytes(dir / "copy"), "abc");
    CopyFileChecked(dir / "empty", dir / "copy");
    EXPECT_EQ(ReadBytes(dir / "copy"), "");

    // Onto another name of the same file (or itself) the content stays.
    std::filesystem::create_hard_link(dir.path() / "long", dir.path() / "alias");
    // Copying onto a hard link to the source, or onto the source itself, must not truncate the
    // shared content before it is read.
    CopyFileChecked(dir / "long", dir / "alias");
    CopyFileChecked(dir / "long", dir / "long");
    EXPECT_EQ(ReadBytes(dir / "long"), std::string(200000, 'L'));
}

TEST(FileUtilsTest, CopyAndDeleteFailWithTheirMessages)
{
    testing::TempDir dir;
    WriteBytes(dir / "file", "x");
    std::filesystem::create_directory(dir.path() / "sub");
    const std::string missing = dir / "missing";
    const std::string sub = dir / "sub";

    static const struct
    {
        const char *name;
        std::function<void()> op;
        std::string message;
    } kCases[] = {
        {"copy from nothing",
         [&] {
             CopyFileChecked(missing, dir / "to");
         },
         "Error copying file " + missing + ". Could not find file."},
        {"copy from a folder",
         [&] {
             // A folder given as the source gets the same message as a missing file, and the same
             // holds for deleting a folder.
             CopyFileChecked(sub, dir / "to");
         },
         "Error copying file " + sub + ". Could not find file."},
        {"copy into a missing folder",
         [&] {
             // When the destination's folder is missing, the message names that parent folder,
             // here "no".
             CopyFileChecked(dir / "file", dir / "no/to");
         },
         "Error copying file " + dir / "file" + ". Could not find destination directory " +
             dir / "no" + "."},
        {"copy onto a folder",
         [&] {
             // Copying onto an existing folder gives a message of a different form, which quotes
             // the path and appends the system's reason.
             CopyFileChecked(dir / "file", sub);
         },
         "Cannot create file \"" + sub + "\". Is a directory"},
        {"delete nothing",
         [&] {
             DeleteFileChecked(missing);
         },
         "Error deleting file " + missing + ". Could not find file."},
        {"delete a folder",
         [&] {
             DeleteFileChecked(sub);
         },
         "Error deleting file " + sub + ". Could not find file."},
        {"delete refused",
         [&] {
             // The file exists but cannot be deleted, and the message then ends after the path
             // with no reason added.
             DeleteFileChecked("/proc/self/status");
         },
         "Error deleting file /proc/self/status."},
    };

    for (const auto &c : kCases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ErrorOf(c.op), c.message);
    }
    // A plain file is deleted without an error and no longer exists afterwards.
    DeleteFileChecked(dir / "file");
    EXPECT_FALSE(FileExists(dir / "file"));
}

}  // namespace
}  // namespace tessary::file
