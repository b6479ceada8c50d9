// Data files that are not a plain file of this user's own: a symbolic link, a file made
// read-only, and a save while the search text is an invalid mask. The real main window,
// offscreen.
#include "file_test_util.h"
#include "window_fixture.h"

#include "app/dialogs.h"
#include "file/persistence.h"

#include <QLabel>
#include <QLineEdit>

#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessary::app::testing {
namespace {

namespace fs = std::filesystem;
using file::testing::ReadBytes;

class OddFilesTest : public WindowTest
{
protected:
    void typeNotes(TfrmMain &w, const std::string &text)
    {
        w.qelCards.Edit();
        w.qelCards.FieldByName("TEXT").SetAsString(text);
    }
};

TEST_F(OddFilesTest, ASymbolicLinkKeepsReceivingSavesAndItsTargetIsBackedUp)
{
    QTemporaryDir elsewhere;
    const std::string target = elsewhere.path().toStdString() + "/cards.data";
    file::testing::WriteCardFile(target, {"Smith"});
    fs::create_symlink(target, path("mydata.data"));

    TfrmMain &w = start();
    ASSERT_EQ(w.qelCards.RecordCount(), 1);
    for (const std::string notes : {"first save", "second save"}) {
        typeNotes(w, notes);
        w.btnSave->trigger();
        ASSERT_TRUE(dialogs->messages.empty()) << dialogs->messages.front().toStdString();
        EXPECT_TRUE(fs::is_symlink(path("mydata.data")));
        EXPECT_NE(ReadBytes(target).find(notes), std::string::npos);
    }
    // The backup lies beside the target and holds the save before the last.
    const std::string backup = elsewhere.path().toStdString() + "/cards.backup";
    EXPECT_NE(ReadBytes(backup).find("first save"), std::string::npos);
    EXPECT_FALSE(fs::exists(path("mydata.backup")));
    dialogs->answers.push_back(answer(mrNo));
    EXPECT_TRUE(close());
}

TEST_F(OddFilesTest, ASaveDoesNotDependOnAnInvalidSearchMask)
{
    file::testing::WriteCardFile(path("mydata.data"), {"Smith", "Jones"});
    TfrmMain &w = start();
    typeNotes(w, "kept");
    w.pnlSearch->edtSearch->setText(QStringLiteral("["));
    ASSERT_FALSE(w.pnlSearch->lblSearchError->text().isEmpty()) << "shown beside the Find box";
    w.btnSave->trigger();
    EXPECT_TRUE(dialogs->messages.empty()) << dialogs->messages.back().toStdString();
    EXPECT_FALSE(w.DataChanged);
    EXPECT_NE(ReadBytes(path("mydata.data")).find("kept"), std::string::npos);
    EXPECT_NE(ReadBytes(path("mydata.data")).find("Jones"), std::string::npos);
    EXPECT_TRUE(close());
}

// Logout: where the session allows a question, the close question decides; where it does not,
// the unsaved cards go to the recovery file, never over the data file.
TEST_F(OddFilesTest, ASessionCommitAsksOrKeepsTheUnsavedCards)
{
    file::testing::WriteCardFile(path("mydata.data"), {"Smith"});
    const std::string before = ReadBytes(path("mydata.data"));
    TfrmMain &w = start();
    typeNotes(w, "typed before logout");
    dialogs->answers.push_back(answer(mrCancel));
    EXPECT_FALSE(w.CommitSession(true)) << "Cancel cancels the logout";
    EXPECT_EQ(dialogs->shown, std::vector<QString>{"tessary::app::TfrmClose"});

    EXPECT_TRUE(w.CommitSession(false));
    EXPECT_EQ(ReadBytes(path("mydata.data")), before);
    EXPECT_NE(ReadBytes(file::RecoveryFileName(path("mydata.data"))).find("typed before logout"),
              std::string::npos);
    EXPECT_TRUE(close()) << "no second question";
}

// Runs `body` in a child process as another user (root ignores file modes); returns its exit
// code. Without root the test's own user is refused the same way.
int AsOrdinaryUser(const std::string &folder, const std::function<int()> &body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::getuid() == 0) {
            const uid_t nobody = 65534;
            for (const auto &entry : fs::recursive_directory_iterator(folder)) {
                ::lchown(entry.path().c_str(), nobody, nobody);
            }
            ::chown(folder.c_str(), nobody, nobody);
            if (::setgid(nobody) != 0 || ::setuid(nobody) != 0) {
                ::_exit(90);
            }
        }
        ::_exit(body());
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(OddFilesTest, AReadOnlyDataFileIsNotReplaced)
{
    file::testing::WriteCardFile(path("mydata.data"), {"Smith"});
    ::chmod(path("mydata.data").c_str(), 0444);
    const std::string before = ReadBytes(path("mydata.data"));
    const std::string data = path("mydata.data");
    const int result = AsOrdinaryUser(folder(), [&] {
        store::TqelMemTable table("qelCards");
        store::DefineCardFields(table);
        file::TqelBinaryStreamFormat format;
        if (!file::LoadDataFile(table, &format, data)) {
            return 2;
        }
        try {
            file::SaveCardFile(table, &format, data);
        } catch (const std::exception &e) {
            return std::string(e.what()) == "Cannot create file \"" + data + "\". Permission denied"
                       ? 0
                       : 3;
        }
        return 1;
    });
    EXPECT_EQ(result, 0) << "1: replaced, 3: another message";
    EXPECT_EQ(ReadBytes(path("mydata.data")), before);
    EXPECT_FALSE(fs::exists(path("mydata.backup"))) << "refused before the backup";
}

}  // namespace
}  // namespace tessary::app::testing
