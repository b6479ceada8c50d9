// A loaded card file whose bytes the cards still read must keep giving the cards as they were
// loaded when another program writes over it or cuts it short, and must load just as well when
// the file is open for writing elsewhere.
#include "file_test_util.h"

#include "file/persistence.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tessary::file {
namespace {

using testing::TempDir;

class MappedLoadTest : public testing::CardFileTest
{
protected:
    void SetUp() override
    {
        // Notes of many pages each, so that a cut file would leave most of them unreadable.
        for (int id = 1; id <= 6; ++id) {
            notes.push_back(std::string(static_cast<std::size_t>(60000 + id * 7919),
                                        static_cast<char>('a' + id)));
            addCard(id, "Card " + std::to_string(id), "Street " + std::to_string(id), notes.back());
        }
        original = save();
        testing::WriteBytes(path, original);
    }

    // What another process does to the file while the cards are loaded.
    void inAnotherProcess(const std::function<void(int fd)> &change, int flags)
    {
        const pid_t child = ::fork();
        if (child == 0) {
            const int fd = ::open(path.c_str(), flags);
            if (fd < 0) {
                ::_exit(2);
            }
            change(fd);
            ::close(fd);
            ::_exit(0);
        }
        // Polled rather than waited for: a sanitizer that holds signals back until the next call
        // it watches would otherwise never let the lease go, and the child would wait.
        int status = 0;
        while (::waitpid(child, &status, WNOHANG) == 0) {
            ::usleep(1000);
        }
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    void expectCardsAsLoaded()
    {
        ASSERT_EQ(table.RecordCount(), 6);
        table.First();
        for (std::size_t i = 0; i < notes.size(); ++i, table.Next()) {
            EXPECT_EQ(text("NAME"), "Card " + std::to_string(i + 1));
            EXPECT_EQ(text("MAILING_ADDRESS"), "Street " + std::to_string(i + 1));
            EXPECT_TRUE(text("TEXT") == notes[i]) << "notes of card " << i + 1;
        }
    }

    TempDir dir;
    std::string path = dir / "cards.data";
    std::vector<std::string> notes;
    std::string original;
};

TEST_F(MappedLoadTest, FileChangedByAnotherProgramAfterLoading)
{
    const struct
    {
        const char *what;
        int flags;
        std::function<void(int)> change;
    } cases[] = {
        {"emptied", O_WRONLY | O_TRUNC, [](int) {}},
        {"cut short", O_WRONLY, [](int fd) { (void)::ftruncate(fd, 100); }},
        {"written over",
         O_WRONLY,
         [](int fd) {
             const std::string junk(200000, 'Z');
             (void)::write(fd, junk.data(), junk.size());
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        testing::WriteBytes(path, original);
        ASSERT_TRUE(LoadDataFile(table, &format, path));
        inAnotherProcess(c.change, c.flags);
        expectCardsAsLoaded();
        // Saved again, the cards are whole.
        const std::string saved = save();
        load(saved);
        expectCardsAsLoaded();
        table.Close();
    }
}

TEST_F(MappedLoadTest, FileOpenForWritingElsewhereStillLoads)
{
    const int writer = ::open(path.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    ASSERT_TRUE(LoadDataFile(table, &format, path));
    ::close(writer);
    inAnotherProcess([](int) {}, O_WRONLY | O_TRUNC);
    expectCardsAsLoaded();
}

}  // namespace
}  // namespace tessary::file
